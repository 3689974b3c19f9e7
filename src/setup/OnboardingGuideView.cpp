/*
 * Runs a five-step setup guide in one widget: welcome, learning language, hotkey, reminders and
 * finish. setStep changes currentStep_, and rebuild then makes the step's widgets anew from the
 * fields, the preferences and the managers, instead of updating the old ones. Change signals from
 * those sources go through scheduleRebuild, which defers and merges the work. Picking a language
 * starts a coroutine that tries one translation; its outcome sets modelReady_, which the Continue
 * button of that step depends on. The bottom bar stays in place and is adjusted after every
 * rebuild.
 */
#include "setup/OnboardingGuideView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <array>
#include <cmath>

#include "app/views/Buttons.h"
#include "app/views/LookAndFeel.h"
#include "app/views/SharedViews.h"
#include "app/views/WindowScenes.h"
#include "lookup/AccessibilityPermissionManager.h"
#include "lookup/HotkeyManager.h"
#include "lookup/LiveTranslationService.h"
#include "lookup/ScreenRecordingPermissionManager.h"
#include "platform/capture/ScreenCaptureAccess.h"
#include "platform/core/UserDefaults.h"
#include "platform/notifications/NotificationCenter.h"
#include "records/NotificationScheduler.h"
#include "setup/OnboardingHotkeyCaptureCoordinator.h"
#include "setup/WelcomeTranslationDemo.h"

namespace gm {
namespace {

using look::Semantic;
using look::TextStyle;

// These strings name stored preferences. Changing one would leave the value already saved under
// the old name unread.
const QString kTargetLanguageKey = QStringLiteral("targetLanguage");
const QString kIntervalKey = QStringLiteral("notificationIntervalHours");
const QString kOnboardingCompleteKey = QStringLiteral("onboardingComplete");

// The shade is picked at the moment of the call and does not follow a later switch between light
// and dark. The finish step calls this while it is being built, and a palette change builds the
// step again.
look::Color yellow() {
  return look::Color(look::isDarkAppearance() ? QColor(255, 214, 10) : QColor(255, 204, 0));
}

QString flagOf(const char* country) {
  // Two regional-indicator symbols spell the country's flag.
  QString flag;
  // Needs upper-case A to Z. For "CN", C is 2 and N is 13 places after A, giving U+1F1E8 and
  // U+1F1F3. Both lie above U+FFFF, so they cannot be appended as a single QChar and go through
  // fromUcs4.
  for (const char* c = country; *c; ++c) flag += QString::fromUcs4(std::array<char32_t, 1>{char32_t(0x1F1E6 + (*c - 'A'))}.data(), 1);
  return flag;
}

// Wrapping is on by default; callers that want a single line turn it off afterwards. Plain text
// format matters because error messages are shown through this too, and QLabel would otherwise
// render text that looks like markup.
QLabel* label(const QString& text, TextStyle style, look::Color color, QWidget* parent,
              std::optional<QFont::Weight> weight = std::nullopt, bool centred = false) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  l->setFont(look::font(style, weight));
  // The colour is resolved inside the callback, not before it, so running the callback again gives
  // the colour of the appearance in force by then.
  look::followAppearance(l, [l, color] {
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color.forText().resolve());
    l->setPalette(pal);
  });
  l->setAlignment(centred ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
  l->setAccessibleName(text);
  return l;
}

QLabel* symbolLabel(const QString& symbol, double points, look::Color color, QWidget* parent) {
  auto* l = new QLabel(parent);
  look::followAppearance(l, [l, symbol, points, color] {
    l->setPixmap(look::symbolPixmap(symbol, points, color.resolve(), l->devicePixelRatioF()));
  });
  // Rounded up with a pixel spare on both sides, so a fractional size is not clipped: 12.5 points
  // gives ceil 13 and a 15 pixel square.
  l->setFixedSize(int(std::ceil(points)) + 2, int(std::ceil(points)) + 2);
  l->setAlignment(Qt::AlignCenter);
  return l;
}

// A symbol and a wrapped text side by side, the symbol on the text's first line.
QWidget* labelRow(const QString& symbol, const QString& text, TextStyle style, look::Color textColor,
                  look::Color symbolColor, QWidget* parent, std::optional<QFont::Weight> weight = std::nullopt,
                  bool wrap = true) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  h->addWidget(symbolLabel(symbol, look::pointSize(style) + 2, symbolColor.forText(), row), 0, Qt::AlignTop);
  auto* l = label(text, style, textColor, row, weight);
  // A wrapping QLabel guesses its own preferred width, which can break a short text when the row
  // is centred at its size hint. Rows placed that way pass wrap as false.
  l->setWordWrap(wrap);
  h->addWidget(l, 1);
  row->setAccessibleName(text);
  return row;
}

// A rounded frame with a fill and an optional inside outline around its layout.
class Panel : public QWidget {
 public:
  Panel(double radius, look::Color fill, std::optional<look::Color> outline, double lineWidth, QWidget* parent)
      : QWidget(parent), radius_(radius), fill_(fill), outline_(outline), lineWidth_(lineWidth) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen straddles its path, half inside and half outside. Moving the path in by half the line
    // width keeps the outline within the widget: at 1.5 the inset is 0.75, and the stroke covers 0
    // to 1.5 from the edge. A width of 0 leaves the fill at full size.
    const QRectF r = QRectF(rect()).adjusted(lineWidth_ / 2, lineWidth_ / 2, -lineWidth_ / 2, -lineWidth_ / 2);
    QPainterPath path;
    path.addRoundedRect(r, radius_, radius_);
    p.fillPath(path, fill_.resolve());
    if (outline_) {
      p.setPen(QPen(outline_->resolve(), lineWidth_));
      p.drawPath(path);
    }
  }

 private:
  double radius_;
  look::Color fill_;
  std::optional<look::Color> outline_;
  double lineWidth_;
};

// The welcome and finish emblems: a symbol in white on a tinted gradient tile
// (rounded square or circle) casting a shadow of its tint.
class EmblemTile : public QWidget {
 public:
  static constexpr int kMargin = 12;
  EmblemTile(const QString& symbol, double symbolPoints, look::Color tint, double side, bool circle,
             double shadowRadius, QWidget* parent)
      : QWidget(parent),
        symbol_(symbol),
        symbolPoints_(symbolPoints),
        tint_(tint),
        side_(side),
        circle_(circle),
        shadowRadius_(shadowRadius) {
    // The margin is room for the shadow, since painting is clipped to the widget. A tile of side
    // 74 makes a widget of 98 by 98, so layouts see 12 more on each side than the visible tile.
    setFixedSize(int(side + 2 * kMargin), int(side + 2 * kMargin));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The tile sits 2 above the centre, leaving 10 free above and 14 below. The shadow is moved
    // down by 4, so it has 14 above and 10 below to fade out in.
    const QRectF tile(kMargin, kMargin - 2, side_, side_);
    const double radius = circle_ ? side_ / 2 : 18;
    QImage shadow = look::roundedShadow(size(), tile.translated(0, 4), radius, shadowRadius_, 0.35);
    {
      QPainter sp(&shadow);
      // SourceIn keeps the alpha of the shadow image and replaces its colour with the tint. The
      // inner block ends this painter before the image is drawn.
      sp.setCompositionMode(QPainter::CompositionMode_SourceIn);
      sp.fillRect(shadow.rect(), tint_.resolve());
    }
    p.drawImage(0, 0, shadow);
    QPainterPath shape;
    shape.addRoundedRect(tile, radius, radius);
    look::fillStandardGradient(p, shape, tint_.resolve());
    const QPixmap pm = look::symbolPixmap(symbol_, symbolPoints_, Qt::white, devicePixelRatioF());
    // Centres the symbol by its nominal size, which takes the pixmap to be a square of
    // symbolPoints_. A 40 point symbol in a 74 tile starts 17 from the tile's edge.
    p.drawPixmap(QPointF(tile.center().x() - symbolPoints_ / 2, tile.center().y() - symbolPoints_ / 2), pm);
  }

