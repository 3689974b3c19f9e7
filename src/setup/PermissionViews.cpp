/*
 * Lays out a fixed-width panel that explains a desktop grant, with a badge for its state and,
 * while the grant is missing, a block of buttons and notes for asking for it. The base class owns
 * the layout and the switch between the two states in setGranted; the subclasses supply the texts,
 * the request block and the manager that knows the state. A click or a show goes to the manager,
 * and the manager's change signal comes back to setGranted, which updates badge and block. The
 * base constructor leaves the block out, so a subclass has to call setGranted(false) itself when
 * the grant is missing.
 */
#include "setup/PermissionViews.h"

#include <QBoxLayout>

#include "app/views/Buttons.h"
#include "app/views/LookAndFeel.h"
#include "app/views/SharedViews.h"
#include "app/views/StyledText.h"
#include "app/views/WindowScenes.h"
#include "lookup/AccessibilityPermissionManager.h"
#include "lookup/ScreenRecordingPermissionManager.h"
#include "platform/capture/ScreenCaptureAccess.h"

namespace gm {

namespace {

constexpr int kViewWidth = 460;
constexpr int kPadding = 24;

// The same string becomes the accessible name, so a screen reader announces what is shown. The
// parent owns the result through Qt, and callers need not delete it.
StyledText* text(const QString& s, look::TextStyle style, look::Semantic color, QWidget* parent,
                 std::optional<QFont::Weight> weight = std::nullopt) {
  auto* t = new StyledText(s, look::font(style, weight), color, 0, parent);
  t->setAccessibleName(s);
  return t;
}

}  // namespace

// Builds everything except the request items: those come from the pure virtual buildRequestItems,
// which cannot reach a subclass while the base is still under construction.
PermissionView::PermissionView(const Texts& texts, bool granted, QWidget* parent)
    : QWidget(parent), granted_(granted) {
  setFixedWidth(kViewWidth);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  stack->setSpacing(16);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  header->addWidget(new SymbolTile(texts.symbol, texts.purpleTile ? look::Semantic::Purple : look::Semantic::Blue, 44,
                                   11, 20, this),
                    0, Qt::AlignVCenter);
  header->addWidget(text(texts.title, look::TextStyle::Title2, look::Semantic::Primary, this, QFont::Bold), 1,
                    Qt::AlignVCenter);
  stack->addLayout(header);
  stack->addWidget(text(texts.firstText, look::TextStyle::Callout, look::Semantic::Secondary, this));
  stack->addWidget(text(texts.secondText, look::TextStyle::Callout, look::Semantic::Secondary, this));

  badge_ = new StatusBadge(granted_, texts.grantedBadge, texts.missingBadge, this);
  // The wrapper layout exists for its top margin: 4 on top of the stack's spacing of 16 puts the
  // badge 20 below the second text.
  auto* badgeRow = new QVBoxLayout;
  badgeRow->setContentsMargins(0, 4, 0, 0);
  badgeRow->addWidget(badge_, 0, Qt::AlignLeft);
  stack->addLayout(badgeRow);
}

// Computed from the layout on each call and not kept, because the height changes whenever the
// request items come or go.
QSize PermissionView::sizeHint() const {
  // The texts wrap: their height depends on the width, which is fixed.
  return {kViewWidth, layout()->totalHeightForWidth(kViewWidth)};
}

void PermissionView::setGranted(bool granted) {
  // An equal state is skipped only while the request items exist, that is, for a repeated
  // "missing". The first setGranted(false) of a new view must get through although granted_ is
  // already false, since it is the call that builds the items. A repeated "granted" also runs on,
  // and finds nothing to remove.
  if (requestItems_ && granted == granted_) return;
  granted_ = granted;
  badge_->setOn(granted);
  if (granted) {
    if (requestItems_) {
      // The grant may come from inside a click on one of the items: they go
      // once the event is over.
      requestItems_->hide();
      // Out of the layout and forgotten at once, though the deletion waits: if the grant is lost
      // again before then, the null pointer makes the next call build a fresh block beside the
      // dying one.
      layout()->removeWidget(requestItems_);
      requestItems_->deleteLater();
      requestItems_ = nullptr;
    }
  } else if (!requestItems_) {
    // The new block goes to the end of the column, below the badge. The cast holds because the
    // constructor installs a QVBoxLayout on the view.
    requestItems_ = buildRequestItems();
    static_cast<QVBoxLayout*>(layout())->addWidget(requestItems_);
  }
  // The size hint has just changed. updateGeometry tells an enclosing layout so, and adjustSize
  // then fits the top-level window to it; otherwise the window would keep the height of the other
  // state.
  updateGeometry();
  if (QWidget* w = window()) w->adjustSize();
}

void PermissionView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Nothing is redrawn from here directly: a changed answer arrives through the manager's signal,
  // which is connected to setGranted.
  refreshGrant();
}

// ---- Accessibility

