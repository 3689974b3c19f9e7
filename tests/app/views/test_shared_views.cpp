/*
 * Checks the shared widgets and the fonts, colours and symbols of the look helpers, mainly by
 * comparing numbers: expected sizes are worked out from font metrics and fixed paddings, then held
 * against size hints and laid-out geometry. Symbols are judged by counting the pixels they paint.
 * The tests share one QApplication, so the one that swaps its palette puts the old one back.
 * Layouts are activated by hand before geometry is read, and the animated dots are polled until
 * they settle.
 */
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QPalette>
#include <gtest/gtest.h>

#include "app/views/LookAndFeel.h"
#include "app/views/SharedViews.h"
#include "app/views/StyledText.h"
#include "TestEnv.h"

using namespace gm;

// The table pins the rule: Ctrl, Alt, Shift and Super are taken off the front while a "+" follows,
// and what remains is one key. "Ctrl++" loses "Ctrl+" and leaves "+", while "K+Super" starts with
// no modifier and stays whole. The last case is a letter with a combining accent, two code points
// that must stay on one keycap.
TEST(HotkeyKeycaps, SplitsLeadingModifierNamesAndKeepsTheRestWhole) {
  struct Case {
    QString display;
    QStringList keys;
  };
  const QList<Case> cases{
      {"Alt+Space", {"Alt", "Space"}},
      {"Ctrl+Alt+Space", {"Ctrl", "Alt", "Space"}},
      {"Ctrl+Alt+Shift+Super+K", {"Ctrl", "Alt", "Shift", "Super", "K"}},
      // Modifier-only: no empty last key.
      {"Alt+Shift", {"Alt", "Shift"}},
      {"Super", {"Super"}},
      {"", {}},
      // A key named "+" keeps its own label; so does a name with "+" inside.
      {"Ctrl++", {"Ctrl", "+"}},
      {"Shift+Keypad +", {"Shift", "Keypad +"}},
      // Only leading names count, and only when a "+" follows them.
      {"K+Super", {"K+Super"}},
      {"Ctrl+Alternate", {"Ctrl", "Alternate"}},
      {"Super+Super+F1", {"Super", "Super", "F1"}},
      {QStringLiteral("Super+e\u0301"), {"Super", QStringLiteral("e\u0301")}},
  };
  for (const Case& c : cases) EXPECT_EQ(HotkeyKeycaps::keys(c.display), c.keys) << c.display.toStdString();
}

TEST(HotkeyKeycaps, SingleCharacterKeysAreSquaresAndNamesGrowSideways) {
  const double pt = 13;
  const QSizeF k = HotkeyKeycaps::keycapSize("K", pt);
  EXPECT_DOUBLE_EQ(k.width(), 2 * pt);
  EXPECT_DOUBLE_EQ(k.height(), 2 * pt);
  const QSizeF space = HotkeyKeycaps::keycapSize("Space", pt);
  EXPECT_GT(space.width(), 2 * pt);
  EXPECT_DOUBLE_EQ(space.height(), 2 * pt);
  // The name is padded 8 points each side: wider than the bare text by 16.
  QFont f = look::systemFont(pt, QFont::DemiBold, look::FontDesign::Rounded);
  // This holds only while the font built here matches the one the keycap measures with, in size,
  // weight and design; a change to either must be made in both.
  EXPECT_NEAR(space.width(), QFontMetricsF(f).horizontalAdvance("Space") + 16, 0.01);
  // A modifier name is a name too: padded, never a square.
  const QSizeF alt = HotkeyKeycaps::keycapSize("Alt", pt);
  // The maximum is the floor for short names: at 13 points a keycap is never narrower than 26,
  // even if the text plus padding comes to less.
  EXPECT_NEAR(alt.width(), std::max(QFontMetricsF(f).horizontalAdvance("Alt") + 16, 2 * pt), 0.01);

  HotkeyKeycaps empty(QString(), pt);
  EXPECT_EQ(empty.sizeHint().width(), 0);
  HotkeyKeycaps two("Alt+K", pt);
  // Two keycaps and a gap of 3 between them, rounded up because a size hint is whole pixels. If
  // "Alt" came to 37.4, the sum 37.4 + 3 + 26 = 66.4 would give 67.
  EXPECT_EQ(two.sizeHint().width(), int(std::ceil(alt.width() + 3 + 2 * pt)));
}

