#pragma once

#include <QObject>
#include <QPointF>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "lookup/TranslationOverlayWindow.h"
#include "platform/accessibility/AccessibilityElement.h"

namespace gm {

// The first stop of every hotkey press: a passage when text is selected, else the
// word under the pointer. Carries out the passage road itself.
// Main thread only.
class LookupEngine : public QObject {
  Q_OBJECT
 public:
  using FocusedElementReader = std::function<AXResult<AccessibilityElementPtr>()>;

  struct Environment {
    std::function<QCoro::Task<std::optional<QString>>()> selectedText;
    // Begins the word road's read (the word under the pointer) at the press, before
    // the road is chosen; the returned call takes the word road with that read.
    std::function<std::function<void()>()> beginWordLookup;
    std::function<bool(const QString& text, const QString& targetLanguage)> looksLikeTargetLanguage;
    std::function<QCoro::Task<QString>(QString text, QString sourceCode, QString targetCode)> translate;
    std::function<std::optional<QString>()> frontmostApplicationName;
    std::function<QPointF()> mouseLocation;

    static Environment live();
  };

  static LookupEngine& shared();

  explicit LookupEngine(Environment environment, QObject* parent = nullptr);
  ~LookupEngine() override;

  // The selection and the word under the pointer are read together; the road is
  // chosen once both have answered, press after press in their order.
  void handleHotkeyPressed();
  // Calls `f` once every press so far has chosen its road; at once when none waits.
  void whenPressesDecided(std::function<void()> f);
  QCoro::Task<> translatePassage(QString text);

  // The selected text of the system-wide focused element, untrimmed; none when
  // any step fails.
  static std::optional<QString> selectedText();
  static std::optional<QString> selectedText(const FocusedElementReader& focusedElement);
  // The same read without blocking the event loop while the application answers.
  static QCoro::Task<std::optional<QString>> readSelectedText();
  static QCoro::Task<std::optional<QString>> readSelectedText(FocusedElementReader focusedElement);

  TranslationOverlayWindow* passageOverlayWindow() const { return passageOverlayWindow_.get(); }
  qint64 passageLookupGeneration() const { return passageLookupGeneration_; }
  bool lastLookupWasPassage() const { return lastLookupWasPassage_; }

 signals:
  // A passage card was shown or updated.
  void passageShown();

 private:
  struct PendingPress {
    bool answered = false;
    std::optional<QString> selection;
    std::function<void()> takeWordRoad;
    QList<std::function<void()>> afterDecision;
  };

  QCoro::Task<> readPress(std::shared_ptr<PendingPress> press);
  void decideAnsweredPresses();
  void choose(const PendingPress& press);
  void showPassageView(const TranslationOverlayView& view);

  Environment env_;
  std::deque<std::shared_ptr<PendingPress>> pendingPresses_;
  std::unique_ptr<TranslationOverlayWindow> passageOverlayWindow_;
  qint64 passageLookupGeneration_ = 0;
  bool lastLookupWasPassage_ = false;
};

}  // namespace gm