 private:
  QString symbol_;
  double symbolPoints_;
  look::Color tint_;
  double side_;
  bool circle_;
  double shadowRadius_;
};

// A turning arc: the indeterminate progress indicator.
class Spinner : public QWidget {
 public:
  // The arc moves on by 30 degrees every 60 ms, so twelve ticks, or 720 ms, make a full turn. The
  // timer is configured here but runs only between the show and hide events, so a hidden spinner
  // causes no repaints.
  Spinner(int side, QWidget* parent) : QWidget(parent) {
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("In progress"));
    timer_.setInterval(60);
    connect(&timer_, &QTimer::timeout, this, [this] {
      angle_ = (angle_ + 30) % 360;
      update();
    });
  }

 protected:
  void showEvent(QShowEvent*) override { timer_.start(); }
  void hideEvent(QHideEvent*) override { timer_.stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An eighth of the side, but at least 1.5: a side of 18 gives 2.25, while a side of 10 would
    // give 1.25 and is raised to 1.5. The circle is then inset by the full width, which keeps the
    // stroke inside the widget.
    const double w = std::max(1.5, width() / 8.0);
    const QRectF r = QRectF(rect()).adjusted(w, w, -w, -w);
    p.setPen(QPen(look::Color(Semantic::Tertiary).resolve(), w));
    p.drawEllipse(r);
    p.setPen(QPen(look::Color(Semantic::Secondary).resolve(), w, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts in sixteenths of a degree, counter-clockwise. The negated start angle
    // therefore makes the arc turn clockwise; its length is 100 degrees.
    p.drawArc(r, -angle_ * 16, 100 * 16);
  }

 private:
  QTimer timer_;
  int angle_ = 0;
};

// One language tile: flag, name (shrunk to 0.8 of its size before it is cut),
// and the preparation mark of the selected tile.
class LanguageTile : public QAbstractButton {
 public:
  enum class Mark { none, spinner, ready, failed };
  // A tile shows one fixed state: selection and mark are set here and have no setters. When the
  // preparation moves on, rebuild replaces the tile with a new one, so the accessible description
  // can be composed once.
  LanguageTile(const OnboardingGuideView::LanguageOption& option, bool selected, Mark mark, QWidget* parent)
      : QAbstractButton(parent), option_(option), selected_(selected), mark_(mark) {
    setAccessibleName(option.name);
    QString state = selected ? QStringLiteral("Selected") : QStringLiteral("Not selected");
    if (mark == Mark::spinner) state += QStringLiteral(", preparing the language model");
    if (mark == Mark::ready) state += QStringLiteral(", language model ready");
    if (mark == Mark::failed) state += QStringLiteral(", download failed");
    setAccessibleDescription(state);
    // The name is the same from one rebuild to the next, which lets rebuild find the new tile of
    // the language that had the focus.
    setObjectName(QStringLiteral("language-") + option.code);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Only a tile with the spinner mark gets a running timer; the others are repainted just when
    // Qt asks for it.
    if (mark == Mark::spinner) {
      timer_.setInterval(60);
      connect(&timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        update();
      });
      timer_.start();
    }
  }
  QSize sizeHint() const override {
    // The flag and the name use different fonts, so the taller one decides. The 20 added are the
    // 10 above and 10 below that paintEvent takes off again for the face.
    const double h = std::max(QFontMetricsF(look::font(TextStyle::Title3)).height(),
                              QFontMetricsF(look::font(TextStyle::Callout)).height());
    return QSize(180, int(std::ceil(h + 20)));
  }
  // Lets the layout squeeze a tile below its preferred 180 width, so two columns can share
  // whatever the guide offers. paintEvent copes with the lack of room by shrinking and then
  // cutting the name.
  QSize minimumSizeHint() const override { return QSize(10, sizeHint().height()); }
  Mark mark() const { return mark_; }
  bool selected() const { return selected_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on all sides, so that the 1 pixel outline falls on whole pixels instead of
    // being smeared over two.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, 8, 8);
    const look::Color accent(Semantic::Accent);
    p.fillPath(shape, selected_ ? accent.opacity(0.12).resolve() : look::Color(Semantic::Secondary).opacity(0.07).resolve());
    if (selected_) {
      p.setPen(QPen(accent.opacity(0.5).resolve(), 1));
      p.drawPath(shape);
    }
    if (hasFocus()) {
      p.setPen(QPen(accent.opacity(0.8).resolve(), 2));
      p.drawPath(shape);
    }
    // Set after the background and outlines are painted, so just the flag, name and mark of a
    // disabled tile fade; its frame keeps full strength.
    if (!isEnabled()) p.setOpacity(0.45);
    const QRectF face = QRectF(rect()).adjusted(12, 10, -12, -10);
    double x = face.left();
    const QFont flagFont = look::font(TextStyle::Title3);
    p.setFont(flagFont);
    p.setPen(look::Color(Semantic::Primary).resolve());
    const double flagW = QFontMetricsF(flagFont).horizontalAdvance(option_.flag);
    p.drawText(QRectF(x, face.top(), flagW + 1, face.height()), Qt::AlignVCenter | Qt::AlignLeft, option_.flag);
    x += flagW + 8;
    const double markSide = 14;
    double right = face.right();
    // Space for the mark is taken off before the name is measured, so the name cannot run under
    // it: 14 for the mark and 8 for the gap.
    if (mark_ != Mark::none) right -= markSide + 8;
    QFont nameFont = look::font(TextStyle::Callout);
    const double room = std::max(0.0, right - x);
    const double natural = QFontMetricsF(nameFont).horizontalAdvance(option_.name);
    // The font shrinks just enough to fit, but not below 0.8. With room for 90 and a natural width
    // of 100 the factor is 0.9 and the name fits. With room for 60 the factor stays at 0.8, the
    // name is still about 80 wide, and the elision that follows cuts it.
    if (natural > room && natural > 0) nameFont.setPointSizeF(nameFont.pointSizeF() * std::max(0.8, room / natural));
    p.setFont(nameFont);
    const QString shown = QFontMetricsF(nameFont).elidedText(option_.name, Qt::ElideRight, room);
    p.drawText(QRectF(x, face.top(), room, face.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    const QRectF markRect(face.right() - markSide, face.center().y() - markSide / 2, markSide, markSide);
    switch (mark_) {
      case Mark::spinner: {
        p.setPen(QPen(look::Color(Semantic::Secondary).resolve(), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(markRect.adjusted(1.5, 1.5, -1.5, -1.5), -angle_ * 16, 100 * 16);
        break;
      }
      case Mark::ready:
        p.drawPixmap(markRect.topLeft(),
                     look::symbolPixmap(QStringLiteral("checkmark.circle.fill"), markSide,
                                        look::Color(Semantic::Green).forText().resolve(), devicePixelRatioF()));
        break;
      case Mark::failed:
        p.drawPixmap(markRect.topLeft(),
                     look::symbolPixmap(QStringLiteral("exclamationmark.circle.fill"), markSide,
                                        look::Color(Semantic::Red).forText().resolve(), devicePixelRatioF()));
        break;
      case Mark::none: break;
    }
  }

 private:
  OnboardingGuideView::LanguageOption option_;
  bool selected_;
  Mark mark_;
  QTimer timer_;
  int angle_ = 0;
};

// The platform's divider.
class Divider : public QWidget {
 public:
  explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), look::Color(Semantic::Separator).resolve());
  }
};

// A small bordered button.
QPushButton* smallButton(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  QFont f = look::font(TextStyle::Callout);
  b->setFont(f);
  b->setAccessibleName(text);
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The small control size: just the text with a little room, not the style's minimum width.
  const QFontMetrics fm(f);
  // The size is fixed from the text given here, so changing the text later would not resize the
  // button. A text 40 wide gives a button 60 wide.
  b->setFixedSize(fm.horizontalAdvance(text) + 20, fm.height() + 10);
  return b;
}

QWidget* capped(QWidget* content, int maxWidth, QWidget* parent) {
  // The content at most maxWidth wide, centred in the full width.
  auto* holder = new QWidget(parent);
  auto* h = new QHBoxLayout(holder);
  h->setContentsMargins(0, 0, 0, 0);
  // The stretch factors 1, 100 and 1 give the content nearly the whole width until it reaches its
  // maximum; the two stretches then share the rest evenly. In a holder 500 wide with a cap of 390,
  // 110 are left over, 55 on each side.
  h->addStretch(1);
  content->setParent(holder);
  content->setMaximumWidth(maxWidth);
  // Without a horizontal policy of Expanding, the content could stay at its preferred width
  // instead of filling up to the cap. The vertical policy is kept as the content had it.
  content->setSizePolicy(QSizePolicy::Expanding, content->sizePolicy().verticalPolicy());
  h->addWidget(content, 100);
  h->addStretch(1);
  return holder;
}

}  // namespace

