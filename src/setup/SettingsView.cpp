/*
 * Shows the preferences as a scrolling column of section cards and keeps them in step with the
 * stored defaults, the hotkey manager, the capture coordinator and the two permission managers.
 * The build methods create the controls once, and the update methods fill them, at the end of the
 * constructor and again on each change signal. A user's change is written to the defaults, whose
 * change signal leads back to updateFromDefaults, so the controls show what is stored whoever
 * wrote it. The updating_ flag breaks that circle by keeping the handlers from writing while the
 * controls are being set. Rows that depend on a state are emptied and built anew.
 */
#include "setup/SettingsView.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "app/views/AppearanceMode.h"
#include "app/views/Buttons.h"
#include "app/views/LookAndFeel.h"
#include "app/views/SharedViews.h"
#include "app/views/StyledText.h"
#include "app/views/WindowScenes.h"
#include "lookup/AccessibilityPermissionManager.h"
#include "lookup/HotkeyManager.h"
#include "lookup/ScreenRecordingPermissionManager.h"
#include "platform/capture/ScreenCaptureAccess.h"
#include "platform/core/UserDefaults.h"
#include "platform/hotkey/HotkeyRegistrar.h"
#include "platform/workspace/Workspace.h"
#include "records/NotificationScheduler.h"
#include "setup/ReminderFrequency.h"

namespace gm {

namespace {

using look::Semantic;
using look::TextStyle;

// These strings are the stored names: renaming one makes the window show its default in place of
// the value kept under the old name.
const QString kAxWordLookupEnabled = QStringLiteral("axWordLookupEnabled");
const QString kOcrFallbackEnabled = QStringLiteral("ocrFallbackEnabled");
const QString kPassageAutoSaveEnabled = QStringLiteral("passageAutoSaveEnabled");
const QString kNotificationIntervalHours = QStringLiteral("notificationIntervalHours");
const QString kNotificationPermissionGranted = QStringLiteral("notificationPermissionGranted");
const QString kWordOverlayDurationSeconds = QStringLiteral("wordOverlayDurationSeconds");
const QString kPassageOverlayDurationSeconds = QStringLiteral("passageOverlayDurationSeconds");

// The preferences as the window binds them: the default stands in for an absent
// value (and, for numbers and texts, for a value of another type).
bool boolValue(const QString& key, bool fallback) {
  auto& defaults = UserDefaults::standard();
  // Tests for presence, not for truth: a stored false is valid and is returned as false even where
  // the fallback is true, as for word hover lookup.
  if (!defaults.object(key).isValid()) return fallback;
  return defaults.boolForKey(key);
}

double doubleValue(const QString& key, double fallback) {
  const QVariant v = UserDefaults::standard().object(key);
  // Whole numbers count too, so a stored integer 5 reads as 5.0. A text such as "5" is not
  // converted and gives the fallback.
  if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
    return v.toDouble();
  }
  return fallback;
}

QString appearanceRaw() {
  return UserDefaults::standard().stringForKey(AppearanceMode::kDefaultsKey).value_or(QStringLiteral("system"));
}

QVBoxLayout* vstack(QWidget* owner, int spacing) {
  auto* l = new QVBoxLayout(owner);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(spacing);
  return l;
}

// A negative spacing leaves the layout's own default in place, so hrow() and hrow(0) differ.
QHBoxLayout* hrow(int spacing = -1) {
  auto* l = new QHBoxLayout;
  l->setContentsMargins(0, 0, 0, 0);
  if (spacing >= 0) l->setSpacing(spacing);
  return l;
}

// Removes every item of a layout; the widgets go after the current event, since
// the one clicked may be among them.
void clearLayout(QLayout* layout) {
  // takeAt hands over ownership, so each item is deleted here. Hiding the widget at once keeps old
  // and new controls from showing together until the deferred deletion runs. Meant for rows that
  // hold widgets and stretches directly: the widgets of a nested layout would be neither hidden
  // nor deleted.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
}

// Created without a parent; the layout it is added to hands it to the widget that owns that
// layout.
StyledText* caption(const QString& text, look::Color color = Semantic::Secondary) {
  return new StyledText(text, look::font(TextStyle::Caption), color);
}

// A section card's content: a column of rows that takes the whole width the card offers.
class SectionBody : public QWidget {
 public:
  // column() casts the layout without a check and relies on this one being installed here.
  SectionBody() { vstack(this, 8); }
  QVBoxLayout* column() const { return static_cast<QVBoxLayout*>(layout()); }
  QSize sizeHint() const override {
    // Wider than any card, so the card's leading alignment leaves it the full width.
    QSize s = QWidget::sizeHint();
    // Content that asks for 300 reports 1000, while content that asks for 1200 keeps its 1200.
    s.setWidth(std::max(s.width(), 1000));
    return s;
  }
};

QPushButton* smallButton(const QString& text) {
  auto* b = new QPushButton(text);
  b->setFont(look::font(TextStyle::Callout));
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return b;
}

}  // namespace

