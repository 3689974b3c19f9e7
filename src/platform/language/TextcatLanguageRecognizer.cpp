/*
 * Guesses the language of a text in stages. The script decides first: kana, Hangul, Han or
 * Cyrillic can settle a language outright, while mainly Latin text goes on to the candidates
 * written in Latin letters. These are weighed by n-gram distance and, for one or two words, by
 * spelling, word-list and headword evidence; a softmax turns the sums into probabilities. A
 * recognizer object gathers text and constraints and keeps its computed result until either
 * changes, while the n-gram models are shared by the process behind a mutex.
 */
#include "platform/language/TextcatLanguageRecognizer.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/core/Log.h"
#include "platform/language/LanguageRecognizer.h"
#include "platform/language/SpellChecker.h"
#include "platform/language/WordLists.h"

extern "C" {
#include <libexttextcat/textcat.h>
}

namespace gm {
namespace {

// The closing slash matters: model file names are appended to this string directly.
const char* kModelFolder = "/usr/share/libexttextcat/";

// Only these languages reach the n-gram stage, so only they need a model; the other known ones are
// settled by script.
const QStringList& latinLanguages() {
  static const QStringList codes{"en", "fr", "de", "it", "pt", "es"};
  return codes;
}

// One single-language classifier per language: restricted to one model,
// libexttextcat always reports that model's distance (a shared handle drops
// every candidate further than 1.03× the best).
class NgramModels {
 public:
  static NgramModels& shared() {
    static NgramModels models;
    return models;
  }

  ~NgramModels() {
    // Models that failed to load are kept as null handles and have nothing to release.
    for (auto& [code, handle] : handles_)
      if (handle) textcat_Done(handle);
  }

  // Negative when the model is missing or the text has nothing to measure.
  double distance(const QString& code, const QByteArray& utf8) {
    // Held through the classification as well as the lookup, so no two threads use one handle at
    // the same time.
    std::lock_guard lock(mutex_);
    void* h = handle(code);
    if (!h || utf8.isEmpty()) return -1.0;
    candidate_t* out = textcat_GetClassifyFullOutput(h);
    const int n = textcat_ClassifyFull(h, utf8.constData(), static_cast<size_t>(utf8.size()), out);
    // The score has to be copied out here, because the next call gives the buffer back to the
    // handle. A count below 1 means no candidate came out.
    const double d = n >= 1 ? out[0].score : -1.0;
    textcat_ReleaseClassifyFullOutput(h, out);
    return d;
  }

  void preload(const QString& code) {
    std::lock_guard lock(mutex_);
    handle(code);
  }

 private:
  // The caller must hold mutex_. A failed load is cached as null too, so a missing model is looked
  // for and logged once, not on every recognition.
  void* handle(const QString& code) {
    auto it = handles_.find(code);
    if (it != handles_.end()) return it->second;
    void* h = nullptr;
    const QString model = QString::fromLatin1(kModelFolder) + code + ".lm";
    QTemporaryFile conf;
    if (QFile::exists(model) && conf.open()) {
      // One line naming the model file and the language it stands for: "fr.lm fr" for French.
      conf.write((code + ".lm " + code + "\n").toUtf8());
      // The library opens the file by its name, so the buffered line must have reached it first.
      // The temporary file disappears when this function returns.
      conf.flush();
      h = special_textcat_Init(QFile::encodeName(conf.fileName()).constData(), kModelFolder);
      // Lowers the library's minimum text length, so that even a single short word gets a
      // distance.
      if (h) textcat_SetProperty(h, TCPROP_MINIMUM_DOCUMENT_SIZE, 1);
    }
    if (!h) logLine(QStringLiteral("[TextcatLanguageRecognizer] Language model for %1 is unavailable (%2)").arg(code, model));
    handles_.emplace(code, h);
    return h;
  }

  std::mutex mutex_;
  std::map<QString, void*> handles_;
};

enum class Script { Other, Latin, Cyrillic, Han, Kana, Hangul };

Script scriptOf(char32_t c) {
  switch (QChar::script(c)) {
    // Latin characters that are not letters, such as the Roman numeral sign Ⅳ, must not count as
    // Latin text.
    case QChar::Script_Latin: return QChar::isLetter(c) ? Script::Latin : Script::Other;
    case QChar::Script_Cyrillic: return Script::Cyrillic;
    case QChar::Script_Han: return Script::Han;
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana: return Script::Kana;
    case QChar::Script_Hangul: return Script::Hangul;
    default: break;
  }
  // The prolonged sound mark is Common, yet only Japanese writes it.
  if (c == 0x30FC) return Script::Kana;
  // Digits, spaces, punctuation and the scripts not named above end here and weigh nothing in the
  // verdict.
  return Script::Other;
}

// Words of a short text, or empty when it has more than two.
QStringList shortTextWords(const QString& text) {
  // Apostrophes and hyphens inside a word stay ("aujourd'hui"); punctuation
  // around it goes.
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  // Without Unicode properties \w would match ASCII only, and "été" would be trimmed to "t".
  static const QRegularExpression edges(QStringLiteral("^[^\\w]+|[^\\w]+$"),
                                        QRegularExpression::UseUnicodePropertiesOption);
  QStringList words;
  for (QString piece : text.split(spaces, Qt::SkipEmptyParts)) {
    piece.remove(edges);
    // A piece of pure punctuation is not a word: "ice – cream" still counts as two.
    if (!piece.isEmpty()) words.append(piece);
  }
  return words.size() <= 2 ? words : QStringList();
}

// Every word has to pass. An empty list gives false, so a text of more than two words never counts
// as spelled.
bool dictionaryAccepts(SpellChecker& spelling, const QStringList& words, const QString& code) {
  if (words.isEmpty() || !spelling.hasDictionary(code)) return false;
  for (const QString& w : words) {
    if (spelling.isCorrect(w, code)) continue;
    // A lower-cased German noun ("haus") is still German. Elsewhere the capitalised
    // form is mostly a proper name: French Hunspell taking "street" as "Street"
    // says nothing about French.
    if (capitalisesNouns(code) && w == w.toLower() && spelling.isCorrect(w.left(1).toUpper() + w.mid(1), code))
      continue;
    return false;
  }
  return true;
}

// Commonness and headword evidence of a text of one or two words.
void addWordEvidence(QList<LanguageEvidence>& evidence, const QStringList& words) {
  WordLists& lists = sharedWordLists();
  // Needs at least one word. With two words each carries 0.5, so a full match adds up to 1.
  const double share = 1.0 / words.size();
  LanguageEvidence* english = nullptr;
  int others = 0;
  for (LanguageEvidence& e : evidence) {
    if (e.code == u"en") english = &e;
    else ++others;
    for (const QString& w : words) {
      if (e.code == u"en") {
        if (lists.englishSize(w) > 0) e.common += share;
      } else if (lists.listed(w, e.code)) {
        e.listed += share;
      }
    }
  }
  const QString en = QStringLiteral("en");
  for (LanguageEvidence& e : evidence) {
    if (&e == english) continue;
    // +1: a headword of X → English only; −1: of English → X only.
    auto lean = [&](const QString& piece) {
      // A word found in both directions, or in neither, favours no side and leans 0.
      const bool fromX = lists.isHeadword(piece, e.code, en), fromEnglish = lists.isHeadword(piece, en, e.code);
      return std::pair{fromX || fromEnglish, fromX == fromEnglish ? 0 : fromX ? 1 : -1};
    };
    // A two-word headword ("ice cream") speaks for the whole text.
    QList<std::pair<double, int>> leans;
    // Once the pair is listed in either direction, its words are not looked up separately, even
    // when the pair itself leans 0.
    if (const auto [listedWhole, l] = words.size() > 1 ? lean(words.join(u' ')) : std::pair{false, 0}; listedWhole)
      leans.append({1.0, l});
    else
      for (const QString& w : words) leans.append({share, lean(w).second});
    // English is compared with each other candidate in turn, so its gain is divided by their
    // number to stay within 1. With French and German as candidates, a single word leaning to
    // English against both adds 0.5 twice.
    for (const auto& [weight, l] : leans) {
      if (l > 0) e.headword += weight;
      else if (l < 0 && english) english->headword += weight / others;
    }
  }
}

// Calls on one object must not overlap, since its text and cached result have no lock; different
// objects can work on different threads.
class TextcatLanguageRecognizer final : public LanguageRecognizer {
 public:
  // Keeps the known codes once each, in the order given: "fr", "xx", "fr" becomes "fr". An empty
  // list lifts the constraints.
  void setLanguageConstraints(const QStringList& codes) override {
    constraints_.clear();
    for (const QString& c : codes)
      if (recognizerLanguages().contains(c) && !constraints_.contains(c)) constraints_.append(c);
    // Constraints naming only unknown languages leave nothing to choose from.
    unknownOnly_ = !codes.isEmpty() && constraints_.isEmpty();
    decided_.reset();
  }

  void processString(const QString& text) override {
    // Successive calls build up one text; reset() starts a new one and keeps the constraints.
    text_ += text;
    decided_.reset();
  }

  std::optional<QString> dominantLanguage() override {
    const auto& p = decide();
    if (p.isEmpty()) return std::nullopt;
    // Dereferencing a QMap iterator yields the value, so this compares probabilities. On a tie the
    // code that sorts first wins.
    auto best = std::max_element(p.begin(), p.end());
    return best.key();
  }

  QMap<QString, double> languageHypotheses(int maxHypotheses) override {
    const auto& p = decide();
    QList<std::pair<double, QString>> ranked;
    for (auto it = p.begin(); it != p.end(); ++it) ranked.append({it.value(), it.key()});
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // The map is ordered by code again, so the ranking only selects the entries; callers must
    // compare the values to find the best.
    QMap<QString, double> out;
    for (int i = 0; i < ranked.size() && i < maxHypotheses; ++i) out.insert(ranked[i].second, ranked[i].first);
    return out;
  }

  void reset() override {
    text_.clear();
    decided_.reset();
  }

 private:
  // The reference points into decided_ and holds until the text or constraints change or reset()
  // is called.
  const QMap<QString, double>& decide() {
    if (decided_) return *decided_;
    // Filled before the early return, so that an empty outcome is remembered as well.
    decided_.emplace();
    if (unknownOnly_) return *decided_;
    const QStringList candidates = constraints_.isEmpty() ? recognizerLanguages() : constraints_;
    const ScriptVerdict verdict = scriptVerdict(text_, candidates);
    if (!verdict.settled.isEmpty()) {
      decided_->insert(verdict.settled, 1.0);
    } else if (verdict.remaining.size() == 1) {
      // With one candidate left there is nothing to compare, and no model or dictionary is loaded.
      decided_->insert(verdict.remaining.first(), 1.0);
    } else if (!verdict.remaining.isEmpty()) {
      *decided_ = probabilitiesFromEvidence(measureLanguageEvidence(text_, verdict.remaining));
    }
    return *decided_;
  }

  QStringList constraints_;
  bool unknownOnly_ = false;
  QString text_;
  std::optional<QMap<QString, double>> decided_;
};

}  // namespace

QStringList recognizerLanguages() {
  return {"en", "fr", "de", "it", "pt", "es", "ru", "ja", "ko", "zh-Hans"};
}

ScriptVerdict scriptVerdict(const QString& text, const QStringList& candidates) {
  int latin = 0, cyrillic = 0, han = 0, kana = 0, hangul = 0;
  // Counting code points makes a rare Han character outside the basic plane count once, not as two
  // surrogates.
  for (char32_t c : text.toUcs4()) {
    switch (scriptOf(c)) {
      case Script::Latin: ++latin; break;
      case Script::Cyrillic: ++cyrillic; break;
      case Script::Han: ++han; break;
      case Script::Kana: ++kana; break;
      case Script::Hangul: ++hangul; break;
      case Script::Other: break;
    }
  }
  ScriptVerdict v;
  // A language that is not a candidate settles nothing, and the next rule gets its turn.
  auto settle = [&](const QString& code) {
    if (candidates.contains(code)) v.settled = code;
    return !v.settled.isEmpty();
  };
  // Kana only Japanese writes; Hangul only Korean; Han without kana is Chinese
  // unless Chinese is not a candidate.
  if (kana > 0 && settle("ja")) return v;
  // Korean text may contain Han characters, but they must not outnumber the Hangul: 3 Hangul and 5
  // Han go on to the Chinese rule.
  if (hangul > 0 && hangul >= han && settle("ko")) return v;
  if (han > 0 && (settle("zh-Hans") || settle("ja"))) return v;
  if (cyrillic > latin && settle("ru")) return v;
  // Latin must at least equal all other scripts together: 4 Latin and 4 Cyrillic letters leave the
  // Latin candidates, 4 and 5 leave none.
  if (latin > 0 && latin >= cyrillic + han + kana + hangul) {
    for (const QString& c : candidates)
      if (latinLanguages().contains(c)) v.remaining.append(c);
  }
  return v;
}

QList<LanguageEvidence> measureLanguageEvidence(const QString& text, const QStringList& codes) {
  QList<LanguageEvidence> out;
  // Trims and collapses white space, so a blank text becomes empty and gets no distance.
  const QByteArray utf8 = text.simplified().toUtf8();
  const QStringList words = shortTextWords(text);
  SpellChecker& spelling = sharedSpellChecker();
  for (const QString& code : codes) {
    LanguageEvidence e;
    e.code = code;
    e.distance = NgramModels::shared().distance(code, utf8);
    e.spelled = dictionaryAccepts(spelling, words, code);
    out.append(e);
  }
  if (!words.isEmpty()) addWordEvidence(out, words);
  return out;
}

QMap<QString, double> probabilitiesFromEvidence(const QList<LanguageEvidence>& evidence,
                                                const RecognizerTuning& tuning) {
  QMap<QString, double> out;
  if (evidence.isEmpty()) return out;
  double sum = 0;
  int measured = 0;
  // Only positive distances count, which also keeps the mean above zero for the division below.
  for (const LanguageEvidence& e : evidence)
    if (e.distance > 0) {
      sum += e.distance;
      ++measured;
    }
  // All or nothing: a candidate without a distance would escape the penalty the others take and
  // win by its missing model.
  const bool useDistances = measured == evidence.size();
  const double mean = useDistances ? sum / measured : 1.0;
  QList<double> scores;
  double top = -INFINITY;
  for (const LanguageEvidence& e : evidence) {
    double s = 0;
    // Distances 90 and 110 have the mean 100; at sharpness 24 they score −10.8 and −13.2, which
    // alone gives the nearer language about 0.92.
    if (useDistances) s -= tuning.sharpness / 2.0 * e.distance / mean;
    if (e.spelled) s += tuning.spellingWeight;
    s += tuning.commonWeight * e.common + tuning.listedWeight * e.listed + tuning.headwordWeight * e.headword;
    if (e.code == u"en") s += tuning.englishBias;
    scores.append(s);
    top = std::max(top, s);
  }
  double total = 0;
  // Replaces each score by its exponential while summing. Subtracting the top makes the largest
  // term 1, so the total cannot vanish.
  for (double& s : scores) total += (s = std::exp(s - top));
  for (int i = 0; i < evidence.size(); ++i) out.insert(evidence[i].code, scores[i] / total);
  return out;
}

void preloadLanguageRecognizer(const QStringList& codes) {
  SpellChecker& spelling = sharedSpellChecker();
  for (const QString& code : codes) {
    if (latinLanguages().contains(code)) NgramModels::shared().preload(code);
    // The answer is not needed; the call is made to have the dictionary loaded.
    spelling.hasDictionary(code);
    sharedWordLists().preload(code);
  }
}

std::unique_ptr<LanguageRecognizer> makeLanguageRecognizer() {
  return std::make_unique<TextcatLanguageRecognizer>();
}

}  // namespace gm