// ---- static data

const QList<OnboardingGuideView::LanguageOption>& OnboardingGuideView::languages() {
  // Built once, at the first call. The flag's country is given separately because it does not
  // follow from the language code: "ja" takes JP and "pt" takes BR. The code is what gets stored
  // as the preference and handed to the translation, so an entry's code must be one the service
  // knows.
  static const QList<LanguageOption> list{
      {QStringLiteral("Chinese (Simplified)"), QStringLiteral("zh-Hans"), flagOf("CN")},
      {QStringLiteral("French"), QStringLiteral("fr"), flagOf("FR")},
      {QStringLiteral("German"), QStringLiteral("de"), flagOf("DE")},
      {QStringLiteral("Italian"), QStringLiteral("it"), flagOf("IT")},
      {QStringLiteral("Japanese"), QStringLiteral("ja"), flagOf("JP")},
      {QStringLiteral("Korean"), QStringLiteral("ko"), flagOf("KR")},
      {QStringLiteral("Portuguese"), QStringLiteral("pt"), flagOf("BR")},
      {QStringLiteral("Russian"), QStringLiteral("ru"), flagOf("RU")},
      {QStringLiteral("Spanish"), QStringLiteral("es"), flagOf("ES")},
  };
  return list;
}

// Compares codes exactly. A stored code that is not in the list gives a generic phrase, so the
// recap sentence on the finish step still reads as a sentence.
QString OnboardingGuideView::languageName(const QString& code) {
  for (const LanguageOption& o : languages()) {
    if (o.code == code) return o.name;
  }
  return QStringLiteral("target language");
}

OnboardingGuideView::Services OnboardingGuideView::Services::live() {
  // The pointers refer to shared objects that the guide does not own. Its constructor dereferences
  // or connects to them without a null check, so a caller passing other services must set them too
  // and keep them alive as long as the guide.
  Services s;
  s.defaults = &UserDefaults::standard();
  s.hotkeyManager = &HotkeyManager::shared();
  s.keyMonitors = &KeyEventMonitors::system();
  s.accessibility = &AccessibilityPermissionManager::shared();
  s.screenRecording = &ScreenRecordingPermissionManager::shared();
  s.translate = [](QString text, LocaleLanguage source, LocaleLanguage target) {
    return LiveTranslationService::shared().translate(std::move(text), std::move(source), std::move(target));
  };
  s.requestScreenCapture = &screen_capture_access::request;
  return s;
}

// ---- the guide

