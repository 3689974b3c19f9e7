#pragma once

#include <QObject>
#include <QPointF>
#include <QString>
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
    std::function<std::optional<QString>()> selectedText;
    std::function<void()> startWordLookup;
    std::function<bool(const QString& text, const QString& targetLanguage)> looksLikeTargetLanguage;
    std::function<QCoro::Task<QString>(QString text, QString sourceCode, QString targetCode)> translate;
    std::function<std::optional<QString>()> frontmostApplicationName;
    std::function<QPointF()> mouseLocation;

    static Environment live();
  };

  static LookupEngine& shared();

  explicit LookupEngine(Environment environment, QObject* parent = nullptr);
  ~LookupEngine() override;

  void handleHotkeyPressed();
  QCoro::Task<> translatePassage(QString text);

  // The selected text of the system-wide focused element, untrimmed; none when
  // any step fails.
  static std::optional<QString> selectedText();
  static std::optional<QString> selectedText(const FocusedElementReader& focusedElement);

  TranslationOverlayWindow* passageOverlayWindow() const { return passageOverlayWindow_.get(); }
  qint64 passageLookupGeneration() const { return passageLookupGeneration_; }
  bool lastLookupWasPassage() const { return lastLookupWasPassage_; }

 signals:
  // A passage card was shown or updated.
  void passageShown();

 private:
  void showPassageView(const TranslationOverlayView& view);

  Environment env_;
  std::unique_ptr<TranslationOverlayWindow> passageOverlayWindow_;
  qint64 passageLookupGeneration_ = 0;
  bool lastLookupWasPassage_ = false;
};

}  // namespace gm
