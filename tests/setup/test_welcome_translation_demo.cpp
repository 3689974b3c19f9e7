#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <gtest/gtest.h>

#include "TestEnv.h"
#include "app/views/AppearanceMode.h"
#include "setup/WelcomeTranslationDemo.h"

using namespace gm;
using namespace std::chrono_literals;
using State = WelcomeTranslationDemo::DrawnState;

namespace {

// The drawing of each phase, as the design's table gives it.
const State kPhaseTable[7] = {
    //  pointer badgeX badge fill  width wordCard off passage off
    {-145, -141, 0, 0, 0, 0, 6, 0, 6},      // 0: sentence and pointer at the left only
    {112, 116, 1, 0.18, 0, 0, 6, 0, 6},     // 1: on the word, badge, tinted word
    {112, 116, 0, 0.18, 0, 1, 0, 0, 6},     // 2: word card, badge gone, tint kept
    {112, 116, 0, 0, 0, 0, 6, 0, 6},        // 3: card and tint gone, pointer stays
    {-145, -141, 0, 0, 300, 0, 6, 0, 6},    // 4: swept back, selection grown
    {-145, -141, 1, 0, 300, 0, 6, 0, 6},    // 5: badge again
    {-145, -141, 0, 0, 300, 0, 6, 1, 0},    // 6: passage card
};

// Start of each step in the cycle, in milliseconds.
const int kStepStart[8] = {0, 650, 1550, 3150, 3500, 4650, 5300, 7300};

void expectState(const State& actual, const State& expected, const std::string& where) {
  EXPECT_NEAR(actual.pointerX, expected.pointerX, 1e-6) << where;
  EXPECT_NEAR(actual.badgeX, expected.badgeX, 1e-6) << where;
  EXPECT_NEAR(actual.badgeOpacity, expected.badgeOpacity, 1e-6) << where;
  EXPECT_NEAR(actual.wordFillOpacity, expected.wordFillOpacity, 1e-6) << where;
  EXPECT_NEAR(actual.highlightWidth, expected.highlightWidth, 1e-6) << where;
  EXPECT_NEAR(actual.wordCardOpacity, expected.wordCardOpacity, 1e-6) << where;
  EXPECT_NEAR(actual.wordCardOffset, expected.wordCardOffset, 1e-6) << where;
  EXPECT_NEAR(actual.passageCardOpacity, expected.passageCardOpacity, 1e-6) << where;
  EXPECT_NEAR(actual.passageCardOffset, expected.passageCardOffset, 1e-6) << where;
}

// A demo whose loop is driven by setting its clock by hand.
struct PausedDemo {
  WelcomeTranslationDemo demo;
  PausedDemo() {
    demo.show();
    demo.loop().pause();
  }
  void at(int ms) { demo.loop().setCurrentTime(ms); }
};

}  // namespace

TEST(WelcomeTranslationDemo, EachPhaseDrawsItsRowOfTheTable) {
  for (int phase = 0; phase < 7; ++phase)
    expectState(WelcomeTranslationDemo::stateForPhase(phase), kPhaseTable[phase], "table phase " + std::to_string(phase));

  // Driven through one cycle: at the end of each step's wait the phase is set and fully drawn.
  PausedDemo d;
  for (int step = 0; step < 7; ++step) {
    d.at(kStepStart[step + 1] - 1);
    EXPECT_EQ(d.demo.phase(), step) << "step " << step + 1;
    expectState(d.demo.drawnState(), kPhaseTable[step], "loop phase " + std::to_string(step));
  }
}

TEST(WelcomeTranslationDemo, OneCycleTakesSevenPointThreeSecondsWithTheStepTimings) {
  PausedDemo d;
  EXPECT_EQ(d.demo.loop().loopCount(), -1);
  int cycle = 0;
  for (int i = 0; i < d.demo.loop().animationCount(); ++i) cycle += d.demo.loop().animationAt(i)->duration();
  EXPECT_EQ(cycle, 7300);

  for (int step = 0; step < 7; ++step) {
    d.at(kStepStart[step] + 1);
    EXPECT_EQ(d.demo.phase(), step) << "just after the start of step " << step + 1;
  }
  // Mid-way through phase 4 the pointer glides left while the highlight grows, in step.
  d.at(kStepStart[4] + 500);
  const State mid = d.demo.drawnState();
  EXPECT_GT(mid.pointerX, -145);
  EXPECT_LT(mid.pointerX, 112);
  const double pointerProgress = (112 - mid.pointerX) / (112 + 145);
  EXPECT_NEAR(mid.highlightWidth / 300, pointerProgress, 1e-6);
  EXPECT_NEAR(pointerProgress, 0.5, 0.01);  // ease-in-out is symmetric
  // The phase 3 ease-out is nearly done well before its 0.25 s end; the pointer stays put.
  d.at(kStepStart[3] + 180);
  EXPECT_LT(d.demo.drawnState().wordCardOpacity, 0.15);
  EXPECT_EQ(d.demo.drawnState().pointerX, 112);
  // The springs overshoot a little and settle on the table's value.
  d.at(kStepStart[2] + 250);
  EXPECT_GT(d.demo.drawnState().wordCardOpacity, 0.95);
  EXPECT_LE(d.demo.drawnState().wordCardOpacity, 1.05);

  // The return from 6 to 0 is instant: the next cycle starts drawn as phase 0.
  d.at(kStepStart[7] - 1);
  EXPECT_EQ(d.demo.phase(), 6);
  d.at(kStepStart[7]);
  EXPECT_EQ(d.demo.phase(), 0);
  expectState(d.demo.drawnState(), kPhaseTable[0], "start of the second cycle");
  d.at(kStepStart[7] + kStepStart[1] + 1);
  EXPECT_EQ(d.demo.phase(), 1);
}

TEST(WelcomeTranslationDemo, RunsWhileShownStopsAtOnceWhenHiddenAndRestartsAtPhaseZero) {
  WelcomeTranslationDemo demo;
  EXPECT_FALSE(demo.isRunning());
  QList<std::pair<int, qint64>> changes;
  QElapsedTimer clock;
  QObject::connect(&demo, &WelcomeTranslationDemo::phaseChanged, [&](int phase) { changes << std::pair{phase, clock.elapsed()}; });
  clock.start();
  demo.show();
  EXPECT_TRUE(demo.isRunning());
  EXPECT_EQ(demo.phase(), 0);
  ASSERT_TRUE(test::waitUntil([&] { return demo.phase() == 2; }, 5s));
  ASSERT_GE(changes.size(), 2);
  // On the real clock phase 1 comes 0.65 s after the start and phase 2 at 1.55 s.
  // A busy machine can only make a step late, never early; and a late step 1
  // does not delay step 2 (the steps keep one timeline), so the gap between
  // them may be short: only lower bounds on the times since the start hold.
  EXPECT_EQ(changes[0].first, 1);
  EXPECT_GE(changes[0].second, 650 - 30);
  EXPECT_EQ(changes[1].first, 2);
  EXPECT_GE(changes[1].second, 1550 - 30);

  demo.hide();
  EXPECT_FALSE(demo.isRunning());
  const State frozen = demo.drawnState();
  const qsizetype seen = changes.size();
  test::spinFor(1800ms);  // past the end of phase 2's wait
  EXPECT_EQ(changes.size(), seen);
  EXPECT_EQ(demo.phase(), 2);
  EXPECT_EQ(demo.drawnState(), frozen);

  demo.show();
  EXPECT_EQ(demo.phase(), 0);
  expectState(demo.drawnState(), kPhaseTable[0], "shown again");
  EXPECT_TRUE(demo.isRunning());
  EXPECT_EQ(demo.loop().currentTime(), 0);
}

TEST(WelcomeTranslationDemo, ScreenshotOfEveryPhaseLightAndDark) {
  const QDir dir(QStringLiteral(GLOSSMERE_BINARY_DIR "/screenshots"));
  QDir().mkpath(dir.path());
  for (const bool dark : {false, true}) {
    AppearanceMode::apply(dark ? AppearanceMode::dark : AppearanceMode::light);
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    PausedDemo d;
    d.demo.setParent(&sheet);
    d.demo.setFixedWidth(390);
    d.demo.move(20, 20);
    sheet.resize(430, d.demo.sizeHint().height() + 40);
    sheet.show();
    d.demo.loop().pause();
    EXPECT_EQ(d.demo.sizeHint(), QSize(388, 224));
    for (int step = 0; step < 7; ++step) {
      d.at(kStepStart[step + 1] - 1);
      const QImage shot = sheet.grab().toImage();
      const QString file = dir.filePath(QStringLiteral("welcome-demo-phase-%1-%2.png").arg(step).arg(dark ? "dark" : "light"));
      EXPECT_TRUE(shot.save(file)) << file.toStdString();
    }
  }
  AppearanceMode::apply(AppearanceMode::system);
}
