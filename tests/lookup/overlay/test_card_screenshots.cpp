// Writes a PNG of every card state, light and dark, into build/screenshots/
// for review, and checks that each one was drawn.
#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <gtest/gtest.h>

#include "TestEnv.h"
#include "app/views/AppearanceMode.h"
#include "app/views/SharedViews.h"
#include "app/views/StyledText.h"
#include "lookup/HoverOverlayWindow.h"
#include "lookup/ReadingAid.h"
#include "lookup/TranslationOverlayWindow.h"

using namespace gm;

namespace {

// Busy content behind the card, so its material and border can be judged.
QImage backdrop(QSize size, bool dark) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  // A new QImage starts with undefined pixels, so the whole area is filled before anything else is
  // drawn.
  p.fillRect(img.rect(), dark ? QColor(30, 30, 34) : QColor(250, 250, 250));
  p.setPen(dark ? QColor(120, 120, 130) : QColor(150, 150, 160));
  QFont f = look::font(look::TextStyle::Body);
  p.setFont(f);
  // Baselines fall at 14, 32, 50 and so on; text running past the right edge is cut off by the
  // image.
  for (int y = 14; y < size.height(); y += 18)
    p.drawText(4, y, QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor"));
  // A half-transparent block over the right half of the top third puts a strong colour edge behind
  // the card.
  p.fillRect(QRect(size.width() / 2, 0, size.width() / 2, size.height() / 3), QColor(60, 130, 220, 120));
  return img;
}

// Counts nearly opaque pixels, those with alpha above 200 of 255, so a transparent margin or a
// faint edge adds nothing.
int drawnPixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qAlpha(img.pixel(x, y)) > 200) ++n;
  return n;
}

// The texts a card lays out: its text widgets' and tags' texts, for those shown
// with a size inside the card.
QStringList drawnTexts(QWidget* card) {
  // Layout work is normally put off until the event loop runs; activating it now gives the
  // children their final geometry before it is read.
  if (card->layout()) card->layout()->activate();
  QStringList out;
  for (QWidget* w : card->findChildren<QWidget*>()) {
    // isVisibleTo asks whether the widget would show if the card did. isVisible would be false for
    // all of them here while the panel itself is not shown.
    if (!w->isVisibleTo(card) || w->width() <= 0 || w->height() <= 0) continue;
    // Widgets may be nested several levels deep, so their position is mapped to the card. Touching
    // the card's area is enough: a text cut off at the edge still counts.
    const QRect inCard(w->mapTo(card, QPoint(0, 0)), w->size());
    if (!card->rect().intersects(inCard)) continue;
    if (auto* tag = qobject_cast<OverlayTag*>(w)) {
      out << tag->text();
    } else if (qobject_cast<StyledText*>(w)) {
      out << w->accessibleName();
    }
  }
  return out;
}

// Compares whole strings, so "book" is not satisfied by a longer text containing it. Order is
// ignored and extra texts are not reported, which lets callers list just the ones that matter.
void expectTexts(QWidget* card, const QStringList& expected, const QString& name) {
  const QStringList drawn = drawnTexts(card);
  for (const QString& t : expected)
    EXPECT_TRUE(drawn.contains(t)) << name.toStdString() << ": \"" << t.toStdString() << "\" not in "
                                   << drawn.join(" | ").toStdString();
}

void save(QWidget& window, const QString& name, bool dark) {
  const QDir dir(QStringLiteral(GLOSSMERE_BINARY_DIR "/screenshots"));
  QDir().mkpath(dir.path());
  // grab() renders the widget into a pixmap, so the window need not be on screen.
  const QImage panel = window.grab().toImage();
  // More than a third of the area must be nearly opaque: a 300 by 120 panel has 36000 pixels and
  // needs over 12000. An empty or barely painted card fails here.
  EXPECT_GT(drawnPixels(panel), panel.width() * panel.height() / 3) << name.toStdString();
  // The 40 extra pixels each way leave a 20 pixel border on every side once the panel is drawn at
  // (20, 20).
  QImage out = backdrop(panel.size() + QSize(40, 40), dark);
  QPainter p(&out);
  p.drawImage(20, 20, panel);
  // The painter is finished before the image it draws on is written out.
  p.end();
  const QString file = dir.filePath(name + (dark ? "-dark.png" : "-light.png"));
  EXPECT_TRUE(out.save(file)) << file.toStdString();
}