OnboardingGuideView::OnboardingGuideView(Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
  setAccessibleName(QStringLiteral("Setup Guide"));
  setFixedWidth(kWidth);
  setFocusPolicy(Qt::StrongFocus);
  // Created before the signal connections and before the first rebuild, because the hotkey step
  // asks it whether a capture is running. It is a child of the guide and is destroyed with it.
  captureCoordinator_ = new OnboardingHotkeyCaptureCoordinator(*services_.hotkeyManager, *services_.keyMonitors, this);
  captureCoordinator_->activateApplication = [this] { activateForCapture(); };

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Holds the content of the current step and nothing else. rebuild swaps that one widget while
  // the divider and the bottom bar, added to the outer column, stay where they are.
  stepArea_ = new QVBoxLayout;
  stepArea_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(stepArea_);
  column->addWidget(new Divider(this));

  auto* bar = new QWidget(this);
  auto* grid = new QGridLayout(bar);
  grid->setContentsMargins(24, 16, 24, 16);
  dots_ = new StepProgressDots(0, kStepCount, bar);
  // The dots and the row of buttons share cell 0,0 on purpose. The dots are thus centred on the
  // whole bar, and do not shift when a button is hidden or its text changes width.
  grid->addWidget(dots_, 0, 0, Qt::AlignCenter);
  auto* buttons = new QHBoxLayout;
  back_ = new QPushButton(QStringLiteral("Back"), bar);
  back_->setAccessibleName(QStringLiteral("Back"));
  primary_ = new ProminentButton(QStringLiteral("Get Started"), bar);
  buttons->addWidget(back_);
  buttons->addStretch(1);
  buttons->addWidget(primary_);
  grid->addLayout(buttons, 0, 0);
  column->addWidget(bar);
  connect(back_, &QPushButton::clicked, this, &OnboardingGuideView::goBack);
  connect(primary_, &QPushButton::clicked, this, &OnboardingGuideView::goForward);

  // Rebuilt when what the step on screen shows changes.
  connect(captureCoordinator_, &OnboardingHotkeyCaptureCoordinator::isCapturingChanged, this,
          &OnboardingGuideView::scheduleRebuild);
  connect(captureCoordinator_, &OnboardingHotkeyCaptureCoordinator::validationMessageChanged, this,
          &OnboardingGuideView::scheduleRebuild);
  // Makes a slot that rebuilds only if the step on screen is one of those listed; the step is read
  // when the signal arrives, not here. The lists follow what the steps display: the language on 1
  // and 4, the interval on 3, the hotkey on 2 and 4, its registration error on 2, and the
  // permissions on 4.
  auto onStep = [this](std::initializer_list<int> steps) {
    // Copied into a QList because the array behind an initializer_list is gone once the call ends,
    // while the slot lives on.
    return [this, steps = QList<int>(steps)] {
      if (steps.contains(currentStep_)) scheduleRebuild();
    };
  };
  connect(services_.defaults, &UserDefaults::changed, this, onStep({1, 3, 4}));
  connect(services_.hotkeyManager, &HotkeyManager::currentKeyCodeChanged, this, onStep({2, 4}));
  connect(services_.hotkeyManager, &HotkeyManager::currentModifiersChanged, this, onStep({2, 4}));
  connect(services_.hotkeyManager, &HotkeyManager::registrationErrorChanged, this, onStep({2}));
  connect(services_.accessibility, &AccessibilityPermissionManager::isTrustedChanged, this, onStep({4}));
  connect(services_.screenRecording, &ScreenRecordingPermissionManager::isGrantedChanged, this, onStep({4}));

  // Has to come last: it uses the step area, dots and both buttons created above.
  rebuild();
}

// The body runs before the child objects are deleted, so the coordinator still exists. Stopping
// may signal and post a rebuild, but that timer has the guide as its context object and is dropped
// with it.
OnboardingGuideView::~OnboardingGuideView() { captureCoordinator_->stopCapture(); }

QString OnboardingGuideView::targetLanguage() const {
  // With nothing stored, Russian is the fallback. The value alone therefore does not tell whether
  // the user has chosen a language; hasSelectedLanguage_ does.
  return services_.defaults->stringForKey(kTargetLanguageKey).value_or(QStringLiteral("ru"));
}

double OnboardingGuideView::notificationIntervalHours() const {
  const QVariant v = services_.defaults->object(kIntervalKey);
  // The validity test separates a missing value, which counts as 4 hours, from a stored one. A
  // stored 0 is returned as 0 and does not turn into the default.
  return v.isValid() ? services_.defaults->doubleForKey(kIntervalKey) : 4.0;
}

bool OnboardingGuideView::canContinue() const {
  switch (currentStep_) {
    case 0:
    case 2:
    case 3: return true;
    // The language step is the one step that holds the user back: Continue stays disabled until a
    // preparation has succeeded. The finish step falls under default, where the bar's button is
    // hidden anyway and the step has a button of its own.
    case 1: return modelReady_;
    default: return false;
  }
}

void OnboardingGuideView::goBack() {
  captureCoordinator_->stopCapture();
  // There is no lower bound here. updateBottomBar shows Back on steps 1 to 3, so the button leads
  // to steps 0 to 2.
  setStep(currentStep_ - 1);
}

void OnboardingGuideView::goForward() {
  captureCoordinator_->stopCapture();
  if (currentStep_ == 3) {
    // Asked every time; the answer is stored by the scheduler and not awaited here.
    [] () -> QCoro::Task<> {
      // The lambda captures nothing, so after the first suspension the coroutine depends neither
      // on the lambda object, which is gone by then, nor on the guide. The answer reaches the
      // scheduler even if the guide has been closed meanwhile.
      const AuthorizationResult result = co_await NotificationCenter::current().requestAuthorization(
          AuthorizationOptions(AuthorizationOption::Alert) | AuthorizationOption::Sound);
      NotificationScheduler::shared().handleAuthorizationResult(result.granted);
    }();
  }
  setStep(currentStep_ + 1);
}

void OnboardingGuideView::setStep(int step) {
  const int previous = currentStep_;
  // Changed before anything below can signal, so the slots that look at currentStep_ already see
  // the new step.
  currentStep_ = step;
  if (previous == 2 && step != 2) captureCoordinator_->stopCapture();  // leaving the hotkey step by any way
  rebuild();
  // Comes after rebuild because it may start a preparation, which changes the fields and builds
  // the step once more. The test on the previous step limits it to a real arrival at the language
  // step.
  if (step == 1 && previous != 1) resumeLanguageSelectionIfNeeded();
}

// ---- language step

void OnboardingGuideView::selectLanguage(const QString& code) {
  // A choice made during a running preparation is dropped. buildLanguageStep also disables the
  // other tiles meanwhile, but the selected one stays clickable and ends up here.
  if (isDownloadingModel_) return;
  // All fields are reset together so that the step shows one state: the spinner, with neither a
  // result nor an error left from the previous choice. Choosing the same language again after a
  // failure therefore works as a retry.
  hasSelectedLanguage_ = true;
  modelReady_ = false;
  downloadError_.reset();
  isDownloadingModel_ = true;
  // The number identifies this preparation. prepareLanguageModel compares it after its wait and
  // drops its result if the counter has moved on.
  const qint64 taskId = ++downloadTaskId_;
  // Written after the fields, so the rebuild it causes already shows the preparation.
  services_.defaults->setString(kTargetLanguageKey, code);
  // Shows the spinner without waiting for the event loop. It also clears rebuildPending_, so a
  // deferred rebuild caused by the preference change finds nothing left to do.
  rebuild();
  // The returned task is dropped on purpose: a QCoro task starts running at the call and carries
  // on without its handle. The click handler thus returns while the translation is still going on.
  prepareLanguageModel(code, taskId);
}

void OnboardingGuideView::resumeLanguageSelectionIfNeeded() {
  // Someone who reopens the guide after finishing it gets the stored language selected and
  // prepared again, so Continue becomes available without a click. On a first run nothing is
  // preselected, though targetLanguage would answer "ru". Returning to the step later does not
  // repeat this, as hasSelectedLanguage_ is set by then.
  if (services_.defaults->boolForKey(kOnboardingCompleteKey) && !hasSelectedLanguage_) selectLanguage(targetLanguage());
}