// A text that is replaced as a whole, hidden while it has none.
class TextSlot : public QWidget {
 public:
  // Starts hidden with an empty text_, which agree with each other: a first setText with an empty
  // string returns early and leaves the slot hidden.
  TextSlot(const QFont& font, look::Color color) : font_(font), color_(color) {
    vstack(this, 0);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Wrapped text gets taller as it gets narrower, so the policy has to tell the enclosing layout
    // to ask for a height at the given width.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    hide();
  }
  QString text() const { return text_; }
  void setText(const QString& text) {
    // updateHotkeyTexts sets all three of its slots on every signal; unchanged ones stop here and
    // keep their widget.
    if (text == text_) return;
    text_ = text;
    clearLayout(layout());
    if (!text.isEmpty()) layout()->addWidget(new StyledText(text, font_, color_));
    setVisible(!text.isEmpty());
  }

 private:
  QFont font_;
  look::Color color_;
  QString text_;
};

// A whole-second duration between 1 and 10 seconds with a stepper beside its
// label; the label shows the stored value cut to a whole number.
class DurationStepper : public QWidget {
 public:
  DurationStepper(const QString& name, const QString& key, double fallback) : key_(key), fallback_(fallback) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Has to come before the arrow buttons are made and before refresh: both build their own
    // accessible names from this one, for example "Word lookup Increment".
    setAccessibleName(name);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    label_ = new QLabel;
    label_->setFont(look::font(TextStyle::Body));
    row->addWidget(label_, 0, Qt::AlignVCenter);
    auto* arrows = new QVBoxLayout;
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    up_ = arrowButton(Qt::UpArrow, QStringLiteral("Increment"));
    down_ = arrowButton(Qt::DownArrow, QStringLiteral("Decrement"));
    arrows->addWidget(up_);
    arrows->addWidget(down_);
    row->addLayout(arrows);
    connect(up_, &QToolButton::clicked, this, [this] { step(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
    // Last, because it writes to the label and both buttons. Later calls come from
    // updateFromDefaults.
    refresh();
  }

  double value() const {
    const double v = doubleValue(key_, fallback_);
    // Only a hand-edited file holds an endless number: read it as the default.
    return std::isfinite(v) ? v : fallback_;
  }
  static QString labelFor(double seconds) {
    // Only the label is cut: a stored 2.5 shows "2 sec", and a step up stores 3.5 and shows "3
    // sec".
    return QString::number(qint64(std::trunc(seconds))) + QStringLiteral(" sec");
  }
  QString labelText() const { return label_->text(); }
  QToolButton* incrementButton() const { return up_; }
  QToolButton* decrementButton() const { return down_; }

  void refresh() {
    const double v = value();
    label_->setText(labelFor(v));
    label_->setAccessibleName(accessibleName() + QStringLiteral(": ") + label_->text());
    // Each button is enabled while there is room on its side. At 10 only the decrement works and
    // at 1 only the increment; a stored 12 leaves the decrement as the way back.
    up_->setEnabled(v < kMax);
    down_->setEnabled(v > kMin);
  }

 private:
  static constexpr double kMin = 1, kMax = 10;

  QToolButton* arrowButton(Qt::ArrowType arrow, const QString& name) {
    auto* b = new QToolButton;
    b->setArrowType(arrow);
    b->setAccessibleName(accessibleName() + QStringLiteral(" ") + name);
    b->setFixedSize(18, 12);
    b->setAutoRaise(false);
    return b;
  }

  // Writes the new value and leaves the label alone; that is refreshed when the defaults report
  // the change. For example, with 12 stored a step down gives 11, which is clamped to 10, and with
  // 9.5 a step up gives 10.5, which also becomes 10.
  void step(int direction) {
    const double v = value();
    // Both ends bound every step: a value stored out of range comes back inside it.
    const double next = std::clamp(v + direction, kMin, kMax);
    // A step that ends where it began writes nothing, so it causes no round of updates.
    if (next != v) UserDefaults::standard().setDouble(key_, next);
  }

  QString key_;
  double fallback_;
  QLabel* label_;
  QToolButton* up_;
  QToolButton* down_;
};

SettingsView::Services SettingsView::Services::live() {
  Services s;
  s.hotkeyManager = &HotkeyManager::shared();
  s.accessibility = &AccessibilityPermissionManager::shared();
  s.screenRecording = &ScreenRecordingPermissionManager::shared();
  s.monitors = &KeyEventMonitors::system();
  s.registrar = &HotkeyRegistrar::system();
  // Planned for the next turn of the event loop, because the request comes from inside
  // updateFromDefaults, which should finish setting the controls first.
  s.rescheduleReminders = [] { QTimer::singleShot(0, [] { NotificationScheduler::shared().reschedule(); }); };
  s.openUrl = &Workspace::openUrl;
  // The answer is dropped: requestScreenRecordingAccess has the manager read the state afterwards.
  s.requestScreenCaptureAccess = [] { screen_capture_access::request(); };
  return s;
}

// The hotkey manager and both permission managers must not be null, since they are used here and
// in the update methods without a check. The functions for reminders, links and screen capture may
// be empty; they are tested before each call. The coordinator is built from services_, so that
// member has to be initialised first.
SettingsView::SettingsView(Services services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      coordinator_(HotkeyCaptureCoordinator::Services{services_.hotkeyManager, services_.monitors,
                                                      services_.registrar, {}}) {
  coordinator_.setActivateApplication([this] { activateForCapture(); });

  auto* outer = vstack(this, 0);
  auto* scroll = new QScrollArea;
  scroll->setFixedWidth(480);
  // A bar that is always there keeps the column's width the same whether or not the content
  // overflows, so the wrapped texts do not reflow when it does.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* column = new QWidget;
  auto* stack = new QVBoxLayout(column);
  stack->setContentsMargins(20, 20, 20, 20);
  stack->setSpacing(16);
  stack->addWidget(buildHotkeySection());
  stack->addWidget(buildAppearanceSection());
  stack->addWidget(buildPassageSection());
  stack->addWidget(buildAccessibilitySection());
  stack->addWidget(buildOcrSection());
  stack->addWidget(buildDurationSection());
  stack->addWidget(buildNotificationSection());
  stack->addStretch(1);
  scroll->setWidget(column);
  outer->addWidget(scroll);

  // The sections have to exist before this point, because the connected methods write to widgets
  // that the build methods created.
  HotkeyManager* hotkeys = services_.hotkeyManager;
  connect(hotkeys, &HotkeyManager::currentKeyCodeChanged, this, &SettingsView::updateHotkeyRow);
  connect(hotkeys, &HotkeyManager::currentModifiersChanged, this, &SettingsView::updateHotkeyRow);
  connect(hotkeys, &HotkeyManager::registrationErrorChanged, this, &SettingsView::updateHotkeyTexts);
  // Starting or ending a capture changes both the buttons in the row and the hint below it.
  connect(&coordinator_, &HotkeyCaptureCoordinator::isCapturingChanged, this, [this] {
    updateHotkeyRow();
    updateHotkeyTexts();
  });
  connect(&coordinator_, &HotkeyCaptureCoordinator::validationMessageChanged, this, &SettingsView::updateHotkeyTexts);
  connect(&coordinator_, &HotkeyCaptureCoordinator::pendingConflictChanged, this, &SettingsView::updateConflictAlert);
  connect(services_.accessibility, &AccessibilityPermissionManager::isTrustedChanged, this,
          &SettingsView::updateAccessibilityRow);
  connect(services_.screenRecording, &ScreenRecordingPermissionManager::isGrantedChanged, this,
          &SettingsView::updateScreenRecordingRow);
  connect(&UserDefaults::standard(), &UserDefaults::changed, this, &SettingsView::updateFromDefaults);

  // The signals report changes only, so the first state has to be fetched by hand.
  updateHotkeyRow();
  updateHotkeyTexts();
  updateAccessibilityRow();
  updateScreenRecordingRow();
  updateFromDefaults();
}

// Runs in the destructor's body, while the members and widgets are still whole: the end of a
// capture emits isCapturingChanged, and its handler rebuilds the hotkey row.
SettingsView::~SettingsView() {
  // The coordinator goes with the view; no key monitor outlives it.
  coordinator_.stopCapture();
}

// ---- Sections

QWidget* SettingsView::buildHotkeySection() {
  auto* body = new SectionBody;
  auto* row = hrow();
  auto* title = new StyledText(QStringLiteral("Lookup Hotkey"), look::font(TextStyle::Body), Semantic::Primary);
  title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  row->addWidget(title, 0, Qt::AlignVCenter);
  row->addStretch(1);
  // Left empty here and kept as a member: updateHotkeyRow fills it with either the cancel button
  // or the keycaps and the change button.
  hotkeyControls_ = hrow(8);
  row->addLayout(hotkeyControls_);
  body->column()->addLayout(row);
  hotkeyCaption_ = new TextSlot(look::font(TextStyle::Caption), Semantic::Secondary);
  validationText_ = new TextSlot(look::font(TextStyle::Caption), Semantic::Orange);
  registrationErrorText_ = new TextSlot(look::font(TextStyle::Caption), Semantic::Red);
  body->column()->addWidget(hotkeyCaption_);
  body->column()->addWidget(validationText_);
  body->column()->addWidget(registrationErrorText_);
  return new SectionCard(QStringLiteral("Hotkey"), QStringLiteral("keyboard"), Semantic::Blue, body);
}

QWidget* SettingsView::buildAppearanceSection() {
  auto* body = new SectionBody;
  QStringList labels;
  // The order matters: a button's id is used as an index into allCases(), both in the handler
  // below and in updateFromDefaults.
  for (const AppearanceMode& m : AppearanceMode::allCases()) labels << m.label();
  // The picker's label "Appearance" is not shown: it names the group for screen readers.
  auto* segments = new SegmentedRadioGroup(QStringLiteral("Appearance"), labels);
  appearanceGroup_ = segments->group();
  // Chosen by a click or by the arrow keys.
  connect(appearanceGroup_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    // One choice toggles two buttons, the old one off and the new one on; only the latter is acted
    // on.
    if (updating_ || !checked) return;
    const QString raw = AppearanceMode::allCases().value(id, AppearanceMode::system).rawValue();
    if (raw == appearanceRaw()) return;
    // Stored first and applied second, since applyStored takes no argument and works from what is
    // stored.
    UserDefaults::standard().setString(AppearanceMode::kDefaultsKey, raw);
    AppearanceMode::applyStored();
  });
  body->column()->addWidget(segments, 0, Qt::AlignLeft);
  body->column()->addWidget(
      caption(QStringLiteral("Choose how Glossmere's windows appear, independent of your system setting.")));
  return new SectionCard(QStringLiteral("Appearance"), QStringLiteral("circle.lefthalf.filled"),
                         look::Color(QColor(142, 142, 147)), body);
}

QWidget* SettingsView::buildPassageSection() {
  auto* body = new SectionBody;
  passageAutoSave_ = new QCheckBox(QStringLiteral("Auto-Save Passage Lookups to Review Deck"));
  connect(passageAutoSave_, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_) UserDefaults::standard().setBool(kPassageAutoSaveEnabled, on);
  });
  body->column()->addWidget(passageAutoSave_);
  body->column()->addWidget(caption(QStringLiteral(
      "Word lookups are always saved as flashcards. Passage lookups (a selected sentence or paragraph) are not, by "
      "default, since a selection is often incidental text rather than vocabulary worth drilling. Turn this on to "
      "save those too.")));
  return new SectionCard(QStringLiteral("Passage Translation"), QStringLiteral("text.quote"), Semantic::Teal, body);
}