// The parameter is true for dark. Each test reads it again to pick the backdrop and the file
// suffix.
class Screenshots : public ::testing::TestWithParam<bool> {
 protected:
  // The application's own light and dark looks, as the appearance setting applies them.
  void SetUp() override { AppearanceMode::apply(GetParam() ? AppearanceMode::dark : AppearanceMode::light); }
  // The appearance belongs to the whole application, so it is put back for tests that run later in
  // the same process.
  void TearDown() override { AppearanceMode::apply(AppearanceMode::system); }
};

}  // namespace

TEST_P(Screenshots, WordCards) {
  using S = HoverOverlayView::State;
  const bool dark = GetParam();
  // Stops at once if the mode did not take effect; otherwise the images would be saved under the
  // wrong suffix.
  ASSERT_EQ(look::isDarkAppearance(), dark);
  const QString dir = QStringLiteral("EN \u2192 FR");
  // Does nothing when called, but unlike a default std::function it is not empty, so the cards
  // given it have something for their speaker to call.
  const auto speak = [] {};
  const QString example =
      QStringLiteral("It was pure serendipity that we met on the train that morning, long before either of us "
                     "had any idea where the journey would take us or how many stations we would pass.\n"
                     "C\u2019\u00e9tait une pure s\u00e9rendipit\u00e9 que nous nous soyons rencontr\u00e9s dans le "
                     "train ce matin-l\u00e0.");
  // A missing hint becomes an empty string and is stopped by the asserts below, before it can
  // serve as an expected text.
  const QString pinyin = readingHint("\u4f60\u597d", "zh-Hans").value_or(QString());
  const QString kana = readingHint("\u672c", "ja").value_or(QString());
  ASSERT_FALSE(pinyin.isEmpty());
  ASSERT_FALSE(kana.isEmpty());
  // Keyed by the card names used below, so a new card needs an entry here too. The lists may be
  // partial: the reading card's "interj." is left out, for instance.
  const QHash<QString, QStringList> texts{
      {"word-placeholder", {"Hover tracking", "serendipity"}},
      {"word-placeholder-empty", {"Hover tracking"}},
      {"word-lookup", {dir, "book", "n.", "livre", "from the dictionary"}},
      {"word-unmatched", {dir, "qwxyz", "No translation found"}},
      {"word-ocr-lookup", {dir, "house", "n.", "maison"}},
      {"word-ocr-unmatched", {"Glossmere", "No translation found"}},
      {"word-translating", {dir, "serendipity", QString::fromUtf8("Translating…")}},
      {"word-live-lookup", {dir, "serendipity", "n.", QString::fromUtf8("sérendipité"), "a happy accident"}},
      {"word-live-lookup-reading", {QString::fromUtf8("EN → ZH"), "hello", QString::fromUtf8("你好"), pinyin}},
      {"word-live-lookup-kana", {QString::fromUtf8("EN → JA"), "book", QString::fromUtf8("本"), kana}},
      {"word-live-lookup-plain", {QString::fromUtf8("FR → EN"), "maison", "house"}},
      {"word-no-label", {"No accessible text label here"}},
  };
  // Each name is also the stem of the saved file: "word-lookup" in the dark run becomes
  // word-lookup-dark.png. Names must therefore stay unique.
  const QList<std::pair<QString, HoverOverlayView>> cards{
      {"word-placeholder", HoverOverlayView(S::placeholder("serendipity"))},
      {"word-placeholder-empty", HoverOverlayView(S::placeholder(QString()))},
      {"word-lookup", HoverOverlayView(S::lookup("book", "livre", "from the dictionary"), dir, "n.", {}, {}, speak)},
      {"word-unmatched", HoverOverlayView(S::unmatched("qwxyz"), dir)},
      {"word-ocr-lookup", HoverOverlayView(S::ocrLookup("house", "maison"), dir, "n.", {}, {}, speak)},
      {"word-ocr-unmatched", HoverOverlayView(S::ocrUnmatched("Glossmere"))},
      {"word-translating", HoverOverlayView(S::translating("serendipity"), dir)},
      {"word-live-lookup",
       HoverOverlayView(S::liveLookup("serendipity", "s\u00e9rendipit\u00e9", "a happy accident"), dir, "n.", example,
                        "fr", speak)},
      {"word-live-lookup-reading",
       HoverOverlayView(S::liveLookup("hello", "\u4f60\u597d"), QStringLiteral("EN \u2192 ZH"), "interj.", {},
                        "zh-Hans", speak, readingHint("\u4f60\u597d", "zh-Hans"))},
      {"word-live-lookup-kana",
       HoverOverlayView(S::liveLookup("book", "\u672c"), QStringLiteral("EN \u2192 JA"), "n.", {}, "ja", speak, readingHint("\u672c", "ja"))},
      {"word-live-lookup-plain", HoverOverlayView(S::liveLookup("maison", "house"), QStringLiteral("FR \u2192 EN"))},
      {"word-no-label", HoverOverlayView(S::noLabel())},
  };
  for (const auto& [name, view] : cards) {
    // A new panel for every card, so no size or widget carries over from the one before.
    HoverOverlayWindow panel;
    panel.showCard(view);
    // The card is measured to its content, within the panel's limits.
    const QSizeF fitted = HoverOverlayWindow::fittingSize(view);
    // The fitted size may have fractions while a widget's size is whole pixels, hence the
    // tolerance: a fitted width of 251.4 accepts 251 or 252.
    EXPECT_NEAR(panel.card()->width(), fitted.width(), 1.0) << name.toStdString();
    EXPECT_NEAR(panel.card()->height(), fitted.height(), 1.0) << name.toStdString();
    EXPECT_GE(fitted.width(), HoverOverlayWindow::kMinWidth) << name.toStdString();
    EXPECT_LE(fitted.width(), HoverOverlayWindow::kMaxWidth) << name.toStdString();
    EXPECT_LE(fitted.height(), HoverOverlayWindow::kMaxHeight) << name.toStdString();
    // Without this, value() would return an empty list for an unknown name and the text check
    // would pass having compared nothing.
    ASSERT_TRUE(texts.contains(name)) << name.toStdString();
    expectTexts(panel.card(), texts.value(name), name);
    save(panel, name, dark);
  }
}

