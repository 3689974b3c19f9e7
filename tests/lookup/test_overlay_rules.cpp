/*
 * Checks the layout rules of the word and passage panels: cutting example sentences, placing a
 * panel near a point, and choosing its size. Text is measured with the real example font and cards
 * are real widgets, so a QApplication must exist. Expected values are therefore exact where a
 * limit or plain arithmetic decides, and relative where the font does. Screen coordinates have y
 * growing upwards, and a panel's origin is its bottom left corner.
 */
#include <QFontMetricsF>
#include <QLayout>
#include <gtest/gtest.h>

#include "lookup/HoverOverlayView.h"
#include "lookup/HoverOverlayWindow.h"
#include "lookup/OverlayPanel.h"
#include "lookup/TranslationOverlayView.h"
#include "lookup/TranslationOverlayWindow.h"

using namespace gm;

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

double widthOf(const QString& s) { return QFontMetricsF(HoverOverlayView::exampleFont()).horizontalAdvance(s); }

// Greedy wrap at 392 points, as a check of the result independent of the fitting code's branches.
int wrappedLines(const QString& s) {
  int lines = 0;
  QString current;
  for (const QString& w : s.split(' ')) {
    const QString cand = current.isEmpty() ? w : current + ' ' + w;
    if (widthOf(cand) <= 392) {
      current = cand;
    } else {
      // A line is closed only when the next word does not fit, and that word opens the following
      // line.
      ++lines;
      current = w;
    }
  }
  // The line still open at the end counts as well, while an empty text gives 0.
  return lines + (current.isEmpty() ? 0 : 1);
}

// The visible part is given apart from the frame because panels are kept inside the visible part:
// 875 points high of 900 on the first screen used below.
ScreenInfo screenAt(QRectF frame, QRectF visible) { return ScreenInfo{frame, visible, 1.0}; }

}  // namespace

TEST(FitToLines, ShortTextsComeBackUnchanged) {
  const QFont& f = HoverOverlayView::exampleFont();
  // The double space has to survive, so a text that fits is returned as it is and not rebuilt from
  // its words.
  for (const QString& s : {QString(), QStringLiteral("He  reads a book."), QStringLiteral("word")}) {
    EXPECT_EQ(HoverOverlayView::fitToLines(s, f, 3), s);
  }
  // Spaces alone are the exception and come back empty.
  EXPECT_EQ(HoverOverlayView::fitToLines(QStringLiteral("    "), f, 3), QString());
}

TEST(FitToLines, LongSentenceEndsAfterTheLastWholeWordThatFits) {
  const QFont& f = HoverOverlayView::exampleFont();
  QStringList words;
  for (int i = 0; i < 80; ++i) words << QStringLiteral("word%1").arg(i);
  const QString text = words.join(' ');
  const QString fitted = HoverOverlayView::fitToLines(text, f, 3);
  ASSERT_TRUE(fitted.endsWith(kEllipsis));
  // The ellipsis is a single UTF-16 unit, so chopping one leaves just the kept words.
  const QString kept = fitted.chopped(1);
  EXPECT_FALSE(kept.endsWith(' '));
  // The added space proves that the cut is at the end of a whole word and that more text followed.
  EXPECT_TRUE(text.startsWith(kept + ' '));
  EXPECT_LE(wrappedLines(fitted), 3);
  // One more word would not have fitted on the third line with the ellipsis.
  const QString next = text.mid(kept.size() + 1).section(' ', 0, 0);
  EXPECT_GT(wrappedLines(kept + ' ' + next + kEllipsis), 3);
}

TEST(FitToLines, AWordWiderThanALineBecomesItsLongestFittingPrefix) {
  const QFont& f = HoverOverlayView::exampleFont();
  const QString wide(200, QLatin1Char('m'));
  const QString fitted = HoverOverlayView::fitToLines(wide + " next", f, 3);
  const QString first = fitted.section(' ', 0, 0);
  ASSERT_TRUE(first.endsWith(kEllipsis));
  const QString prefix = first.chopped(1);
  EXPECT_TRUE(wide.startsWith(prefix));
  EXPECT_LE(widthOf(first), 392);
  // One more letter with the ellipsis would pass 392, so the prefix is the longest possible and
  // not just a short one that fits.
  EXPECT_GT(widthOf(prefix + 'm' + kEllipsis), 392);
  // The text was cut, so the last line gets its ellipsis too.
  EXPECT_EQ(fitted, first + " next" + kEllipsis);
}

// Without a line break there is no second part at all, while a break at the end gives one that is
// present but empty. Later breaks stay inside the second part.
TEST(FitToLines, ExampleSplitsAtTheFirstLineBreakOnly) {
  using P = std::pair<QString, std::optional<QString>>;
  EXPECT_EQ(HoverOverlayView::splitExample("a sentence"), P("a sentence", std::nullopt));
  EXPECT_EQ(HoverOverlayView::splitExample("a\n"), P("a", QString()));
  EXPECT_EQ(HoverOverlayView::splitExample("a\nb\nc"), P("a", QString("b\nc")));
}

