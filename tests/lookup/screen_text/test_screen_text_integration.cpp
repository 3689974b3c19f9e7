/*
 * Runs the screen-text path on real pixels: TextWindow starts a separate program that draws one
 * line, captureAt() takes the strip around a point, and recognize() turns the image into a word
 * and its line. Both helpers make a blocking call out of a callback by waiting for the completion,
 * and fail the test if it runs before the call returns. Window geometry is in Qt coordinates,
 * while captureAt() takes program-space points, so callers convert with screen::fromQt(). The last
 * test covers word correction alone and opens no window.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QLabel>
#include <QProcess>
#include <QWidget>
#include <chrono>
#include <memory>

#include "TestEnv.h"
#include "lookup/ScreenTextRecognizer.h"
#include "platform/capture/ScreenCapture.h"
#include "platform/screen/ScreenGeometry.h"

namespace gm {
namespace {

using namespace std::chrono_literals;
namespace STR = ScreenTextRecognizer;

// A window of another process showing one line of text (our own windows are
// blanked out of every capture).
class TextWindow {
 public:
  TextWindow(QRect geometry, int pixels, const QString& text, bool dark = false)
      : geometry_(geometry), pixels_(pixels), text_(text) {
    QStringList args = {QString::number(geometry.x()), QString::number(geometry.y()),
                        QString::number(geometry.width()), QString::number(geometry.height()),
                        QString::number(pixels), text};
    if (dark) args << "dark";
    process_.start(GLOSSMERE_TEXT_WINDOW, args);
    // Starting is not enough: the child prints "ready" some time after showing its window, and a
    // capture before that could miss it. canReadLine() keeps a half-received line from being
    // consumed. On a timeout ready_ is false, which the tests assert on.
    ready_ = process_.waitForStarted(5000) && test::waitUntil([&] {
      return process_.canReadLine() && process_.readLine().trimmed() == "ready";
    }, 10s);
  }
  ~TextWindow() {
    // The child runs until it is killed. Waiting for its end keeps its stay-on-top window from
    // covering the next one, which may open at the same place.
    process_.kill();
    process_.waitForFinished(3000);
  }
  bool ready() const { return ready_; }

  // Program-space position of the centre of `word` (its first occurrence).
  QPointF centreOf(const QString& word) const {
    return screen::fromQt(QPointF(boundsOf(word).center().x(), geometry_.center().y() + 0.5));
  }
  // Where `word` is drawn, in Qt coordinates.
  QRectF boundsOf(const QString& word) const {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels_);
    const QFontMetricsF m(font);
    // Integer QRect::center() drops the half: columns 300 to 1199 give 749, while their midpoint
    // is 749.5. The centred line starts half its full width to the left of that.
    const double left = geometry_.center().x() + 0.5 - m.horizontalAdvance(text_) / 2;
    const int at = static_cast<int>(text_.indexOf(word));
    const double x = left + m.horizontalAdvance(text_.left(at));
    return {x, geometry_.center().y() + 0.5 - m.height() / 2, m.horizontalAdvance(word), m.height()};
  }

 private:
  QProcess process_;
  QRect geometry_;
  int pixels_;
  QString text_;
  bool ready_ = false;
};

std::optional<QImage> captureAt(QPointF p) {
  // The outer optional says that the completion has run, the inner one whether it brought an
  // image, so "no image" does not look like "no answer yet".
  std::optional<std::optional<QImage>> got;
  bool returned = false;
  STR::captureImageAroundCursor(p.x(), p.y(), [&](std::optional<QImage> image) {
    EXPECT_TRUE(returned) << "completion ran inside the call";
    got = std::move(image);
  });
  returned = true;
  EXPECT_TRUE(test::waitUntil([&] { return got.has_value(); }));
  // A timeout also ends up as no image here; the expectation above is what reports it.
  return got.value_or(std::nullopt);
}

// Forces both alpha values to opaque before comparing, so only red, green and blue decide,
// whatever the image format keeps in alpha.
int countPixels(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) | 0xff000000u) == (colour | 0xff000000u);
  return n;
}

TEST(ScreenTextCaptureIntegration, CapturesTheStripAroundThePointer) {
  // Dark window, no text: the strip lies wholly inside it.
  TextWindow window(QRect(200, 300, 800, 200), 14, " ", true);
  ASSERT_TRUE(window.ready());
  const QPointF centre = screen::fromQt(QPointF(600, 400));
  const std::optional<QImage> image = captureAt(centre);
  ASSERT_TRUE(image.has_value());
  // The strip measures 600 by 72 units, so equal pixel counts need a screen at scale 1.
  EXPECT_EQ(image->size(), QSize(600, 72));
  // Around (600, 400) the strip covers about 300 to 900 across and 364 to 436 down, inside the
  // window's 200 to 1000 and 300 to 500 even after snapping, so each pixel must be background.
  EXPECT_EQ(countPixels(*image, qRgb(30, 30, 30)), 600 * 72);
}

TEST(ScreenTextCaptureIntegration, OwnWindowsAreBlankedOut) {
  TextWindow window(QRect(200, 300, 800, 200), 14, " ", true);
  ASSERT_TRUE(window.ready());
  QWidget own;
  own.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
  own.setAutoFillBackground(true);
  QPalette p = own.palette();
  p.setColor(QPalette::Window, Qt::red);
  own.setPalette(p);
  own.setGeometry(550, 380, 100, 40);
  own.show();
  own.raise();
  // The window is really on the screen: the plain capture sees it.
  ASSERT_TRUE(test::waitUntil([&] {
    // This capture takes the window's own Qt rectangle, with no conversion to program space.
    const std::optional<CapturedRegion> raw = sharedScreenCapture().captureRegion(QRect(550, 380, 100, 40));
    return raw && countPixels(raw->image, qRgb(255, 0, 0)) == 100 * 40;
  }));
  const std::optional<QImage> image = captureAt(screen::fromQt(QPointF(600, 400)));
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(countPixels(*image, qRgb(255, 0, 0)), 0);
  // The full count includes the 100 by 40 pixels under the red window: the capture has to show the
  // dark window there, not a hole or a fill of another colour.
  EXPECT_EQ(countPixels(*image, qRgb(30, 30, 30)), 600 * 72);
}

TEST(ScreenTextCaptureIntegration, StripPartlyOffScreenKeepsItsSize) {
  // Program-space y grows upward, so (4, 4) is by the bottom-left corner of the primary screen.
  // The 4 snaps to 8, which puts the strip's left edge at 8 - 300 = -292, and its lower part falls
  // below the screen.
  const std::optional<QImage> image = captureAt(QPointF(4, 4));
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->size(), QSize(600, 72));
}

STR::Answer recognize(std::optional<QImage> image, const QString& language) {
  std::optional<STR::Answer> got;
  bool returned = false;
  STR::recognizeNearestWord(std::move(image), language, [&](std::optional<QString> word, std::optional<QString> line) {
    EXPECT_TRUE(returned) << "completion ran inside the call";
    got = STR::Answer{std::move(word), std::move(line)};
  });
  returned = true;
  EXPECT_TRUE(test::waitUntil([&] { return got.has_value(); }, 20s));
  // An empty Answer is also a valid result, so a timeout shows only through the expectation above.
  return got.value_or(STR::Answer{});
}

TEST(ScreenTextRecognitionIntegration, ReadsTheWordUnderThePointer) {
  struct Case {
    QString language, text, word;
    bool dark;
  } cases[] = {
      {"fr", "Please open the settings window now", "settings", false},
      {"fr", "Le petit château blanc", "château", false},
      {"ru", "Большой красный дом стоит", "красный", true},
      {"de", "Die Änderungen wurden gespeichert", "Änderungen", false},
  };
  for (const Case& c : cases) {
    TextWindow window(QRect(300, 200, 900, 160), 15, c.text, c.dark);
    ASSERT_TRUE(window.ready());
    const QPointF at = window.centreOf(c.word);
    const STR::Answer answer = recognize(captureAt(at), c.language);
    // The whole line is expected back, not just the word, so each text must fit in the 600-wide
    // strip centred on its word.
    EXPECT_EQ(answer, (STR::Answer{c.word, c.text})) << c.text.toStdString() << " -> "
                                                     << answer.word.value_or("(none)").toStdString();
  }
}

TEST(ScreenTextRecognitionIntegration, OwnPanelIsNotReadBack) {
  // Our own card covers the word at the pointer; the recognised word must come
  // from the other window's text around it, never from the card.
  TextWindow window(QRect(300, 200, 900, 160), 15, "alpha bravo charlie delta echo");
  ASSERT_TRUE(window.ready());
  QWidget card;
  card.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
  QLabel* label = new QLabel(QStringLiteral("No accessible text label here"), &card);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(15);
  label->setFont(font);
  const QPointF charlie = window.centreOf("charlie");
  // Two extra pixels at the sides and twenty above and below hide the word completely, and
  // toAlignedRect() rounds outward so that no sliver stays visible. The neighbouring words remain
  // readable.
  const QRect covered = window.boundsOf("charlie").adjusted(-2, -20, 2, 20).toAlignedRect();
  card.setGeometry(covered);
  label->setGeometry(QRect(QPoint(), covered.size()));
  card.show();
  card.raise();
  // Lets the card reach the screen first; otherwise the capture could still read "charlie" and
  // fail below.
  test::spinFor(300ms);
  const STR::Answer answer = recognize(captureAt(charlie), "fr");
  ASSERT_TRUE(answer.word.has_value());
  // Which neighbour is nearest depends on the boxes the recogniser reports, so any of the four
  // will do.
  EXPECT_TRUE(QStringList({"alpha", "bravo", "delta", "echo"}).contains(*answer.word)) << answer.word->toStdString();
  EXPECT_FALSE(answer.line.value_or("").contains("accessible"));
}

TEST(ScreenTextRecognitionIntegration, NoImageAnswersNothingLater) {
  EXPECT_EQ(recognize(std::nullopt, "fr"), STR::Answer{});
}

TEST(ScreenTextRecognitionIntegration, RealCorrectionOfMisreadEnglish) {
  struct Case {
    QString word, language, expected;
  } cases[] = {
      {"windovv", "fr", "window"},
      {"brovvn", "de", "brown"},
      {"recieve", "fr", "receive"},
      {"rnodern", "fr", "rnodern"},   // as likely French as English: left alone
      {"maison", "fr", "maison"},     // French, so never corrected
      {"красньій", "ru", "красньій"},  // not English
  };
  // No recognizer or spell checker is passed in, so these results rest on the ones correctWord()
  // obtains itself.
  for (const Case& c : cases) EXPECT_EQ(STR::correctWord(c.word, c.language), c.expected) << c.word.toStdString();
}

}  // namespace
}  // namespace gm