TEST_P(Screenshots, PassageCards) {
  const bool dark = GetParam();
  const QString dir = QStringLiteral("EN \u2192 FR");
  QStringList para;
  // Twelve numbered paragraphs, joined by blank lines below, serve as both source and translation
  // of the long card.
  for (int i = 0; i < 12; ++i)
    para << QStringLiteral("Paragraph %1: the passage keeps going so that the card has to scroll inside its panel.")
                .arg(i + 1);
  const QList<std::pair<QString, TranslationOverlayView>> cards{
      {"passage-translating",
       TranslationOverlayView("The weather is lovely today.", "Translating\u2026", std::nullopt, std::nullopt, true, dir)},
      {"passage-result", TranslationOverlayView("The weather is lovely today.", "Il fait beau aujourd\u2019hui.",
                                                std::nullopt, QStringLiteral("Live"), true, dir)},
      {"passage-unmatched", TranslationOverlayView("Zxqv blorp.", "No translation found", std::nullopt, std::nullopt,
                                                   true, QStringLiteral("FR \u2192 EN"))},
      {"passage-no-header", TranslationOverlayView("Bonjour", "Hello", std::nullopt, std::nullopt, true, std::nullopt)},
      {"passage-long", TranslationOverlayView(para.join("\n\n"), para.join("\n\n"), std::nullopt, QStringLiteral("Live"),
                                              true, dir)},
      {"passage-word-layout",
       TranslationOverlayView("serendipity", "une s\u00e9rendipit\u00e9 tr\u00e8s heureuse et tout \u00e0 fait inattendue",
                              QStringLiteral("a happy accident"), QStringLiteral("Live"), false, dir)},
  };
  for (const auto& [name, view] : cards) {
    // A passage is measured from its content, while the word layout has one fixed height. The
    // panel takes the height from its caller, so it has to be known before construction.
    const double height =
        view.isPassage ? TranslationOverlayWindow::passageHeight(view) : TranslationOverlayView::kWordHeight;
    TranslationOverlayWindow panel(view, height);
    // The panel is 420 points wide in both layouts.
    EXPECT_EQ(panel.card()->size(), QSizeF(TranslationOverlayView::kPassageWidth, height).toSize())
        << name.toStdString();
    QStringList expected{view.translation};
    // A long passage scrolls: only its start need be in view.
    if (name != "passage-long") expected << view.source;
    // The label is optional and the card without a header has none, so it is tested before being
    // read.
    if (view.directionLabel) expected << *view.directionLabel;
    expectTexts(panel.card(), expected, name);
    save(panel, name, dark);
  }
}