TEST(StepProgressDots, LabelAndWidths) {
  // Steps count from zero in code and from one in the spoken label, so index 1 reads as step 2.
  EXPECT_EQ(StepProgressDots::accessibilityLabel(1, 5), "Step 2 of 5");
  StepProgressDots first(0, 5);
  EXPECT_EQ(first.accessibleName(), "Step 1 of 5");
  // The current dot is 20 wide, the others 6, with gaps of 6 between neighbours: 20 + 24 + 24 = 68
  // for five steps.
  EXPECT_EQ(first.sizeHint().width(), 20 + 4 * 6 + 4 * 6);
  StepProgressDots done(5, 5);
  // A current index equal to the count means all steps are done: no dot is wide, so the width is
  // 30 + 24 = 54.
  EXPECT_EQ(done.sizeHint().width(), 5 * 6 + 4 * 6);
  StepProgressDots none(0, 0);
  // With no dots the number of gaps must not go to minus one, which would make the width negative.
  EXPECT_EQ(none.sizeHint().width(), 0);
  first.setCurrent(3);
  EXPECT_EQ(first.accessibleName(), "Step 4 of 5");
  // Room for both wide dots while the change is animated, then the natural width of the new step.
  EXPECT_EQ(first.sizeHint().width(), 20 + 20 + 3 * 6 + 4 * 6);
  EXPECT_TRUE(test::waitUntil([&] { return first.sizeHint().width() == 20 + 4 * 6 + 4 * 6; }));
}

TEST(StatusBadge, SwitchesTextAndColourTogether) {
  StatusBadge off(false, "On", "Off");
  StatusBadge on(true, "On", "Off");
  EXPECT_EQ(off.shownText(), "Off");
  EXPECT_EQ(on.shownText(), "On");
  EXPECT_EQ(off.color(), look::Color(look::Semantic::Orange));
  EXPECT_EQ(on.color(), look::Color(look::Semantic::Green));
}

TEST(SectionCard, FillsTheOfferedWidth) {
  QWidget parent;
  auto* layout = new QVBoxLayout(&parent);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* card = new SectionCard("Hotkey", "keyboard", look::Semantic::Blue,
                               new StyledText("x", look::font(look::TextStyle::Body), look::Semantic::Primary));
  layout->addWidget(card);
  parent.resize(500, 200);
  // The parent is never shown, so its layout is run by hand; the card has no final geometry before
  // that.
  layout->activate();
  EXPECT_EQ(card->width(), 500);
}

TEST(SectionCard, ContentTakesTheFullInnerWidth) {
  QWidget parent;
  auto* layout = new QVBoxLayout(&parent);
  layout->setContentsMargins(0, 0, 0, 0);
  // A settings row: label, spacer, check box; the check box belongs at the trailing edge.
  auto* row = new QWidget;
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->addWidget(new QLabel("Show examples"));
  rowLayout->addStretch(1);
  auto* check = new QCheckBox;
  rowLayout->addWidget(check);
  auto* fixed = new QWidget;
  fixed->setFixedSize(40, 10);
  auto* content = new QWidget;
  auto* contentLayout = new QVBoxLayout(content);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  contentLayout->addWidget(row);
  contentLayout->addWidget(fixed);
  auto* card = new SectionCard("General", "gearshape", look::Semantic::Blue, content);
  layout->addWidget(card);
  parent.resize(500, 200);
  parent.show();
  // Outermost first: each layout sets the size its child's layout then divides, so another order
  // would place the check box within an outdated width.
  layout->activate();
  content->layout()->activate();
  row->layout()->activate();
  // The card keeps 12 pixels on each side, leaving 476 of 500. The y and height are taken from the
  // content itself, so only the horizontal placement is tested.
  EXPECT_EQ(content->geometry(), QRect(12, content->y(), 500 - 24, content->height()));
  EXPECT_EQ(row->width(), 500 - 24);
  // QRect::right() is left plus width minus one, so in a row 476 wide the last column is 475.
  EXPECT_EQ(check->geometry().right(), row->width() - 1);
  // Content that cannot grow keeps its width at the leading edge.
  EXPECT_EQ(fixed->geometry().left(), 0);
  EXPECT_EQ(fixed->width(), 40);
}

TEST(LookAndFeel, TextStylesAndDesigns) {
  const QFont caption = look::font(look::TextStyle::Caption);
  // A design point is one logical pixel.
  EXPECT_NEAR(QFontInfo(caption).pixelSize(), 10, 1);
  EXPECT_EQ(look::font(look::TextStyle::Headline).weight(), QFont::Bold);
  // Every glyph of the monospaced design has one advance. QFontInfo::fixedPitch() is not
  // asked: it reads a font-table flag that Noto Sans Mono leaves unset.
  const QFontMetricsF mono(look::systemFont(12, QFont::Normal, look::FontDesign::Monospaced));
  EXPECT_DOUBLE_EQ(mono.horizontalAdvance(QStringLiteral("iiii")), mono.horizontalAdvance(QStringLiteral("mmmm")));
  EXPECT_LT(look::pointSize(look::TextStyle::Footnote), look::pointSize(look::TextStyle::Title));
}

TEST(LookAndFeel, ColoursFollowThePalette) {
  // The palette belongs to the whole application. The checks below are EXPECTs, which do not leave
  // the test on failure, so the restoring calls are still reached.
  const QPalette saved = QApplication::palette();
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(30, 30, 30));
  dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
  dark.setColor(QPalette::Base, QColor(45, 45, 45));
  dark.setColor(QPalette::Highlight, QColor(10, 100, 220));
  QApplication::setPalette(dark);
  EXPECT_TRUE(look::isDarkAppearance());
  // The accent is taken from the palette's Highlight, whereas the named blue further down has a
  // fixed value for each appearance. Comparing rgb() leaves alpha out.
  EXPECT_EQ(look::Color(look::Semantic::Accent).resolve().rgb(), QColor(10, 100, 220).rgb());
  EXPECT_EQ(look::Color(look::Semantic::ControlBackground).resolve(), QColor(45, 45, 45));
  EXPECT_GT(look::Color(look::Semantic::Primary).resolve().lightness(), 200);
  EXPECT_EQ(look::Color(look::Semantic::Blue).resolve(), QColor(10, 132, 255));
  // The saved palette returns before the light one is set up, so the two appearances are tested
  // from the same starting point.
  QApplication::setPalette(saved);
  QPalette light;
  light.setColor(QPalette::Window, QColor(240, 240, 240));
  light.setColor(QPalette::WindowText, QColor(0, 0, 0));
  QApplication::setPalette(light);
  EXPECT_FALSE(look::isDarkAppearance());
  EXPECT_LT(look::Color(look::Semantic::Primary).resolve().lightness(), 50);
  EXPECT_EQ(look::Color(look::Semantic::Blue).resolve(), QColor(0, 122, 255));
  // The tolerance allows for alpha stored in steps: 0.13 in 8 bits is 33/255, about 0.129.
  EXPECT_NEAR(look::Color(look::Semantic::Green).opacity(0.13).resolve().alphaF(), 0.13, 0.005);
  QApplication::setPalette(saved);
}

TEST(LookAndFeel, SymbolsComeFromTheThemeOrOurOwnDrawing) {
  EXPECT_EQ(look::freedesktopIconName("speaker.wave.2"), "audio-volume-high-symbolic");
  EXPECT_TRUE(look::themeHasSymbol("speaker.wave.2"));
  EXPECT_FALSE(look::themeHasSymbol("sparkles"));
  for (const QString& name : {QStringLiteral("speaker.wave.2"), QStringLiteral("sparkles")}) {
    // One symbol the theme has and one it lacks go through the same call, and both must come out
    // in the requested colour.
    const QImage img = look::symbolPixmap(name, 16, Qt::red).toImage();
    int painted = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QColor c = img.pixelColor(x, y);
        // Soft edge pixels are skipped, so the colour is checked only where the paint is more than
        // half opaque.
        if (c.alpha() > 128) {
          ++painted;
          EXPECT_GT(c.red(), 200) << name.toStdString();
          EXPECT_LT(c.green(), 60) << name.toStdString();
        }
      }
    // Without this an empty image would pass, since the colour checks run only on painted pixels.
    EXPECT_GT(painted, 10) << name.toStdString();
  }
}

// A theme icon the icon engine cannot render (an SVG made of a masked bitmap)
// comes out as a solid block: each symbol must leave part of its square empty.
TEST(LookAndFeel, EverySymbolDrawsAShapeNotASolidBlock) {
  const QStringList names{
      "speaker.wave.2",
      "trash",
      "checkmark",
      "checkmark.circle.fill",
      "chevron.left",
      "chevron.right",
      "arrow.down",
      "calendar",
      "doc.text",
      "square.and.arrow.up",
      "shuffle",
      "text.magnifyingglass",
      "magnifyingglass",
      "keyboard",
      "accessibility",
      "exclamationmark.circle",
      "exclamationmark.circle.fill",
      "bell.badge.fill",
      "star.fill",
      "circle.lefthalf.filled",
      "rectangle.stack",
      "rectangle.stack.fill",
      "lightbulb.fill",
      "line.3.horizontal.decrease.circle",
      "text.quote",
      "text.viewfinder",
      "timer"};
  for (const QString& name : names) {
    const QImage img = look::symbolPixmap(name, 32, Qt::black).toImage();
    int painted = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (img.pixelColor(x, y).alpha() > 128) ++painted;
    EXPECT_GT(painted, 20) << name.toStdString();
    // An image of 32 by 32 has 1024 pixels, and 1024 * 6 / 10 is 614 in whole numbers, so a symbol
    // must paint between 21 and 613 of them.
    EXPECT_LT(painted, img.width() * img.height() * 6 / 10) << name.toStdString();
  }
}

TEST(StyledText, LineLimitEndsWithAnEllipsis) {
  StyledText t("one two three four five six seven eight nine ten", look::font(look::TextStyle::Body),
               look::Semantic::Primary, 2);
  const QFontMetricsF fm(look::font(look::TextStyle::Body));
  EXPECT_EQ(t.lineCount(60), 2);
  // The height follows the two lines kept, not the lines the full text would need at this width;
  // with a line spacing of 15.6 it is 31.2, rounded up to 32.
  EXPECT_EQ(t.heightForWidth(60), int(std::ceil(2 * fm.lineSpacing())));
  // The limit is a maximum, not a fixed count: given enough width the same text takes one line.
  EXPECT_EQ(t.lineCount(2000), 1);
}