QWidget* SettingsView::buildAccessibilitySection() {
  auto* body = new SectionBody;
  wordHover_ = new QCheckBox(QStringLiteral("Word Hover Lookup"));
  connect(wordHover_, &QCheckBox::toggled, this, [this](bool on) {
    // Without the flag, showing a default would store it. With no value present,
    // updateFromDefaults checks this box for the default true, toggled fires, and true would be
    // written as if the user had chosen it.
    if (!updating_) UserDefaults::standard().setBool(kAxWordLookupEnabled, on);
  });
  body->column()->addWidget(wordHover_);
  body->column()->addWidget(caption(QStringLiteral(
      "Looks up the word under your cursor using the desktop's built-in accessibility info. Works in most GTK and "
      "Qt applications, including their menus. Glossmere only reads the label of the element directly under your "
      "cursor \u2014 nothing is ever sent anywhere; a successful lookup is saved locally to your Review Deck, same "
      "as every other word lookup.")));
  // A placeholder that updateAccessibilityRow fills and refills; its position in the card stays
  // fixed while its content is replaced.
  accessibilityRow_ = hrow();
  body->column()->addLayout(accessibilityRow_);
  return new SectionCard(QStringLiteral("Word Mode \u2014 Accessibility"), QStringLiteral("accessibility"),
                         Semantic::Blue, body);
}