// The widgets are created without a parent; adding the layouts and sections to the sheet makes it
// their owner, and they are deleted with it at the end of the test.
TEST_P(Screenshots, SharedComponents) {
  const bool dark = GetParam();
  QWidget sheet;
  sheet.setAttribute(Qt::WA_StyledBackground);
  // The background comes from the palette, so it follows the light or dark mode set for the test.
  sheet.setAutoFillBackground(true);
  auto* col = new QVBoxLayout(&sheet);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(12);
  auto* tags = new QHBoxLayout;
  tags->addWidget(new OverlayTag(QStringLiteral("EN \u2192 FR"), look::Semantic::Secondary));
  tags->addWidget(new OverlayTag(QStringLiteral("LIVE"), look::Semantic::Green));
  tags->addWidget(new StatusBadge(true, "Enabled", "Disabled"));
  tags->addWidget(new StatusBadge(false, "Enabled", "Disabled"));
  // The stretch takes up the spare width, keeping the tags at their natural size on the left; the
  // rows below do the same.
  tags->addStretch(1);
  col->addLayout(tags);
  auto* dots = new QHBoxLayout;
  // Three positions out of five: the start, the middle, and a value equal to the count.
  dots->addWidget(new StepProgressDots(0, 5));
  dots->addSpacing(20);
  dots->addWidget(new StepProgressDots(2, 5));
  dots->addSpacing(20);
  dots->addWidget(new StepProgressDots(5, 5));
  dots->addStretch(1);
  col->addLayout(dots);
  auto* keys = new QHBoxLayout;
  // One set mixes a symbol with a written key name, the other has four modifier symbols before a
  // letter.
  keys->addWidget(new HotkeyKeycaps(QStringLiteral("\u2325Space"), 13));
  keys->addSpacing(20);
  keys->addWidget(new HotkeyKeycaps(QStringLiteral("\u2303\u2325\u21E7\u2318K"), 13));
  keys->addStretch(1);
  col->addLayout(keys);
  auto* body = new QWidget;
  // Passing body to the constructor installs the layout on it, so no setLayout call is needed. The
  // same goes for the second section.
  auto* bodyLayout = new QVBoxLayout(body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->addWidget(new StyledText("Press the hotkey while pointing at a word.", look::font(look::TextStyle::Body),
                                       look::Semantic::Secondary));
  col->addWidget(new SectionCard("Hotkey", "keyboard", look::Semantic::Blue, body));
  auto* body2 = new QWidget;
  auto* body2Layout = new QVBoxLayout(body2);
  body2Layout->setContentsMargins(0, 0, 0, 0);
  body2Layout->addWidget(new StyledText("A symbol drawn by Glossmere itself.", look::font(look::TextStyle::Body),
                                        look::Semantic::Secondary));
  col->addWidget(new SectionCard("Milestones", "sparkles", look::Semantic::Orange, body2));
  // The size hint covers only what has been added, so this has to come after the last section.
  sheet.resize(460, sheet.sizeHint().height());
  save(sheet, "components", dark);
}

// Runs every test twice. The lambda supplies the suffix of the test name, giving for example
// Appearance/Screenshots.WordCards/Dark in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Appearance, Screenshots, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });
