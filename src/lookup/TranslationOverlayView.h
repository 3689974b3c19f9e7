#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace gm {

// The passage card: source in small type, translation in bold, and a header
// with the direction tag and the green badge. A plain value.
struct TranslationOverlayView {
  TranslationOverlayView(QString source, QString translation, std::optional<QString> context,
                         std::optional<QString> badge, bool isPassage, std::optional<QString> directionLabel)
      : source(std::move(source)),
        translation(std::move(translation)),
        context(std::move(context)),
        badge(std::move(badge)),
        isPassage(isPassage),
        directionLabel(std::move(directionLabel)) {}

  QString source;
  QString translation;
  std::optional<QString> context;
  std::optional<QString> badge;
  bool isPassage = true;
  std::optional<QString> directionLabel;

  static constexpr double kPassageWidth = 420;
  static constexpr double kWordWidth = 240;
  static constexpr double kWordHeight = 88;

  // The inner content: header row, source, translation, context.
  QWidget* makeContent(QWidget* parent = nullptr) const;
  // The whole card: content (scrolling in the passage layout), padding,
  // material and border.
  QWidget* makeCard(QWidget* parent = nullptr) const;
};

}  // namespace gm
