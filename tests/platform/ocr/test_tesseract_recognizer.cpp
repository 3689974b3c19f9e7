/*
 * Draws short texts into white strips and checks what the recogniser reads back from them: the
 * strings, the word boxes and, on failure, the log. Most tests go through the one shared
 * recogniser, so state it has built up carries from test to test within a process. That makes the
 * order matter: the first test needs a process in which nothing has loaded Tesseract yet. Image
 * positions are fractions from 0 to 1 with the origin at the bottom left, so a larger y is higher
 * up.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFont>
#include <QPainter>
#include <QtConcurrent>

#include "TestEnv.h"
#include "platform/ocr/TextRecognizer.h"

namespace gm {
namespace {

// A 600 x 72 strip with lines of text, as a capture at one pixel per point.
QImage strip(const QStringList& lines, int pixels = 15, double scale = 1.0) {
  QImage image(QSize(600, 72) * scale, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(qRound(pixels * scale));
  p.setFont(font);
  p.setPen(Qt::black);
  // An empty list joins to an empty string, so strip({}) is a blank white image.
  p.drawText(image.rect(), Qt::AlignCenter, lines.join('\n'));
  p.end();
  // Set only after painting. QPainter scales by the ratio of the image it draws on, so at scale 2
  // the font, already enlarged from 15 to 30 pixels, would come out at 60.
  image.setDevicePixelRatio(scale);
  return image;
}

QStringList strings(const QList<TextObservation>& o) {
  QStringList out;
  for (const TextObservation& t : o) out.append(t.string);
  return out;
}

// The libraries mapped into this process whose file names contain `part`.
QStringList mapped(const QString& part) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  // A list with an entry, not an empty one, so that the checks for nothing mapped fail instead of
  // passing unseen.
  if (!maps.open(QIODevice::ReadOnly)) return {QStringLiteral("/proc/self/maps unreadable")};
  QStringList out;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const QString file = QString::fromUtf8(line.mid(line.indexOf('/')));
    // A library is mapped in several segments, each with its own line, so repeats are dropped and
    // the size counts distinct files. Only the last path section is compared: a folder whose name
    // contains `part` does not match.
    if (line.contains('/') && file.section('/', -1).contains(part) && !out.contains(file)) out.append(file);
  }
  return out;
}

// First in the file, so that it also holds when the whole executable runs in one process.
TEST(TesseractRecognizer, TesseractIsMappedOnlyOnceTextIsRecognised) {
  EXPECT_EQ(mapped("libtesseract"), QStringList{});
  EXPECT_EQ(mapped("liblept"), QStringList{});
  // Languages Tesseract has no model for need no Tesseract either.
  EXPECT_TRUE(sharedTextRecognizer().recognize(strip({"Hello"}), {"xx-YY"}).isEmpty());
  EXPECT_EQ(mapped("libtesseract"), QStringList{});
  EXPECT_EQ(strings(sharedTextRecognizer().recognize(strip({"Open the window"}), {"en-US"})),
            QStringList{"Open the window"});
  EXPECT_EQ(mapped("libtesseract").size(), 1);
  EXPECT_EQ(mapped("liblept").size(), 1);
}

TEST(TesseractRecognizer, AnUnusableLibraryReadsNothingAndSaysSoOnce) {
  const QImage image = strip({"Open the window"});
  const struct {
    QString file;
    QString why;
  } cases[] = {
      {QStringLiteral("libglossmere-no-such-tesseract.so.5"), QStringLiteral("Could not open")},
      // A library that opens but is not Tesseract.
      {QStringLiteral("libz.so.1"), QStringLiteral("has no symbol TessBaseAPICreate")},
  };
  for (const auto& c : cases) {
    // A new capture for each case, so the count below covers this library alone.
    test::LogCapture log;
    {
      // The inner scope destroys the recogniser before the log is counted, so a second line
      // written on destruction would be noticed too.
      const std::unique_ptr<TextRecognizer> r = tesseractTextRecognizer(c.file);
      EXPECT_TRUE(r->recognize(image, {"en-US"}).isEmpty()) << c.file.toStdString();
      EXPECT_TRUE(r->recognizeLineNear(image, {"en-US"}, QPointF(0.5, 0.5)).isEmpty()) << c.file.toStdString();
      r->prepare({"en-US", "fr-FR"});
      EXPECT_TRUE(r->recognize(image, {"en-US", "fr-FR"}).isEmpty()) << c.file.toStdString();
    }
    // Four reads and a prepare, over two language sets, must share a single line. The assertion
    // also guards the indexing below.
    ASSERT_EQ(log.logLines().size(), 1) << log.logLines().join('\n').toStdString();
    EXPECT_TRUE(log.logLines()[0].contains(c.file)) << log.logLines()[0].toStdString();
    EXPECT_TRUE(log.logLines()[0].contains(c.why)) << log.logLines()[0].toStdString();
  }
  // The shared recogniser is unaffected.
  EXPECT_EQ(strings(sharedTextRecognizer().recognize(image, {"en-US"})), QStringList{"Open the window"});
}

TEST(TesseractRecognizer, OnlyTheLineNearestThePointIsRead) {
  const QImage image = strip({"Open the window", "Close every door"});
  const QList<TextObservation> all = sharedTextRecognizer().recognize(image, {"en-US"});
  ASSERT_EQ(all.size(), 2);
  const struct {
    QPointF point;
    int line;
  } cases[] = {{QPointF(0.5, 0.7), 0}, {QPointF(0.5, 0.3), 1}, {QPointF(0.05, 0.95), 0}};
  for (const auto& c : cases) {
    const QList<TextObservation> one = sharedTextRecognizer().recognizeLineNear(image, {"en-US"}, c.point);
    // Stops before one[0] is used. The 0.07 allowed below is about 5 of the 72 rows, so a box
    // measured within a cropped line, centred near 0.5, would fail.
    ASSERT_EQ(strings(one), QStringList{all[c.line].string}) << c.point.x() << "," << c.point.y();
    // Boxes stay in the whole image's coordinates (a line is a quarter of its height).
    for (int i = 0; i < one[0].pieces.size(); ++i)
      EXPECT_NEAR(one[0].pieces[i].box.center().y(), all[c.line].pieces[i].box.center().y(), 0.07);
  }
  EXPECT_TRUE(sharedTextRecognizer().recognizeLineNear(strip({}), {"en-US"}, QPointF(0.5, 0.5)).isEmpty());
}

TEST(TesseractRecognizer, LinesWithWordBoxesInNormalisedCoordinates) {
  const QList<TextObservation> o =
      sharedTextRecognizer().recognize(strip({"Open the window", "Close every door"}), {"en-US"});
  ASSERT_EQ(strings(o), (QStringList{"Open the window", "Close every door"}));
  // Bottom-left origin: the first line lies above the second.
  EXPECT_GT(o[0].boundingBox.center().y(), 0.5);
  EXPECT_LT(o[1].boundingBox.center().y(), 0.5);
  for (const TextObservation& line : o) {
    ASSERT_EQ(line.pieces.size(), 3);
    // Below any normalised x, so the first word passes; after that each word must start further
    // right than the last.
    double lastX = -1;
    for (const TextObservation::Piece& p : line.pieces) {
      EXPECT_TRUE(QRectF(0, 0, 1, 1).contains(p.box)) << line.string.toStdString();
      EXPECT_GT(p.box.x(), lastX);
      lastX = p.box.x();
      // Each piece is its word in the line string.
      EXPECT_FALSE(line.string.mid(p.start, p.length).contains(' '));
    }
    // A range covering just the middle word gives that word's box, not one widened to its
    // neighbours.
    EXPECT_EQ(line.boxForRange(line.pieces[1].start, line.pieces[1].length), line.pieces[1].box);
  }
}

TEST(TesseractRecognizer, LanguageSetsAndScales) {
  struct Case {
    QStringList languages;
    QString text;
    double scale;
  } cases[] = {
      {{"en-US", "fr-FR"}, "Le château était âgé", 1.0},
      {{"en-US", "ru-RU"}, "Большой красный дом", 2.0},
      {{"en-US", "de-DE"}, "Größere Änderungen", 1.0},
      {{"en-US", "es-ES"}, "La niña pequeña", 2.0},
  };
  // The whole string must match, accents included, with English listed first though the text is in
  // the second language.
  for (const Case& c : cases) {
    EXPECT_EQ(strings(sharedTextRecognizer().recognize(strip({c.text}, 15, c.scale), c.languages)),
              QStringList{c.text});
  }
}

TEST(TesseractRecognizer, ChineseIsJoinedWithoutSpaces) {
  const QList<TextObservation> o = sharedTextRecognizer().recognize(strip({"我今天去银行"}, 18), {"en-US", "zh-Hans"});
  ASSERT_EQ(o.size(), 1);
  EXPECT_FALSE(o[0].string.contains(' ')) << o[0].string.toStdString();
  // Six characters are drawn, so one may be lost; which ones were read is not compared.
  EXPECT_GE(o[0].string.size(), 5);
}

TEST(TesseractRecognizer, NothingForUnknownLanguagesOrBlankImages) {
  EXPECT_TRUE(sharedTextRecognizer().recognize(strip({"Hello"}), {"xx-YY"}).isEmpty());
  EXPECT_TRUE(sharedTextRecognizer().recognize(strip({}), {"en-US"}).isEmpty());
  EXPECT_TRUE(sharedTextRecognizer().recognize(QImage(), {"en-US"}).isEmpty());
}

TEST(TesseractRecognizer, LightTextOnDarkBackground) {
  QImage image = strip({"Download complete"});
  image.invertPixels();
  EXPECT_EQ(strings(sharedTextRecognizer().recognize(image, {"en-US"})), QStringList{"Download complete"});
}

TEST(TesseractRecognizer, ConcurrentCallsAgree) {
  sharedTextRecognizer().prepare({"en-US", "it-IT"});
  const QImage image = strip({"La casa bianca"});
  QList<QFuture<QStringList>> runs;
  for (int i = 0; i < 4; ++i) {
    runs.append(QtConcurrent::run([image] {
      return strings(sharedTextRecognizer().recognize(image, {"en-US", "it-IT"}));
    }));
  }
  // result() blocks until its run has finished, so no run outlives the test.
  for (auto& r : runs) EXPECT_EQ(r.result(), QStringList{"La casa bianca"});
}

}  // namespace
}  // namespace gm