TEST(OverlayPlacement, RulesOfTheWordAndPassagePanels) {
  const ScreenInfo main = screenAt({0, 0, 1440, 900}, {0, 0, 1440, 875});
  const ScreenInfo second = screenAt({1440, 0, 1920, 1080}, {1440, 0, 1920, 1050});
  const QList<ScreenInfo> both{main, second};
  struct Case {
    const char* name;
    QPointF p;
    QSizeF size;
    double offset;
    QList<ScreenInfo> screens;
    std::optional<ScreenInfo> fallback;
    QPointF expected;
  };
  // The panel goes right of and below the point by the offset: for (500, 500), 240 by 110 and 16,
  // x is 500 + 16 = 516 and y is 500 - 16 - 110 = 374. It is then moved into the visible frame, so
  // near the top 773 becomes 875 - 110 = 765. If the panel is too wide, the right edge wins: 1440
  // - 2000 = -560. A point on no screen uses the fallback, and with no fallback either nothing is
  // moved.
  const QList<Case> cases{
      {"worked example", {500, 500}, {240, 110}, 16, both, main, {516, 374}},
      {"near the right edge", {1340, 500}, {300, 110}, 16, both, main, {1140, 374}},
      {"near the bottom", {500, 50}, {240, 110}, 16, both, main, {516, 0}},
      {"near the top", {500, 899}, {240, 110}, 16, both, main, {516, 765}},
      {"second screen", {3300, 500}, {240, 110}, 16, both, main, {3120, 374}},
      {"second screen bottom", {2000, 20}, {240, 110}, 16, both, main, {2016, 0}},
      {"on no screen: main", {-500, 2000}, {240, 110}, 16, both, main, {0, 765}},
      {"no screen at all", {-500, 2000}, {240, 110}, 16, {}, std::nullopt, {-484, 1874}},
      {"wider than the visible frame", {100, 500}, {2000, 110}, 16, {main}, main, {-560, 374}},
      {"passage panel", {500, 500}, {420, 120}, 12, both, main, {512, 368}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(overlay::placedOrigin(c.p, c.size, c.offset, c.screens, c.fallback), c.expected) << c.name;
  }
}

// A difference of exactly 1 in both directions is still ignored, growing or shrinking. More than 1
// in either width or height is enough.
TEST(HoverOverlayWindow, ResizesOnlyForMoreThanOnePoint) {
  EXPECT_FALSE(HoverOverlayWindow::needsResize({240, 110}, {241, 111}));
  EXPECT_FALSE(HoverOverlayWindow::needsResize({240, 110}, {239, 109}));
  EXPECT_TRUE(HoverOverlayWindow::needsResize({240, 110}, {241.5, 110}));
  EXPECT_TRUE(HoverOverlayWindow::needsResize({240, 110}, {240, 111.5}));
}

// The width stays within 240 to 420 and the height stops at 360. The three contents reach the
// lower width, the upper width, and both upper limits.
TEST(HoverOverlayWindow, FittingSizeKeepsTheWidthAndHeightLimits) {
  const QSizeF narrow = HoverOverlayWindow::fittingSize(HoverOverlayView(HoverOverlayView::State::noLabel()));
  EXPECT_EQ(narrow.width(), 240);
  EXPECT_GT(narrow.height(), 24);
  EXPECT_LT(narrow.height(), 80);

  const HoverOverlayView wide(HoverOverlayView::State::placeholder(QString(60, QLatin1Char('w'))));
  const QSizeF w = HoverOverlayWindow::fittingSize(wide);
  EXPECT_EQ(w.width(), 420);
  // Measured for height at 420: the 60 monospaced letters wrap onto more lines than at their natural width.
  std::unique_ptr<QWidget> card(wide.makeCard());
  // The layout is brought up to date first, so that the card's height for a width and its size
  // hint can be relied on.
  card->layout()->activate();
  EXPECT_EQ(w.height(), card->heightForWidth(420));
  // Guards against measuring the height at the natural width, which would be too small once the
  // text wraps at 420.
  EXPECT_GT(w.height(), card->sizeHint().height());

  QStringList many;
  for (int i = 0; i < 400; ++i) many << "word";
  const QSizeF tall = HoverOverlayWindow::fittingSize(HoverOverlayView(HoverOverlayView::State::placeholder(many.join(' '))));
  EXPECT_EQ(tall, QSizeF(420, 360));
}

TEST(HoverOverlayView, StateColoursAndOptionalLines) {
  using S = HoverOverlayView::State;
  EXPECT_EQ(HoverOverlayView(S::placeholder("")).stateColor(), look::Color(look::Semantic::Blue));
  EXPECT_EQ(HoverOverlayView(S::lookup("a", "b")).stateColor(), look::Color(look::Semantic::Accent));
  EXPECT_EQ(HoverOverlayView(S::ocrLookup("a", "b")).stateColor(), look::Color(look::Semantic::Purple));
  EXPECT_EQ(HoverOverlayView(S::liveLookup("a", "b")).stateColor(), look::Color(look::Semantic::Green));
  for (const S& s : {S::unmatched("a"), S::ocrUnmatched("a"), S::translating("a"), S::noLabel()}) {
    EXPECT_EQ(HoverOverlayView(s).stateColor(), look::Color(look::Semantic::Secondary));
  }
  // An empty context and an example without translation add nothing.
  const double base = HoverOverlayWindow::fittingSize(HoverOverlayView(S::liveLookup("word", "mot"))).height();
  EXPECT_EQ(HoverOverlayWindow::fittingSize(HoverOverlayView(S::liveLookup("word", "mot", QString()))).height(), base);
  const double withExample =
      HoverOverlayWindow::fittingSize(HoverOverlayView(S::liveLookup("word", "mot"), {}, {}, "A word here.")).height();
  // The line break at the end gives an empty translation, which must not add a blank line to the
  // card.
  EXPECT_EQ(HoverOverlayWindow::fittingSize(HoverOverlayView(S::liveLookup("word", "mot"), {}, {}, "A word here.\n"))
                .height(),
            withExample);
  EXPECT_GT(HoverOverlayWindow::fittingSize(HoverOverlayView(S::liveLookup("word", "mot"), {}, {}, "A word here.\nUn mot."))
                .height(),
            withExample);
  // The reading of the translation shows only with a language code that has one.
  const auto heightWith = [](std::optional<QString> code, std::optional<QString> reading) {
    return HoverOverlayWindow::fittingSize(HoverOverlayView(S::liveLookup("hello", "你好"), {}, {}, {}, code, {}, reading))
        .height();
  };
  // The plain height to compare with: a reading without a language code and a code without a
  // reading must both leave it unchanged, and only the two together make the card taller.
  const double noReading = heightWith(std::nullopt, std::nullopt);
  EXPECT_EQ(heightWith(std::nullopt, QStringLiteral("nǐ hǎo")), noReading);
  EXPECT_EQ(heightWith(QStringLiteral("zh-Hans"), std::nullopt), noReading);
  EXPECT_GT(heightWith(QStringLiteral("zh-Hans"), QStringLiteral("nǐ hǎo")), noReading);
}

// A short card is raised to exactly 80 and thirty lines on both sides are cut to 400. Four lines
// on each side land strictly between, which shows that the height is measured there and not just
// set to one of the limits.
TEST(TranslationOverlayWindow, PassageHeightIsClampedTo80Through400) {
  const auto card = [](const QString& source, const QString& translation) {
    return TranslationOverlayView(source, translation, std::nullopt, QStringLiteral("Live"), true,
                                  QStringLiteral("EN \u2192 FR"));
  };
  EXPECT_EQ(TranslationOverlayWindow::passageHeight(
                TranslationOverlayView("word", "mot", std::nullopt, std::nullopt, true, std::nullopt)),
            80);
  EXPECT_GE(TranslationOverlayWindow::passageHeight(card("word", "mot")), 80);
  QStringList lines;
  for (int i = 0; i < 30; ++i) lines << QStringLiteral("Line %1 of a long passage.").arg(i);
  EXPECT_EQ(TranslationOverlayWindow::passageHeight(card(lines.join('\n'), lines.join('\n'))), 400);
  QStringList some = lines.mid(0, 4);
  const double mid = TranslationOverlayWindow::passageHeight(card(some.join('\n'), some.join('\n')));
  EXPECT_GT(mid, 80);
  EXPECT_LT(mid, 400);
}

TEST(TranslationOverlayWindow, CardHeightChangesBeyondTwoPointsKeepTheTopEdge) {
  const QRectF f(100, 300, 420, 100);  // top edge at y = 400
  EXPECT_EQ(TranslationOverlayWindow::frameForHeight(f, 101), f);
  EXPECT_EQ(TranslationOverlayWindow::frameForHeight(f, 102), f);
  // The top edge stays at 400, so the origin moves down as the card grows: 400 - 103 = 297. For a
  // height of 80 it moves up to 320. A change of exactly 2 still leaves the frame alone.
  EXPECT_EQ(TranslationOverlayWindow::frameForHeight(f, 103), QRectF(100, 297, 420, 103));
  EXPECT_EQ(TranslationOverlayWindow::frameForHeight(f, 80), QRectF(100, 320, 420, 80));
}

TEST(TranslationOverlayView, WordLayoutIsFixedAndHeaderIsOptional) {
  std::unique_ptr<QWidget> word(
      TranslationOverlayView("w", QString(300, 'x'), std::nullopt, std::nullopt, false, std::nullopt).makeCard());
  // Equal minimum and maximum sizes fix the card at 240 by 88, even with a translation of 300
  // letters.
  EXPECT_EQ(word->minimumSize(), QSize(240, 88));
  EXPECT_EQ(word->maximumSize(), QSize(240, 88));
  const double plain = TranslationOverlayWindow::passageHeight(
      TranslationOverlayView(QString(20, 's'), QString(20, 't'), std::nullopt, std::nullopt, true, std::nullopt));
  const double tagged = TranslationOverlayWindow::passageHeight(
      TranslationOverlayView(QString(20, 's'), QString(20, 't'), std::nullopt, std::nullopt, true, "EN \u2192 FR"));
  // Equal heights are accepted, because both cards may be held at the lower limit of 80.
  EXPECT_GE(tagged, plain);
}