// The code is taken by value because the coroutine's frame must own it; a reference could dangle
// once the caller has returned at the first suspension.
QCoro::Task<> OnboardingGuideView::prepareLanguageModel(QString code, qint64 taskId) {
  QPointer<OnboardingGuideView> self(this);
  std::optional<QString> error;
  try {
    // The translated word is thrown away. What counts is whether the call throws: a completed
    // translation from English is taken as proof that the language works.
    co_await services_.translate(QStringLiteral("hello"), LocaleLanguage(QStringLiteral("en")), LocaleLanguage(code));
  } catch (const std::exception& e) {
    error = errorDescription(e);
  } catch (...) {
    error = QStringLiteral("The language model could not be prepared.");
  }
  // The order of the tests matters: the guide may have been destroyed during the wait, and reading
  // downloadTaskId_ would then touch freed memory. An outdated task leaves the fields alone, since
  // they belong to the newer one.
  if (!self || downloadTaskId_ != taskId) co_return;  // a newer preparation, or the guide is gone
  isDownloadingModel_ = false;
  if (error) {
    downloadError_ = error;
  } else {
    modelReady_ = true;
  }
  rebuild();
}

// ---- finish step

QString OnboardingGuideView::hotkeyText() const {
  return HotkeyManager::displayString(services_.hotkeyManager->currentKeyCode(),
                                      services_.hotkeyManager->currentModifiers());
}

// Put together from the current hotkey and language at every build of the finish step. With French
// stored, the sentence ends in "to see its French translation."
QString OnboardingGuideView::recapHoverText() const {
  return QStringLiteral("Hover over any word and press ") + hotkeyText() + QStringLiteral(" to see its ") +
         languageName(targetLanguage()) + QStringLiteral(" translation.");
}

QString OnboardingGuideView::recapSelectText() const {
  return QStringLiteral("Select a sentence and press ") + hotkeyText() +
         QStringLiteral(" to translate the whole passage.");
}

void OnboardingGuideView::requestScreenRecordingAccess() {
  bringWindowToFront(window());
  if (services_.requestScreenCapture) services_.requestScreenCapture();
  // Re-reads the permission after the request. If it has changed, isGrantedChanged leads to a
  // rebuild of the finish step, which then shows the row as granted.
  services_.screenRecording->refreshGrantedState();
}

void OnboardingGuideView::finishOnboarding() {
  // Stored before the window closes. The tray menu brings the guide up again as long as setup is
  // not finished, and resumeLanguageSelectionIfNeeded reads the same key when the guide is next
  // opened.
  services_.defaults->setBool(kOnboardingCompleteKey, true);
  // The timer has no context object, so rescheduling still happens if closing the window destroys
  // the guide. It runs from the event loop, after the close below has been handled.
  QTimer::singleShot(0, [] { NotificationScheduler::shared().reschedule(); });
  // The guide's own window, which is the key one when its button was pressed.
  window()->close();
}

// ---- drawing

QPushButton* OnboardingGuideView::backButton() const { return back_->isHidden() ? nullptr : back_; }
// isHidden reports the button's own setting, whereas isVisible would also be false while the
// window has not been shown. The answer therefore depends on the step alone.
QPushButton* OnboardingGuideView::primaryButton() const { return primary_->isHidden() ? nullptr : primary_; }

QPushButton* OnboardingGuideView::defaultButton() const {
  QPushButton* button = primaryButton();
  // On the finish step the bar's button is hidden, and the button of the content itself, found by
  // its object name, takes over. That name must match the one set in buildFinishStep.
  if (!button && stepContent_) button = stepContent_->findChild<QPushButton*>(QStringLiteral("start"));
  // A disabled button is not offered: on the language step, before the model is ready, there is no
  // default button and Return does nothing here.
  return button && button->isEnabled() && button->isVisibleTo(this) ? button : nullptr;
}

// Rebuilding sets palettes on labels, but those events go to the labels and not to their parent,
// so a rebuild does not trigger another one through this handler.
void OnboardingGuideView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Light and dark switched: the step is built again in the new colours.
  if (event->type() == QEvent::PaletteChange) scheduleRebuild();
}

void OnboardingGuideView::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Enter on the numeric keypad arrives with KeypadModifier set, so that flag is masked out before
  // the test. Return with Ctrl, Alt or Shift goes to the base class.
  if (!enter || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
    QWidget::keyPressEvent(event);
    return;
  }
  // As in a dialog: a focused push button takes Return itself, anything else
  // (a list, a check box, the guide) leaves it to the default button.
  // The guide's focus widget: the one that has, or last had, the focus in it.
  auto* focusedButton = qobject_cast<QPushButton*>(focusWidget());
  // A focused button that is disabled does not swallow the key; the default button is tried in its
  // place.
  QPushButton* target = focusedButton && isAncestorOf(focusedButton) && focusedButton->isEnabled()
                            ? focusedButton
                            : defaultButton();
  if (!target) {
    QWidget::keyPressEvent(event);
    return;
  }
  target->click();
}

QSize OnboardingGuideView::sizeHint() const {
  QLayout* l = layout();
  // Wrapped labels get taller as they get narrower, so the height has to be asked for at the
  // guide's fixed width. The plain size hint would assume another width and could leave too much
  // or too little room.
  const int h = l->hasHeightForWidth() ? l->totalHeightForWidth(kWidth) : l->totalSizeHint().height();
  return QSize(kWidth, h);
}

void OnboardingGuideView::scheduleRebuild() {
  // Coalesces the several changes of one action, and never deletes the widget
  // whose signal is being handled.
  if (rebuildPending_) return;
  rebuildPending_ = true;
  // With the guide as context object, the call is dropped if the guide is destroyed first. The
  // flag is tested again inside because a direct rebuild may have run in the meantime and cleared
  // it.
  QTimer::singleShot(0, this, [this] {
    if (rebuildPending_) rebuild();
  });
}

void OnboardingGuideView::rebuild() {
  rebuildPending_ = false;
  // The widget with the focus is about to be replaced, so it is remembered by name: its object
  // name, or its accessible name if it has none. Focus outside the step, for example on the bottom
  // bar, is left alone.
  QString focusedName;
  if (QWidget* f = QApplication::focusWidget(); f && stepContent_ && stepContent_->isAncestorOf(f))
    focusedName = f->objectName().isEmpty() ? f->accessibleName() : f->objectName();

  QWidget* content = nullptr;
  switch (currentStep_) {
    case 0: content = buildWelcome(); break;
    case 1: content = buildLanguageStep(); break;
    case 2: content = buildHotkeyStep(); break;
    case 3: content = buildRemindersStep(); break;
    case 4: content = buildFinishStep(); break;
    default: content = new QWidget(this); break;
  }
  if (stepContent_) {
    stepArea_->removeWidget(stepContent_);
    stepContent_->hide();
    // Deleted later and not at once, because rebuild can be running inside a signal of this very
    // content: a click on a language tile reaches it through selectLanguage. Hiding it first keeps
    // the old step off the screen until then.
    stepContent_->deleteLater();
  }
  stepContent_ = content;
  builtStep_ = currentStep_;
  stepArea_->addWidget(content);
  updateBottomBar();

  if (!focusedName.isEmpty()) {
    for (QWidget* w : content->findChildren<QWidget*>()) {
      const QString name = w->objectName().isEmpty() ? w->accessibleName() : w->objectName();
      // Gives the focus to the first new widget with the remembered name that can take it. After a
      // click on the French tile, the focus is back on "language-fr" and keyboard users do not
      // lose their place. If the widget no longer exists, nothing is focused here.
      if (name == focusedName && w->focusPolicy() != Qt::NoFocus && w->isEnabled()) {
        w->setFocus();
        break;
      }
    }
  }
  updateGeometry();
  // Applies the new layout now instead of at the next layout event, so slots connected to rebuilt
  // find the window's layout already redone. It is skipped when the guide is itself the window.
  if (QWidget* w = window(); w && w->layout() && w != this) w->layout()->activate();
  emit rebuilt();
}