QWidget* SettingsView::buildOcrSection() {
  auto* body = new SectionBody;
  ocrFallback_ = new QCheckBox(QStringLiteral("OCR Fallback for Word Lookup"));
  connect(ocrFallback_, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_) UserDefaults::standard().setBool(kOcrFallbackEnabled, on);
  });
  body->column()->addWidget(ocrFallback_);
  body->column()->addWidget(caption(QStringLiteral(
      "When the word under your cursor isn't readable via accessibility info (common on some web pages), capture a "
      "small area around your cursor and read the text directly. Requires Screen Recording permission. Only a small "
      "region is ever captured, never a full screenshot \u2014 the captured image itself is discarded immediately "
      "and never saved or sent anywhere; only the recognized word, when found, is saved locally to your Review "
      "Deck, same as every other word lookup.")));
  screenRecordingRow_ = hrow();
  body->column()->addLayout(screenRecordingRow_);
  // Kept as a member because updateScreenRecordingRow shows it only while the grant is missing.
  ocrGrantCaption_ = caption(QStringLiteral("Grant Screen Recording access to enable this toggle."));
  body->column()->addWidget(ocrGrantCaption_);
  return new SectionCard(QStringLiteral("Word Mode \u2014 OCR Fallback"), QStringLiteral("text.viewfinder"),
                         Semantic::Purple, body);
}

