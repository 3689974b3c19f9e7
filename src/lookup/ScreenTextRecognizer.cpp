/*
 * Holds the calculations behind reading a word from the screen: where to capture, which recognised
 * piece to take and whether to repair its spelling. captureGeometry turns a pointer position into
 * a strip and a pixel rectangle; nearestWord takes the text observed in such a strip, chooses one
 * piece and passes it through correctWord. That asks the language recogniser first and the spell
 * checker only for probable English. The recogniser is passed in and changed by each call, so
 * callers must not share it between threads without a lock.
 */
#include "lookup/ScreenTextRecognizer.h"

#include <QHash>
#include <cfloat>
#include <cmath>

#include "lookup/DirectionDetection.h"
#include "platform/core/Text.h"
#include "platform/language/LanguageRecognizer.h"
#include "platform/language/SpellChecker.h"

namespace gm::ScreenTextRecognizer {
namespace {

constexpr double kStripWidth = 600;
constexpr double kStripHeight = 72;
constexpr double kGrid = 8;
constexpr double kDefaultScale = 2.0;
constexpr double kEnglishThreshold = 0.6;
constexpr int kMaxCorrectionDistance = 2;

// Rounds halves away from zero.
double snap(double v) { return kGrid * std::round(v / kGrid); }

// Screen frames are kept bottom-left; the display choice compares top-left frames.
QRectF topLeftFrame(const ScreenInfo& s, double primaryHeight) {
  return {s.frame.x(), primaryHeight - (s.frame.y() + s.frame.height()), s.frame.width(), s.frame.height()};
}

QStringList splitAtWhitespace(const QString& text) {
  QStringList out;
  int start = -1;
  // Runs one step past the last character and counts that position as a space, so a final word
  // with no whitespace after it is still added.
  for (int i = 0; i <= text.size(); ++i) {
    const bool space = i == text.size() || text.at(i).isSpace();
    if (space && start >= 0) {
      out.append(text.mid(start, i - start));
      start = -1;
    } else if (!space && start < 0) {
      start = i;
    }
  }
  return out;
}

QString trimmedOf(const QString& text, bool (*strip)(QChar)) {
  int b = 0, e = text.size();
  while (b < e && strip(text.at(b))) ++b;
  while (e > b && strip(text.at(e - 1))) --e;
  return text.mid(b, e - b);
}

bool isSpaceChar(QChar c) { return c.isSpace(); }
bool isPunctChar(QChar c) { return c.isPunct(); }

// The spell checker's correction of a misspelt English word, or none when the
// word is spelt right. Typical recognition confusions are tried before
// Hunspell's suggestions, whose first guess is often far off for them.
std::optional<QString> spellingCorrection(const QString& word, SpellChecker& spelling) {
  const QString lang = QStringLiteral("en");
  if (word.isEmpty() || spelling.isCorrect(word, lang)) return std::nullopt;
  static const std::pair<const char*, const char*> swaps[] = {
      {"rn", "m"}, {"m", "rn"}, {"vv", "w"}, {"w", "vv"}, {"1", "l"}, {"l", "1"},
      {"0", "o"},  {"cl", "d"}, {"li", "h"}, {"I", "l"}, {"l", "I"}};
  for (const auto& [from, to] : swaps) {
    const QString f = QString::fromLatin1(from);
    // Replaces one occurrence at a time and returns the first candidate spelt right, so the order
    // of the table matters: "rnodern" becomes "modern" at position 0 before its second "rn" is
    // tried.
    for (int at = word.indexOf(f); at >= 0; at = word.indexOf(f, at + 1)) {
      QString candidate = word;
      candidate.replace(at, f.size(), QString::fromLatin1(to));
      if (spelling.isCorrect(candidate, lang)) return candidate;
    }
  }
  const QStringList suggestions = spelling.suggestions(word, lang);
  if (suggestions.isEmpty()) return std::nullopt;
  return suggestions.first();
}

}  // namespace

CaptureGeometry captureGeometry(double x, double y, const QList<ScreenInfo>& screens,
                                const std::optional<ScreenInfo>& mainScreen) {
  CaptureGeometry g;
  const double h = screens.isEmpty() ? 0.0 : screens.first().frame.height();
  // Snapping keeps the strip still while the pointer moves within a grid cell. With h = 1080, the
  // point (1003, 500) snaps to (1000, 504), and the strip covers x 700 to 1300 and y 540 to 612.
  const double sx = snap(x);
  const double sy = snap(y);
  g.strip = QRectF(sx - kStripWidth / 2, (h - sy) - kStripHeight / 2, kStripWidth, kStripHeight);

  for (const ScreenInfo& s : screens) {
    if (topLeftFrame(s, h).intersects(g.strip)) {
      g.display = s;
      break;
    }
  }
  // A strip that touches no screen still gets the first one, so display stays empty only when the
  // list of screens is empty.
  if (!g.display && !screens.isEmpty()) g.display = screens.first();

  // The scale compares the frames with the strip's numbers as they are.
  std::optional<double> scale;
  for (const ScreenInfo& s : screens) {
    if (s.frame.intersects(g.strip)) {
      scale = s.backingScale;
      break;
    }
  }
  if (!scale && mainScreen) scale = mainScreen->backingScale;
  // Chosen separately from the display's own scale used for rootRect, so pixelSize and rootRect
  // can differ in size; captureNow rescales the image when they do.
  g.scale = scale.value_or(kDefaultScale);
  g.pixelSize = QSize(static_cast<int>(g.scale * kStripWidth), static_cast<int>(g.scale * kStripHeight));

  if (g.display) {
    // Root-window pixels: each screen keeps its native origin and scales the offset within it.
    const QPointF origin = topLeftFrame(*g.display, h).topLeft();
    const double ds = g.display->backingScale;
    // Only the offset within the display is scaled: with its origin at x = 1920 and scale 2, a
    // strip starting at 2000 begins at pixel 2080.
    const QPointF tl = origin + (g.strip.topLeft() - origin) * ds;
    // Floor, unlike a plain cast, also rounds towards the top left for negative coordinates: -0.5
    // becomes -1, not 0.
    g.rootRect = QRect(QPoint(static_cast<int>(std::floor(tl.x())), static_cast<int>(std::floor(tl.y()))),
                       QSize(static_cast<int>(kStripWidth * ds), static_cast<int>(kStripHeight * ds)));
  }
  return g;
}

Answer nearestWord(const QList<TextObservation>& observations, const QString& targetLanguage,
                   LanguageRecognizer& recognizer, SpellChecker& spelling) {
  double bestDistance = DBL_MAX;
  std::optional<QString> bestWord, bestLine;
  for (const TextObservation& obs : observations) {
    const QString& line = obs.string;
    const QStringList pieces = splitAtWhitespace(line);
    if (pieces.isEmpty()) continue;
    int searchStart = 0;
    for (const QString& w : pieces) {
      // Searching from the end of the previous piece gives repeated words their own boxes: the
      // second "the" in "the cat the" is found at 8, not at 0.
      const int at = line.indexOf(w, searchStart, Qt::CaseSensitive);
      if (at < 0) continue;
      std::optional<QRectF> box = obs.boxForRange(at, static_cast<int>(w.size()));
      // Without a box of their own, pieces are measured by the whole line's box; they then tie,
      // and the first of them wins.
      if (!box || box->isNull()) box = obs.boundingBox;
      const QPointF c = box->center();
      // Distances are in fractions of the strip, so height weighs more than width: 0.1 is 60
      // points across but only 7.2 points down.
      const double d = std::hypot(c.x() - 0.5, c.y() - 0.5);
      searchStart = at + static_cast<int>(w.size());
      if (d < bestDistance) {  // NaN never wins; ties keep the earlier word
        bestDistance = d;
        bestWord = w;
        const QString trimmed = trimmedOf(line, isSpaceChar);
        bestLine = trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
      }
    }
  }
  if (!bestWord) return {};
  const QString word = trimmedOf(trimmedOf(*bestWord, isSpaceChar), isPunctChar);
  const QString corrected = correctWord(word, targetLanguage, recognizer, spelling);
  // A nearest piece made only of punctuation is empty after trimming and ends the search with no
  // answer; the next nearest piece is not tried.
  if (corrected.isEmpty()) return {};
  return {corrected, bestLine};
}

QString correctWord(const QString& word, const QString& targetLanguage, LanguageRecognizer& recognizer,
                    SpellChecker& spelling) {
  const QString english = QStringLiteral("en");
  // The recogniser may be reused from word to word, so it is reset before the new constraints and
  // text are given.
  recognizer.reset();
  recognizer.setLanguageConstraints({english, targetLanguage});
  recognizer.processString(word);
  const QMap<QString, double> hypotheses = recognizer.languageHypotheses(2);
  const double e = hypotheses.value(english, 0.0);
  const std::optional<double> t =
      hypotheses.contains(targetLanguage) ? std::optional(hypotheses.value(targetLanguage)) : std::nullopt;
  // English must reach 0.6 and strictly beat the target language; a target without a hypothesis
  // counts as beaten. When the target is itself "en" the two scores are equal, so the word comes
  // back unchanged.
  if (!(e >= kEnglishThreshold && (!t || *t < e))) return word;

  const std::optional<QString> correction = spellingCorrection(word, spelling);
  if (correction && !correction->isEmpty() && !caseInsensitiveEquals(*correction, word)) {
    // Lower-casing keeps case changes out of the distance. "rnodern" to "modern" costs 2 and is
    // accepted; a suggestion 3 or more edits away is dropped in favour of the word as read.
    if (editDistance(word.toLower(), correction->toLower()) > kMaxCorrectionDistance) return word;
    return *correction;
  }
  return word;
}

int editDistance(const QString& a, const QString& b) { return characterEditDistance(a, b); }

QString visionLanguageCode(const QString& code) {
  static const QHash<QString, QString> table = {
      {"de", "de-DE"}, {"es", "es-ES"}, {"fr", "fr-FR"}, {"it", "it-IT"},   {"pt", "pt-BR"},
      {"ru", "ru-RU"}, {"zh-Hans", "zh-Hans"}, {"ja", "ja-JP"}, {"ko", "ko-KR"}};
  // A code missing from the table is passed on unchanged.
  return table.value(code, code);
}

QStringList recognitionLanguages(const QString& targetLanguage) {
  const QString english = QStringLiteral("en-US");
  // East Asian lookups always go English → learning language, so only English is read.
  if (cjkLanguageCodes(targetLanguage)) return {english};
  return {english, visionLanguageCode(targetLanguage)};
}

}  // namespace gm::ScreenTextRecognizer