AccessibilityPermissionView::AccessibilityPermissionView(AccessibilityPermissionManager& manager, QWidget* parent)
    : PermissionView(
          {QStringLiteral("accessibility"), false, QStringLiteral("Hover Mode Needs Accessibility Access"),
           QStringLiteral("Glossmere uses Accessibility access to read selected text and the UI element under your "
                          "cursor when you press the lookup hotkey."),
           QStringLiteral("Glossmere does not use this access for anything else. It reads text only when you press "
                          "your configured lookup hotkey."),
           QStringLiteral("Accessibility access granted"), QStringLiteral("Accessibility access not granted yet")},
          manager.isTrusted(), parent),
      manager_(manager) {
  setAccessibleName(QStringLiteral("Accessibility Permission"));
  // From the subclass constructor the virtual call reaches this class's buildRequestItems, and
  // manager_, which that method connects to, is already set. With the grant present the block is
  // not built at all.
  if (!granted()) setGranted(false);
  connect(&manager_, &AccessibilityPermissionManager::isTrustedChanged, this, &PermissionView::setGranted);
}

QWidget* AccessibilityPermissionView::buildRequestItems() {
  auto* items = new QWidget(this);
  auto* stack = new QVBoxLayout(items);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(16);
  auto* request = new ProminentButton(QStringLiteral("Request Accessibility Access"), items);
  request->setAccessibleName(request->text());
  // The click goes straight to the manager and the view does not wait for an answer; the items
  // disappear when isTrustedChanged reports the grant.
  connect(request, &QPushButton::clicked, &manager_, &AccessibilityPermissionManager::requestAccess);
  stack->addWidget(request, 0, Qt::AlignLeft);
  stack->addWidget(text(QStringLiteral("This turns on the desktop's accessibility support, which Glossmere needs to "
                                       "read the word under your cursor. Applications that were already open may "
                                       "need to be restarted before Glossmere can read them."),
                        look::TextStyle::Caption, look::Semantic::Tertiary, items));
  auto* settings = new LinkButton(QStringLiteral("Open Settings → Accessibility manually"),
                                  look::font(look::TextStyle::Caption), items);
  settings->setAccessibleName(settings->text());
  connect(settings, &QPushButton::clicked, &manager_, &AccessibilityPermissionManager::openSystemSettings);
  stack->addWidget(settings, 0, Qt::AlignLeft);
  stack->addWidget(text(QStringLiteral("After granting, switch back to Glossmere — this should update automatically "
                                       "within a couple seconds."),
                        look::TextStyle::Caption, look::Semantic::Tertiary, items));
  return items;
}

void AccessibilityPermissionView::refreshGrant() { manager_.refreshTrustedState(); }

// ---- Screen Recording

ScreenRecordingPermissionView::ScreenRecordingPermissionView(ScreenRecordingPermissionManager& manager,
                                                             std::function<bool()> requestGrant, QWidget* parent)
    : PermissionView(
          {QStringLiteral("text.viewfinder"), true, QStringLiteral("OCR Fallback Needs Screen Recording Access"),
           QStringLiteral("Most UI text has an Accessibility label Glossmere can read directly. Some custom-drawn UI "
                          "and web content doesn't — for those cases, hover mode falls back to capturing a small "
                          "region around your cursor and running on-device text recognition on it. That capture "
                          "requires Screen Recording access, which is a separate permission from Accessibility."),
           QStringLiteral("Glossmere only captures a small (~600×72pt) region around your cursor after you press the "
                          "lookup hotkey and an element has no accessible label — never a full screenshot. The "
                          "captured image itself is discarded immediately and never saved or sent anywhere; only the "
                          "recognized word, when found, is saved locally to your Review Deck, same as every other "
                          "word lookup."),
           QStringLiteral("Screen Recording access granted"), QStringLiteral("Screen Recording access not granted yet")},
          manager.isGranted(), parent),
      manager_(manager),
      requestGrant_(requestGrant ? std::move(requestGrant) : std::function<bool()>(&screen_capture_access::request)) {
  setAccessibleName(QStringLiteral("Screen Recording Permission"));
  // Same order as in the accessibility view: the members are set first, then the missing state
  // builds its items, and the signal is connected last.
  if (!granted()) setGranted(false);
  connect(&manager_, &ScreenRecordingPermissionManager::isGrantedChanged, this, &PermissionView::setGranted);
}

QWidget* ScreenRecordingPermissionView::buildRequestItems() {
  auto* items = new QWidget(this);
  auto* stack = new QVBoxLayout(items);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(16);
  auto* request = new ProminentButton(QStringLiteral("Open Settings → Privacy → Screen Sharing"), items);
  request->setAccessibleName(request->text());
  // Goes through the view and not straight to the manager, because this request is made of several
  // steps that have to run in order.
  connect(request, &QPushButton::clicked, this, &ScreenRecordingPermissionView::requestAccess);
  stack->addWidget(request, 0, Qt::AlignLeft);
  stack->addWidget(text(QStringLiteral("Some desktops require quitting and reopening Glossmere after granting this one."),
                        look::TextStyle::Caption, look::Semantic::Tertiary, items));
  return items;
}

void ScreenRecordingPermissionView::requestAccess() {
  bringWindowToFront(window());
  // Callable without a check, since the constructor puts screen_capture_access::request in place
  // of an empty function. The returned answer is not used here: the refresh on the next line makes
  // the manager read the state, so it has to come after the request.
  requestGrant_();
  manager_.refreshGrantedState();
  manager_.openSystemSettings();
}

void ScreenRecordingPermissionView::refreshGrant() { manager_.refreshGrantedState(); }

}  // namespace gm