QWidget* SettingsView::buildDurationSection() {
  auto* body = new SectionBody;
  const auto addRow = [body](const QString& name, DurationStepper* stepper) {
    auto* row = hrow();
    row->addWidget(new StyledText(name, look::font(TextStyle::Body), Semantic::Primary), 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(stepper, 0, Qt::AlignVCenter);
    body->column()->addLayout(row);
  };
  // The fallbacks are shown but not stored. With nothing stored, the word stepper shows "5 sec",
  // and the first step up writes 6.
  wordDuration_ = new DurationStepper(QStringLiteral("Word lookup"), kWordOverlayDurationSeconds, 5.0);
  passageDuration_ = new DurationStepper(QStringLiteral("Passage translation"), kPassageOverlayDurationSeconds, 3.0);
  addRow(QStringLiteral("Word lookup"), wordDuration_);
  addRow(QStringLiteral("Passage translation"), passageDuration_);
  body->column()->addWidget(caption(QStringLiteral(
      "Minimum reading time (floor) for a quick tap, and maximum time (ceiling) before the overlay auto-closes while "
      "held.")));
  return new SectionCard(QStringLiteral("Overlay Duration"), QStringLiteral("timer"), Semantic::Orange, body);
}

QWidget* SettingsView::buildNotificationSection() {
  auto* body = new SectionBody;
  auto* row = hrow();
  auto* label = new QLabel(QStringLiteral("Reminder Frequency"));
  label->setFont(look::font(TextStyle::Body));
  frequency_ = new QComboBox;
  frequency_->setAccessibleName(QStringLiteral("Reminder Frequency"));
  label->setBuddy(frequency_);
  // The hours travel as item data, so the handler reads the value from the chosen item and does
  // not depend on its text or position.
  for (const ReminderFrequencyChoice& c : reminderFrequencyPickerContent()) frequency_->addItem(c.text, c.hours);
  // activated reports a user's choice, not the setCurrentIndex call in updateFromDefaults. It also
  // fires when the current item is picked again, hence the comparison below: with nothing stored,
  // picking 4 hours equals the default and writes nothing.
  connect(frequency_, &QComboBox::activated, this, [this](int index) {
    if (updating_ || index < 0) return;
    const double hours = frequency_->itemData(index).toDouble();
    if (doubleValue(kNotificationIntervalHours, 4.0) == hours) return;  // not a change
    // The write comes back through updateFromDefaults, which re-plans.
    UserDefaults::standard().setDouble(kNotificationIntervalHours, hours);
  });
  row->addWidget(label, 0, Qt::AlignVCenter);
  row->addWidget(frequency_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  body->column()->addLayout(row);
  notificationRow_ = hrow(8);
  body->column()->addLayout(notificationRow_);
  return new SectionCard(QStringLiteral("Notifications"), QStringLiteral("bell.badge.fill"), Semantic::Red, body);
}

// Builds a row for one fixed state; when the state changes, the caller throws it away and asks for
// a new one. The two functions are copied into the connections, so the caller's temporaries may
// end with the call. They are not used at all when the grant is present.
QWidget* SettingsView::permissionRow(const QString& name, bool granted, const std::function<void()>& request,
                                     const std::function<void()>& openSettings) {
  auto* row = new QWidget;
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(new StatusBadge(granted, name + QStringLiteral(" granted"), name + QStringLiteral(" not granted")), 0,
               Qt::AlignVCenter);
  l->addStretch(1);
  if (!granted) {
    auto* requestButton = smallButton(QStringLiteral("Request Access"));
    connect(requestButton, &QPushButton::clicked, this, request);
    l->addWidget(requestButton, 0, Qt::AlignVCenter);
    auto* settings = new LinkButton(QStringLiteral("Open Settings"), look::font(TextStyle::Caption));
    connect(settings, &QPushButton::clicked, this, openSettings);
    l->addWidget(settings, 0, Qt::AlignVCenter);
  }
  return row;
}

// ---- Keeping the controls current

void SettingsView::updateHotkeyRow() {
  // The button whose click led here is often in this row, so the rebuild counts on clearLayout
  // deferring the deletion.
  clearLayout(hotkeyControls_);
  HotkeyManager* hotkeys = services_.hotkeyManager;
  if (coordinator_.isCapturing()) {
    auto* cancel = new ProminentButton(QStringLiteral("Press combo\u2026"));
    cancel->setFont(look::font(TextStyle::Callout, QFont::Medium));
    cancel->setTint(Semantic::Orange);
    // While capturing, the button that shows the prompt is also the way out: stopCapture changes
    // the capturing state, which brings this method back to build the other form.
    connect(cancel, &QPushButton::clicked, &coordinator_, &HotkeyCaptureCoordinator::stopCapture);
    hotkeyControls_->addWidget(cancel, 0, Qt::AlignVCenter);
    // The capture reads the keys that reach this window: keep the focus here
    // (once the button is shown).
    QTimer::singleShot(0, cancel, [cancel] { cancel->setFocus(Qt::OtherFocusReason); });
  } else {
    const QString shown = HotkeyManager::displayString(hotkeys->currentKeyCode(), hotkeys->currentModifiers());
    auto* keycaps = new HotkeyKeycaps(shown, 12);
    keycaps->setAccessibleName(shown);
    hotkeyControls_->addWidget(keycaps, 0, Qt::AlignVCenter);
    auto* change = smallButton(QStringLiteral("Change\u2026"));
    // The button's text says only that something can be changed; the description adds what it is
    // and the present combination.
    change->setAccessibleDescription(QStringLiteral("Lookup Hotkey: ") + shown);
    connect(change, &QPushButton::clicked, &coordinator_, &HotkeyCaptureCoordinator::startCapture);
    hotkeyControls_->addWidget(change, 0, Qt::AlignVCenter);
  }
  // Qt appends new widgets to the end of the focus chain, so after a rebuild the Tab order has to
  // be derived from the layout again. The other methods that replace a row end the same way.
  setTabOrderFromLayout(this);
}

void SettingsView::updateHotkeyTexts() {
  hotkeyCaption_->setText(coordinator_.isCapturing()
                              ? QStringLiteral("Press a modifier combo, like Ctrl+Alt+Space or Alt+`. Click the button "
                                               "again to cancel.")
                              : QStringLiteral("Use a modifier combo so normal typing still works. A new combo takes "
                                               "effect immediately."));
  // No message becomes an empty text, which hides the slot, so an old refusal does not linger.
  validationText_->setText(coordinator_.validationMessage().value_or(QString()));
  registrationErrorText_->setText(services_.hotkeyManager->registrationErrorText());
}

void SettingsView::updateAccessibilityRow() {
  clearLayout(accessibilityRow_);
  auto* manager = services_.accessibility;
  // The lambdas hold the manager's pointer and not the view, so the manager has to live as long as
  // the row's buttons.
  accessibilityRow_->addWidget(permissionRow(
      QStringLiteral("Accessibility"), manager->isTrusted(), [manager] { manager->requestAccess(); },
      [manager] { manager->openSystemSettings(); }));
  setTabOrderFromLayout(this);
}

void SettingsView::updateScreenRecordingRow() {
  clearLayout(screenRecordingRow_);
  auto* manager = services_.screenRecording;
  const bool granted = manager->isGranted();
  screenRecordingRow_->addWidget(permissionRow(
      QStringLiteral("Screen Recording"), granted, [this] { requestScreenRecordingAccess(); },
      [manager] { manager->openSystemSettings(); }));
  // Only the enabled state follows the grant. The check mark keeps showing the stored preference,
  // so a missing grant does not change what the user chose, and the choice applies again once the
  // grant is back.
  ocrFallback_->setEnabled(granted);
  ocrGrantCaption_->setVisible(!granted);
  setTabOrderFromLayout(this);
}

void SettingsView::updateFromDefaults() {
  // Set for the whole method, because setChecked emits the same signals as a click. It has to be
  // cleared on every way out: while it stays set, the handlers ignore the user's changes. An early
  // return added below would need to reset it.
  updating_ = true;
  const QString raw = appearanceRaw();
  const QList<AppearanceMode> modes = AppearanceMode::allCases();
  // A stored text that is none of the three selects no segment.
  appearanceGroup_->setExclusive(false);
  // An exclusive group does not let its checked button be unchecked directly, which is why
  // exclusivity is lifted around this loop. A stored "sepia" would then leave all the segments
  // unchecked.
  for (int i = 0; i < modes.size(); ++i) appearanceGroup_->button(i)->setChecked(modes[i].rawValue() == raw);
  appearanceGroup_->setExclusive(true);

  passageAutoSave_->setChecked(boolValue(kPassageAutoSaveEnabled, false));
  wordHover_->setChecked(boolValue(kAxWordLookupEnabled, true));
  ocrFallback_->setChecked(boolValue(kOcrFallbackEnabled, true));
  wordDuration_->refresh();
  passageDuration_->refresh();

  const double hours = doubleValue(kNotificationIntervalHours, 4.0);
  // Stays at -1 when no choice has exactly the stored hours, and the picker then shows no
  // selection. A stored 30, longer than the once-a-day choice, is such a case; the value itself is
  // left as it is.
  int index = -1;
  const auto& choices = reminderFrequencyPickerContent();
  for (int i = 0; i < choices.size(); ++i) {
    if (choices[i].hours == hours) index = i;
  }
  frequency_->setCurrentIndex(index);
  // A change of frequency re-plans, whoever wrote it (this picker or the setup
  // guide); the value first shown is no change.
  const bool sameHours = shownIntervalHours_ && (*shownIntervalHours_ == hours ||
                                                 (std::isnan(*shownIntervalHours_) && std::isnan(hours)));
  // The first pass finds nothing remembered and plans nothing. If 4 was shown and 6 is now stored,
  // the reminders are planned again; when another preference changes next, 6 equals 6 and nothing
  // happens. The test for two NaN values is needed because NaN never equals itself, and each
  // change of a preference would otherwise plan again.
  if (shownIntervalHours_ && !sameHours) rescheduleReminders();
  // Remembered after the comparison, which needs the previous value.
  shownIntervalHours_ = hours;

  clearLayout(notificationRow_);
  // Read from the stored flag, so the badge changes when that flag is written to the defaults,
  // without a question to the desktop here.
  const bool permitted = boolValue(kNotificationPermissionGranted, false);
  notificationRow_->addWidget(new StatusBadge(permitted, QStringLiteral("Notifications permitted"),
                                              QStringLiteral("Notifications not permitted")),
                              0, Qt::AlignVCenter);
  if (!permitted) {
    auto* open = new LinkButton(QStringLiteral("Open Settings"), look::font(TextStyle::Caption));
    connect(open, &QPushButton::clicked, this, &SettingsView::openNotificationSettings);
    notificationRow_->addWidget(open, 0, Qt::AlignVCenter);
  }
  notificationRow_->addStretch(1);
  setTabOrderFromLayout(this);
  updating_ = false;
}

// Makes the alert follow the coordinator's pending conflict: it opens when one appears and closes
// when it is gone. alert_ is set exactly while this view regards a box as open, and both closing
// paths below rely on it.
void SettingsView::updateConflictAlert() {
  const auto& pending = coordinator_.pendingConflict();
  if (!pending) {
    if (QMessageBox* box = alert_) {
      // Cleared before done(), which emits finished: the handler then sees that the box is no
      // longer the current one and leaves, so the cleanup happens once, here.
      alert_ = nullptr;
      box->done(QMessageBox::Cancel);
      box->deleteLater();
    }
    return;
  }
  // One alert at a time: a further signal while a conflict is pending leaves the open box as it
  // is.
  if (alert_) return;
  auto* box = new QMessageBox(window());
  box->setIcon(QMessageBox::Warning);
  box->setWindowTitle(kAlertTitle);
  box->setText(kAlertTitle);
  box->setInformativeText(pending->conflict.reasons.join(QLatin1Char('\n')));
  QPushButton* useAnyway = box->addButton(QStringLiteral("Use Anyway"), QMessageBox::DestructiveRole);
  QPushButton* chooseDifferent = box->addButton(QStringLiteral("Choose Different"), QMessageBox::RejectRole);
  // Escape and Return both lead to "Choose Different", so the conflicting combination is applied
  // only when "Use Anyway" is picked on purpose.
  box->setEscapeButton(chooseDifferent);
  box->setDefaultButton(chooseDifferent);
  alert_ = box;
  connect(box, &QMessageBox::finished, this, [this, box, useAnyway] {
    if (alert_ != box) return;  // closed because nothing is pending any more
    // Cleared before the coordinator is touched. Clearing the conflict emits
    // pendingConflictChanged, which re-enters updateConflictAlert; with alert_ still set, that
    // would finish this box a second time.
    alert_ = nullptr;
    // Has to run before the clearing below, which discards the combination it applies.
    if (box->clickedButton() == useAnyway) coordinator_.applyPendingConflict();
    // Every way out of the alert clears what it was about.
    coordinator_.clearPendingConflict();
    box->deleteLater();
  });
  // open() returns at once and does not block, so the result is handled in the finished handler
  // and the box has to live on the heap until then.
  box->open();
}

// Key presses go to the active window, so the capture depends on this one being in front with the
// focus.
void SettingsView::activateForCapture() {
  QWidget* w = window();
  w->raise();
  w->activateWindow();
}

// ---- Actions

void SettingsView::refreshPermissionStates() {
  // Asks both managers to read their state again; the rows follow through the managers' change
  // signals and are not rebuilt from here.
  services_.accessibility->refreshTrustedState();
  services_.screenRecording->refreshGrantedState();
}

void SettingsView::requestScreenRecordingAccess() {
  // The window comes forward before the request is made, and the state is read only after it, so
  // that an answer given at once is already seen.
  activateForCapture();
  if (services_.requestScreenCaptureAccess) services_.requestScreenCaptureAccess();
  services_.screenRecording->refreshGrantedState();
}

void SettingsView::rescheduleReminders() {
  if (services_.rescheduleReminders) services_.rescheduleReminders();
}

void SettingsView::openNotificationSettings() {
  const QUrl url(kNotificationSettingsAddress);
  // Nothing happens when the address does not parse or no opener was supplied.
  if (url.isValid() && services_.openUrl) services_.openUrl(url);
}

// The width limit is set on an enclosing window only; when the view is itself the top-level
// widget, window() returns it and the limit is skipped. The permissions are read on every show,
// since they can change in the desktop's settings while this window is closed.
void SettingsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The column is 480 wide: only the window's height follows the user.
  if (QWidget* w = window(); w != this) w->setMaximumWidth(w->minimumSizeHint().width());
  refreshPermissionStates();
}

// Qt also sends this event when the window is minimised, so that ends a running capture as well.
void SettingsView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // No key monitor outlives the window.
  coordinator_.stopCapture();
}

}  // namespace gm