void OnboardingGuideView::updateBottomBar() {
  // Clamped so the dots get a valid index whatever the step number is; it does not change the step
  // itself.
  dots_->setCurrent(std::clamp(currentStep_, 0, kStepCount - 1));
  // Back appears on steps 1 to 3 and the main button on 0 to 3, so the finish step has neither and
  // relies on the start button in its content.
  back_->setVisible(currentStep_ >= 1 && currentStep_ <= 3);
  primary_->setVisible(currentStep_ <= 3);
  primary_->setText(currentStep_ == 0 ? QStringLiteral("Get Started") : QStringLiteral("Continue"));
  primary_->setAccessibleName(primary_->text());
  // Evaluated anew at every rebuild. This is how Continue wakes up: prepareLanguageModel sets
  // modelReady_ and rebuilds.
  primary_->setEnabled(canContinue());
  primary_->setDefault(true);
}

void OnboardingGuideView::activateForCapture() {
  // The keys must come to this window: raised, activated and focused.
  bringWindowToFront(window());
  // The guide takes the focus itself, not one of the step's buttons, because the start of a
  // capture leads to a rebuild that removes those.
  setFocus(Qt::OtherFocusReason);
}

// The box is made without a parent; the layout of the step takes it over when the caller adds it.
QWidget* OnboardingGuideView::header(const QString& title, const QString& subtitle) {
  auto* box = new QWidget;
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(6);
  v->addWidget(label(title, TextStyle::Title2, Semantic::Primary, box, QFont::Bold, true));
  v->addWidget(label(subtitle, TextStyle::Callout, Semantic::Secondary, box, std::nullopt, true));
  return box;
}

namespace {
// Gives all steps the same margins of 32, so the content does not jump sideways between steps;
// just the spacing differs.
QVBoxLayout* stepStack(QWidget* content, int spacing) {
  auto* v = new QVBoxLayout(content);
  v->setContentsMargins(32, 32, 32, 32);
  v->setSpacing(spacing);
  return v;
}
}  // namespace

QWidget* OnboardingGuideView::buildWelcome() {
  auto* content = new QWidget(this);
  auto* v = stepStack(content, 22);

  auto* top = new QVBoxLayout;
  top->setSpacing(8);
  auto* tile = new EmblemTile(QStringLiteral("character.bubble.fill"), 40, Semantic::Accent, 74, false, 10, content);
  top->addWidget(tile, 0, Qt::AlignHCenter);
  top->addWidget(label(QStringLiteral("Welcome to Glossmere"), TextStyle::Title, Semantic::Primary, content, QFont::Bold,
                       true));
  top->addWidget(label(QStringLiteral("Learn a language by going about your day."), TextStyle::Title3,
                       Semantic::Secondary, content, QFont::Medium, true));
  v->addLayout(top);
  v->addWidget(label(QStringLiteral("Let your curiosity work for you. When you encounter a word you don't know, "
                                    "Glossmere gives you the meaning without pulling you away from what you're doing."),
                     TextStyle::Callout, Semantic::Secondary, content, std::nullopt, true));
  auto* demo = new WelcomeTranslationDemo;
  // The demo and the feature list below are capped at the same width, so their edges line up. Both
  // are created without a parent and taken over by capped.
  v->addWidget(capped(demo, 390, content));

  auto* features = new QWidget;
  auto* f = new QVBoxLayout(features);
  f->setContentsMargins(0, 0, 0, 0);
  f->setSpacing(10);
  const std::pair<const char*, const char*> rows[] = {
      {"Hover over a word or select a passage, then press your hotkey.", "cursorarrow.rays"},
      {"See an instant translation without switching apps.", "character.bubble"},
      {"Build a personal word deck and get reminders to review it.", "rectangle.stack.badge.plus"},
  };
  for (const auto& [text, symbol] : rows)
    f->addWidget(labelRow(QString::fromUtf8(symbol), QString::fromUtf8(text), TextStyle::Callout, Semantic::Primary,
                          Semantic::Primary, features));
  v->addWidget(capped(features, 390, content));
  return content;
}

QWidget* OnboardingGuideView::buildLanguageStep() {
  auto* content = new QWidget(this);
  auto* v = stepStack(content, 24);
  v->addWidget(header(QStringLiteral("Choose your learning language"),
                      QStringLiteral("Glossmere will translate English into this language when you look up words.")));

  auto* gridBox = new QWidget(content);
  auto* grid = new QGridLayout(gridBox);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  // Equal stretch makes the columns the same width whatever the length of the names in them.
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  const QString target = targetLanguage();
  for (qsizetype i = 0; i < languages().size(); ++i) {
    const LanguageOption& o = languages()[i];
    // The stored code alone is not enough: targetLanguage falls back to "ru", and Russian would
    // look chosen to someone who has not picked anything.
    const bool selected = hasSelectedLanguage_ && target == o.code;
    LanguageTile::Mark mark = LanguageTile::Mark::none;
    if (selected) {
      // Follows the same order as the status line below the grid, so the mark and the text agree.
      // With a selection but no result of any kind, the tile carries no mark.
      if (isDownloadingModel_) mark = LanguageTile::Mark::spinner;
      else if (modelReady_) mark = LanguageTile::Mark::ready;
      else if (downloadError_) mark = LanguageTile::Mark::failed;
    }
    auto* tile = new LanguageTile(o, selected, mark, gridBox);
    // While a preparation runs, the other languages cannot be picked. The chosen tile stays
    // enabled, so it is not faded and rebuild can give it the focus back.
    tile->setEnabled(!(isDownloadingModel_ && target != o.code));
    const QString code = o.code;
    connect(tile, &QAbstractButton::clicked, this, [this, code] { selectLanguage(code); });
    // Fills the grid row by row: index 3 goes to row 1, column 1, and the last of the nine, index
    // 8, stands alone in row 4, column 0.
    grid->addWidget(tile, int(i / 2), int(i % 2));
  }
  v->addWidget(gridBox);

  if (isDownloadingModel_) {
    auto* row = new QWidget(content);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addStretch(1);
    h->addWidget(new Spinner(18, row));
    auto* text = label(QStringLiteral("Downloading language model…"), TextStyle::Callout, Semantic::Secondary, row);
    // Kept on one line because the stretches on both sides would otherwise let the label settle at
    // a narrow, wrapped width.
    text->setWordWrap(false);
    h->addWidget(text);
    h->addStretch(1);
    row->setObjectName(QStringLiteral("status"));
    row->setAccessibleName(QStringLiteral("Downloading language model…"));
    v->addWidget(row);
  } else if (modelReady_) {
    auto* row = labelRow(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Language model ready"),
                         TextStyle::Callout, Semantic::Green, Semantic::Green, content, std::nullopt, false);
    row->setObjectName(QStringLiteral("status"));
    v->addWidget(row, 0, Qt::AlignHCenter);
  } else if (downloadError_) {
    auto* box = new QWidget(content);
    auto* s = new QVBoxLayout(box);
    s->setContentsMargins(0, 0, 0, 0);
    s->setSpacing(4);
    s->addWidget(labelRow(QStringLiteral("exclamationmark.circle.fill"), QStringLiteral("Download failed"),
                          TextStyle::Callout, Semantic::Red, Semantic::Red, box, std::nullopt, false),
                 0, Qt::AlignHCenter);
    // The message from the service can be long, so unlike the heading above it this label wraps
    // and is added at full width.
    auto* detail = label(*downloadError_, TextStyle::Caption, Semantic::Secondary, box, std::nullopt, true);
    detail->setObjectName(QStringLiteral("downloadError"));
    s->addWidget(detail);
    box->setObjectName(QStringLiteral("status"));
    box->setAccessibleName(QStringLiteral("Download failed"));
    v->addWidget(box);
  }
  return content;
}

