#pragma once

#include <QFont>
#include <QString>
#include <functional>
#include <optional>

#include "app/views/LookAndFeel.h"

class QWidget;

namespace gm {

// The word card: one lookup state, optionally headed by the direction tag.
// A plain value; the word panel builds its widgets from it.
struct HoverOverlayView {
  struct State {
    enum class Kind { Placeholder, Lookup, Unmatched, OcrLookup, OcrUnmatched, Translating, LiveLookup, NoLabel };
    Kind kind = Kind::Placeholder;
    // The payload text of placeholder / unmatched / ocrUnmatched / translating, or the source word.
    QString source;
    QString translation;
    std::optional<QString> context;

    static State placeholder(const QString& text) { return {Kind::Placeholder, text, {}, {}}; }
    static State lookup(const QString& source, const QString& translation, std::optional<QString> context = {}) {
      return {Kind::Lookup, source, translation, std::move(context)};
    }
    static State unmatched(const QString& text) { return {Kind::Unmatched, text, {}, {}}; }
    static State ocrLookup(const QString& source, const QString& translation) {
      return {Kind::OcrLookup, source, translation, {}};
    }
    static State ocrUnmatched(const QString& text) { return {Kind::OcrUnmatched, text, {}, {}}; }
    static State translating(const QString& text) { return {Kind::Translating, text, {}, {}}; }
    static State liveLookup(const QString& source, const QString& translation, std::optional<QString> context = {}) {
      return {Kind::LiveLookup, source, translation, std::move(context)};
    }
    static State noLabel() { return {Kind::NoLabel, {}, {}, {}}; }
  };

  explicit HoverOverlayView(State state, std::optional<QString> directionLabel = {},
                            std::optional<QString> partOfSpeech = {}, std::optional<QString> exampleSentence = {},
                            std::optional<QString> targetLanguageCode = {}, std::function<void()> onSpeak = {},
                            std::optional<QString> readingHint = {})
      : state(std::move(state)),
        directionLabel(std::move(directionLabel)),
        partOfSpeech(std::move(partOfSpeech)),
        exampleSentence(std::move(exampleSentence)),
        targetLanguageCode(std::move(targetLanguageCode)),
        onSpeak(std::move(onSpeak)),
        readingHint(std::move(readingHint)) {}

  State state;
  std::optional<QString> directionLabel;
  std::optional<QString> partOfSpeech;
  std::optional<QString> exampleSentence;
  std::optional<QString> targetLanguageCode;
  std::function<void()> onSpeak;
  // The reading aid of the translation, readingHint(translation, targetLanguageCode),
  // worked out by whoever builds the card; shown only together with a language code.
  std::optional<QString> readingHint;

  // Colour of the card's border for its state.
  look::Color stateColor() const;

  // The card alone (padding, material, border; the panel draws the shadow).
  QWidget* makeCard(QWidget* parent = nullptr) const;
  // Shows this card in `card`, made by makeCard, when the two have the same parts
  // and differ only in texts, tag, speaker action or border; false when it must be made anew.
  bool updateCard(QWidget* card) const { return updateAnyCard({card}) != nullptr; }
  // The first of `cards` that could be updated to show this card, or none.
  QWidget* updateAnyCard(const QList<QWidget*>& cards) const;

  // The example's sentence and translation after its first line break; the
  // translation is absent without a line break.
  static std::pair<QString, std::optional<QString>> splitExample(const QString& exampleSentence);

  // The text cut to `maxLines` lines of 392 points in `font`, words kept whole
  // where they fit, ending with "…" when something was cut.
  static QString fitToLines(const QString& text, const QFont& font, int maxLines);
  // The example block's font, made once.
  static const QFont& exampleFont();
  static constexpr double kFitLineWidth = 392;
};

}  // namespace gm