QWidget* OnboardingGuideView::buildHotkeyStep() {
  auto* content = new QWidget(this);
  auto* v = stepStack(content, 24);
  v->addWidget(header(QStringLiteral("Your lookup hotkey"),
                      QStringLiteral("Press this hotkey when hovering over a word, or with text selected, to trigger "
                                     "a translation.")));
  auto* box = new QVBoxLayout;
  box->setSpacing(12);
  // During a capture the step consists of the prompt and Cancel. The keycaps, hints and messages
  // come back with the rebuild that isCapturingChanged triggers when the capture ends, so Cancel
  // needs no further code.
  if (captureCoordinator_->isCapturing()) {
    const look::Color orange(Semantic::Orange);
    auto* prompt = new Panel(10, orange.opacity(0.1), orange.opacity(0.5), 1.5, content);
    auto* pl = new QVBoxLayout(prompt);
    pl->setContentsMargins(20, 14, 20, 14);
    pl->addWidget(label(QStringLiteral("Press a modifier combo…"), TextStyle::Title3, orange, prompt, QFont::Medium, true));
    prompt->setAccessibleName(QStringLiteral("Press a modifier combo…"));
    box->addWidget(prompt, 0, Qt::AlignHCenter);
    auto* cancel = smallButton(QStringLiteral("Cancel"), content);
    connect(cancel, &QPushButton::clicked, captureCoordinator_, &OnboardingHotkeyCaptureCoordinator::stopCapture);
    box->addWidget(cancel, 0, Qt::AlignHCenter);
  } else {
    const QString display = hotkeyText();
    auto* keycaps = new HotkeyKeycaps(display, 17, content);
    keycaps->setAccessibleName(display);
    keycaps->setObjectName(QStringLiteral("keycaps"));
    box->addWidget(keycaps, 0, Qt::AlignHCenter);
    auto* change = smallButton(QStringLiteral("Change Hotkey…"), content);
    connect(change, &QPushButton::clicked, captureCoordinator_, &OnboardingHotkeyCaptureCoordinator::startCapture);
    box->addWidget(change, 0, Qt::AlignHCenter);
    box->addWidget(label(QStringLiteral("The default (Ctrl+Alt+Space) works great. Add a modifier so normal typing still works."),
                         TextStyle::Caption, Semantic::Secondary, content, std::nullopt, true));
    // The refusal of a key and the registration error are independent and may appear together: the
    // first comes from the coordinator, the second from the hotkey manager.
    if (const auto message = captureCoordinator_->validationMessage()) {
      auto* l = label(*message, TextStyle::Caption, Semantic::Orange, content, std::nullopt, true);
      l->setObjectName(QStringLiteral("validationMessage"));
      box->addWidget(l);
    }
    if (const auto error = services_.hotkeyManager->registrationError()) {
      auto* l = label(*error, TextStyle::Caption, Semantic::Red, content, std::nullopt, true);
      l->setObjectName(QStringLiteral("registrationError"));
      box->addWidget(l);
    }
  }
  v->addLayout(box);
  return content;
}

QWidget* OnboardingGuideView::buildRemindersStep() {
  auto* content = new QWidget(this);
  auto* v = stepStack(content, 24);
  v->addWidget(header(QStringLiteral("Flashcard reminders"),
                      QStringLiteral("Glossmere saves every looked-up word as a flashcard and sends periodic reminders "
                                     "to review them.")));
  auto* row = new QWidget(content);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  auto* caption = label(QStringLiteral("Reminder frequency"), TextStyle::Body, Semantic::Primary, row);
  caption->setWordWrap(false);
  auto* picker = new QComboBox(row);
  picker->setObjectName(QStringLiteral("reminderFrequency"));
  picker->setAccessibleName(QStringLiteral("Reminder frequency"));
  caption->setBuddy(picker);
  const double current = notificationIntervalHours();
  for (const ReminderFrequencyChoice& c : reminderFrequencyPickerContent()) {
    picker->addItem(c.text, c.hours);
    // An exact comparison of doubles works for values chosen here, since the picker stores the
    // very number taken from the same list.
    if (c.hours == current) picker->setCurrentIndex(picker->count() - 1);
  }
  // QComboBox selects its first entry by itself when it is filled. Without this line a stored
  // interval that matches no entry would be shown as that first choice; with it the box stays
  // blank and the stored value is kept.
  if (picker->currentData().toDouble() != current) picker->setCurrentIndex(-1);  // a stored value outside the list
  // activated is sent when the user picks an entry, not when the code above sets the index, so
  // merely building the step writes no preference.
  connect(picker, &QComboBox::activated, this, [this, picker](int index) {
    if (index >= 0) services_.defaults->setDouble(kIntervalKey, picker->itemData(index).toDouble());
  });
  h->addWidget(caption);
  h->addWidget(picker);
  // The most the row can need: 240 for the picker, the caption's own width and the 8 of spacing
  // between them.
  row->setMaximumWidth(240 + caption->sizeHint().width() + 8);
  v->addWidget(row, 0, Qt::AlignHCenter);
  picker->setMaximumWidth(240);
  v->addWidget(label(QStringLiteral("You can change this any time in Settings."), TextStyle::Caption,
                     Semantic::Secondary, content, std::nullopt, true));
  return content;
}

// Builds one of two forms. A granted permission shows a confirmation and both callbacks go unused;
// otherwise they are connected to the two buttons. The row is not updated later: a change of the
// permission rebuilds the step with a new row.
QWidget* OnboardingGuideView::permissionRow(const QString& title, bool granted, const QString& detail,
                                            std::function<void()> request, std::function<void()> openSettings) {
  auto* row = new Panel(8, look::Color(Semantic::Quaternary).opacity(0.5), std::nullopt, 0, nullptr);
  row->setObjectName(title);
  auto* v = new QVBoxLayout(row);
  v->setContentsMargins(10, 10, 10, 10);
  v->setSpacing(6);
  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  if (granted) {
    top->addWidget(labelRow(QStringLiteral("checkmark.circle.fill"), title + QStringLiteral(" granted"),
                            TextStyle::Callout, Semantic::Green, Semantic::Green, row, std::nullopt, false));
    top->addStretch(1);
  } else {
    top->addWidget(labelRow(QStringLiteral("exclamationmark.circle"), title + QStringLiteral(" not granted"),
                            TextStyle::Callout, Semantic::Secondary, Semantic::Secondary, row, std::nullopt, false));
    top->addStretch(1);
    auto* requestButton = smallButton(QStringLiteral("Request"), row);
    requestButton->setAccessibleDescription(QStringLiteral("Request ") + title);
    // The title is part of the name, so the buttons of the two rows stay distinct when rebuild
    // looks for the one that had the focus.
    requestButton->setObjectName(title + QStringLiteral("-request"));
    connect(requestButton, &QPushButton::clicked, this, std::move(request));
    auto* settings = new LinkButton(QStringLiteral("Open Settings"), look::font(TextStyle::Callout), row);
    settings->setAccessibleName(QStringLiteral("Open Settings"));
    settings->setAccessibleDescription(QStringLiteral("Open the settings for ") + title);
    settings->setObjectName(title + QStringLiteral("-settings"));
    connect(settings, &QPushButton::clicked, this, std::move(openSettings));
    top->addWidget(requestButton);
    top->addWidget(settings);
  }
  v->addLayout(top);
  v->addWidget(label(detail, TextStyle::Caption, Semantic::Secondary, row));
  return row;
}

QWidget* OnboardingGuideView::buildFinishStep() {
  auto* content = new QWidget(this);
  auto* v = stepStack(content, 20);
  v->addWidget(new EmblemTile(QStringLiteral("checkmark"), 30, Semantic::Green, 64, true, 9, content), 0,
               Qt::AlignHCenter);
  v->addWidget(label(QStringLiteral("You're set up"), TextStyle::Title2, Semantic::Primary, content, QFont::Bold, true));

  auto* recap = new QWidget;
  auto* r = new QVBoxLayout(recap);
  r->setContentsMargins(0, 0, 0, 0);
  r->setSpacing(10);
  // Made anew at each call, since the first two sentences contain the hotkey and the language;
  // both can change while this step is on screen and cause a rebuild.
  const std::pair<QString, QString> rows[] = {
      {recapHoverText(), QStringLiteral("cursorarrow.rays")},
      {recapSelectText(), QStringLiteral("text.quote")},
      {QStringLiteral("Looked-up words are saved as flashcards. You'll get reminders to review them."),
       QStringLiteral("rectangle.stack.fill")},
      {QStringLiteral("Click the Glossmere icon in the system tray to review your flashcard list."),
       QStringLiteral("menubar.rectangle")},
  };
  for (const auto& [text, symbol] : rows)
    r->addWidget(labelRow(symbol, text, TextStyle::Callout, Semantic::Primary, Semantic::Primary, recap));
  v->addWidget(capped(recap, 360, content));

  const look::Color tipYellow = yellow();
  auto* tip = new Panel(8, tipYellow.opacity(0.08), tipYellow.opacity(0.25), 1, nullptr);
  auto* t = new QHBoxLayout(tip);
  t->setContentsMargins(10, 10, 10, 10);
  t->setSpacing(8);
  auto* bulb = symbolLabel(QStringLiteral("lightbulb.fill"), look::pointSize(TextStyle::Caption) + 1, tipYellow, tip);
  t->addWidget(bulb, 0, Qt::AlignTop);
  t->addWidget(label(QStringLiteral("Word lookups on small text occasionally misread a character. If a result looks "
                                    "wrong, move your cursor slightly and press the hotkey again. Wrong entries can be "
                                    "deleted from the Review Deck."),
                     TextStyle::Caption, Semantic::Secondary, tip),
               1);
  v->addWidget(capped(tip, 360, content));

  auto* permissions = new QWidget;
  auto* p = new QVBoxLayout(permissions);
  p->setContentsMargins(0, 0, 0, 0);
  p->setSpacing(10);
  auto* accessibility = services_.accessibility;
  auto* screen = services_.screenRecording;
  // The callbacks capture the manager pointers and not the guide. Requesting or opening the
  // settings changes nothing on the row directly; the isTrustedChanged signal does.
  p->addWidget(permissionRow(QStringLiteral("Accessibility"), accessibility->isTrusted(),
                             QStringLiteral("Required for word hover and selected-text lookup."),
                             [accessibility] { accessibility->requestAccess(); },
                             [accessibility] { accessibility->openSystemSettings(); }));
  // This request goes through the guide, as it has to bring the window forward first and read the
  // state again afterwards.
  p->addWidget(permissionRow(QStringLiteral("Screen Recording"), screen->isGranted(),
                             QStringLiteral("Optional OCR fallback for text Accessibility cannot read."),
                             [this] { requestScreenRecordingAccess(); }, [screen] { screen->openSystemSettings(); }));
  v->addWidget(capped(permissions, 380, content));

  auto* start = new ProminentButton(QStringLiteral("Start using Glossmere"), content);
  start->setAccessibleName(start->text());
  // defaultButton searches for this name, so renaming it would stop Return from working on the
  // last step.
  start->setObjectName(QStringLiteral("start"));
  connect(start, &QPushButton::clicked, this, &OnboardingGuideView::finishOnboarding);
  auto* startRow = new QWidget(content);
  auto* sr = new QHBoxLayout(startRow);
  sr->setContentsMargins(0, 4, 0, 0);
  sr->addWidget(start, 0, Qt::AlignHCenter);
  v->addWidget(startRow);
  // A missing permission does not block the start button; the note just says what will not work.
  // Screen recording is optional and gets no such note.
  if (!accessibility->isTrusted()) {
    auto* note = label(QStringLiteral("You can continue without Accessibility, but word hover lookup will not work "
                                      "until it is granted. You can change either permission later in Glossmere "
                                      "Settings."),
                       TextStyle::Caption, Semantic::Secondary, content, std::nullopt, true);
    note->setObjectName(QStringLiteral("accessibilityNote"));
    v->addWidget(capped(note, 360, content));
  }
  return content;
}

}  // namespace gm
