#include "platform/translation/WordGlossary.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "platform/language/Cedict.h"
#include "platform/language/SpellChecker.h"
#include "platform/translation/WordCommonness.h"

namespace gm {
namespace {

// Candidates ranked well enough by their entries to be worth a look-up of their own
// entries (the others cannot catch up on the back-translation and commonness alone).
constexpr int kCheckedCandidates = 12;
// The best place a back-translation can hold (first item of the first sense, with
// examples), and what being a common word adds.
constexpr double kBestPlace = 1.5;
constexpr double kCommonBonus = 0.6;

// Outer punctuation a word reader may leave on a word ("house," or «Haus»).
QString trimPunctuation(const QString& word) {
  qsizetype b = 0, e = word.size();
  auto strip = [](QChar c) { return c.isPunct() || c.isSpace() || c.isSymbol(); };
  while (b < e && strip(word[b])) ++b;
  while (e > b && strip(word[e - 1])) --e;
  return word.mid(b, e - b);
}

bool isCrossReference(const QString& gloss) {
  static const QRegularExpression re(QStringLiteral(
      R"(^(CL:|abbr\. |variant of |old variant of |see |see also |surname |used in |erhua variant|Taiwan pr\.|also pr\.|also written ))"));
  return re.match(gloss).hasMatch();
}

bool isVariantGloss(const QString& gloss) {
  return gloss.startsWith(QStringLiteral("variant of ")) || gloss.startsWith(QStringLiteral("old variant of ")) ||
         gloss.startsWith(QStringLiteral("erhua variant"));
}

QString cleanCedictGloss(QString g) {
  static const QRegularExpression remark(QStringLiteral(R"(\s*\([^()]*\))"));
  // Nested remarks go from the inside out.
  for (qsizetype before = -1; before != g.size();) {
    before = g.size();
    g.remove(remark);
  }
  return g.simplified();
}

// "to eat (archaic)": a gloss whose remark names a register.
bool hasRegisterRemark(const QString& gloss) {
  static const QRegularExpression remark(QStringLiteral(R"(\([^()]*\))"));
  for (auto it = remark.globalMatch(gloss); it.hasNext();) {
    if (isRegisterLabel(it.next().captured(0))) return true;
  }
  return false;
}

bool isProperNoun(const CedictEntry* e) { return !e->pinyin.isEmpty() && e->pinyin[0].isUpper(); }

// Whether an item is written in the target language's script: dictionaries mix in
// definitions in the source language ("犬, 狗" followed by "animal") and readings.
bool fitsScript(const QString& item, const QString& language) {
  bool latin = false, cyrillic = false, han = false, kana = false;
  for (QChar c : item) {
    switch (c.script()) {
      case QChar::Script_Latin: latin = true; break;
      case QChar::Script_Cyrillic: cyrillic = true; break;
      case QChar::Script_Han: han = true; break;
      case QChar::Script_Hiragana:
      case QChar::Script_Katakana: kana = true; break;
      default: break;
    }
  }
  if (language == u"ja") return han || kana;
  if (language == u"zh") return han;
  if (language == u"ru") return cyrillic;
  return latin && !cyrillic && !han && !kana;
}

// An English verb is given both as "to eat" and "eat": one candidate, shown bare.
QString bareForm(const QString& item, const QString& language) {
  if (language == u"en" && item.startsWith(QStringLiteral("to ")) && item.size() > 3) return item.mid(3);
  return item;
}

QString keyOf(const QString& item, const QString& language) { return bareForm(item.simplified(), language).toLower(); }

// Labelled senses are specialised; illustrated ones are the ones people use.
double senseStrength(const DictdSense& sense) {
  return (sense.tagged ? 0.8 : 1.0) * (1.0 + 0.5 * std::min(sense.examples, 3) / 3.0);
}

int wordCount(const QString& s) { return static_cast<int>(s.split(u' ', Qt::SkipEmptyParts).size()); }

// A translation longer than the word is a phrase or an explanation, not its equivalent.
double phraseFactor(const QString& candidate, const QString& word) {
  const int extra = std::clamp(wordCount(candidate) - wordCount(word), 0, 3);
  return std::pow(0.5, extra);
}

}  // namespace

struct WordGlossary::Candidate {
  QString text;
  QString key;
  double evidence = 0;
  double score = 0;
};

WordGlossary::WordGlossary(Sources sources) : sources_(std::move(sources)) {
  if (!sources_.reverse.empty()) inverted_ = InvertedIndex::build(sources_.reverse, sources_.invertedIndexFile);
}

WordGlossary::~WordGlossary() = default;

bool WordGlossary::hasData() const {
  return !sources_.forward.empty() || !inverted_.isEmpty() || sources_.cedict;
}

std::optional<QString> WordGlossary::translate(const QString& input) const {
  const QString word = trimPunctuation(input.trimmed());
  if (word.isEmpty()) return std::nullopt;
  auto lookup = [&](const QString& form) -> std::optional<QString> {
    if (sources_.cedict) {
      if (auto g = lookupCedict(form)) return g;
    }
    if (auto g = lookupForward(form, word)) return g;
    return lookupInverted(form);
  };
  QStringList forms{word};
  if (word.toLower() != word) forms.append(word.toLower());
  for (const QString& form : forms) {
    if (auto g = lookup(form)) return g;
  }
  // Stems only for a word not found as written: the source language's spelling
  // dictionary may still be loading.
  if (!sources_.stems) return std::nullopt;
  const QStringList written = forms;
  for (const QString& f : written) {
    for (const QString& stem : sources_.stems->stems(f, sources_.sourceCode)) {
      if (forms.contains(stem)) continue;
      forms.append(stem);
      if (auto g = lookup(stem)) return g;
    }
  }
  return std::nullopt;
}

double WordGlossary::commonness(const QString& candidate) const {
  return sources_.commonness ? sources_.commonness->of(candidate) : 0.0;
}

bool WordGlossary::spelledRight(const QString& candidate) const {
  if (!sources_.spelling) return true;
  for (const QString& w : candidate.split(u' ', Qt::SkipEmptyParts)) {
    const QString word = trimPunctuation(w);
    if (!word.isEmpty() && !sources_.spelling->isCorrect(word, sources_.targetCode)) return false;
  }
  return true;
}

double WordGlossary::backTranslation(const QString& candidate, const QStringList& words, bool* known) const {
  QSet<QString> keys;
  for (const QString& w : words) keys.insert(keyOf(w, sources_.sourceCode));
  double best = 0;
  *known = false;
  auto scan = [&](const std::vector<std::shared_ptr<DictdDictionary>>& dicts) {
    for (const auto& dict : dicts) {
      if (*known) return;
      for (const DictdEntry& entry : dict->lookup(candidate)) {
        if (entry.phrase || entry.headword.compare(candidate, Qt::CaseInsensitive) != 0) continue;
        *known = true;
        for (qsizetype s = 0; s < entry.senses.size(); ++s) {
          const DictdSense& sense = entry.senses[s];
          for (qsizetype i = 0; i < sense.items.size(); ++i) {
            // The word given alone says more than the word as one of many synonyms.
            if (keys.contains(keyOf(sense.items[i], sources_.sourceCode)))
              best = std::max(best, placeWeight(sense, s, i) * senseStrength(sense) /
                                        std::sqrt(static_cast<double>(sense.items.size())));
          }
        }
      }
    }
  };
  // The first dictionary that knows the candidate answers: the others of a pair repeat
  // much of it, and every look-up may cost a chunk's decompression.
  scan(sources_.opposite);
  if (!*known) scan(sources_.reverse);
  return best;
}

std::optional<QString> WordGlossary::lookupForward(const QString& form, const QString& asWritten,
                                                  bool followReference) const {
  const QString& target = sources_.targetCode;
  std::vector<Candidate> candidates;
  QString reference;
  for (const auto& dict : sources_.forward) {
    // Within one dictionary a candidate counts by its best place, with further senses
    // that give it adding a little; an entry repeated word for word counts once.
    struct Local {
      QString text;
      double best = 0, sum = 0;
    };
    QHash<QString, Local> local;
    QStringList order;  // keys in file order, for ties
    QSet<QString> seenSenses;
    for (const DictdEntry& entry : dict->lookup(form)) {
      if (entry.phrase) continue;
      if (reference.isEmpty()) reference = entry.reference;
      // The head-word of an exact entry over compounds and phrases indexed under the word.
      double match;
      if (entry.headword == asWritten || entry.headword == form) {
        match = 1.0;
      } else if (entry.headword.compare(form, Qt::CaseInsensitive) == 0) {
        match = 0.75;
      } else {
        match = 0.1;  // indexed under the word but written otherwise ("Haus…")
      }
      for (qsizetype s = 0; s < entry.senses.size(); ++s) {
        const DictdSense& sense = entry.senses[s];
        const QString signature = sense.items.join(u'\x1f');
        if (seenSenses.contains(signature)) continue;
        seenSenses.insert(signature);
        const double senseFactor = senseStrength(sense);
        for (qsizetype i = 0; i < sense.items.size(); ++i) {
          const QString& item = sense.items[i];
          if (!fitsScript(item, target)) continue;
          const double w = match * placeWeight(sense, s, i) * senseFactor;
          const QString key = keyOf(item, target);
          if (!local.contains(key)) order.append(key);
          Local& l = local[key];
          if (w > l.best) {
            l.best = w;
            l.text = bareForm(item, target);
          }
          l.sum += w;
        }
      }
    }
    for (const QString& key : order) {
      const Local& l = local[key];
      const double evidence = l.best + 0.5 * (l.sum - l.best);
      auto c = std::find_if(candidates.begin(), candidates.end(), [&](const Candidate& x) { return x.key == key; });
      if (c == candidates.end()) {
        candidates.push_back({l.text, key, evidence, 0});
      } else {
        c->evidence += evidence;  // dictionaries agreeing add up
      }
    }
  }
  if (candidates.empty()) {
    // "color = colour": the entry it points to, once.
    if (followReference && !reference.isEmpty()) return lookupForward(reference, reference, false);
    return std::nullopt;
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.evidence > b.evidence; });
  const QStringList words = asWritten == form ? QStringList{form} : QStringList{form, asWritten};
  const bool canCheck = !sources_.opposite.empty() || !sources_.reverse.empty();
  // The most a candidate's back-translation and commonness can multiply its evidence
  // by: a candidate that cannot reach the best score so far needs no look-up.
  const double reach = (canCheck ? 1.0 + kBestPlace : 1.0) * (sources_.commonness ? 1.0 + kCommonBonus : 1.0);
  double bestScore = 0;
  for (size_t n = 0; n < candidates.size(); ++n) {
    Candidate& c = candidates[n];
    c.score = c.evidence * phraseFactor(c.text, form);
    if (n >= static_cast<size_t>(kCheckedCandidates) || c.score * reach < bestScore) continue;
    if (canCheck) {
      // A candidate whose own entry gives the word back is a mutual translation; one
      // whose entry never mentions the word translates something else.
      bool known = false;
      const double back = backTranslation(c.text, words, &known);
      c.score *= back > 0 ? 1.0 + back : (known ? 0.7 : 1.0);
    }
    c.score *= 1.0 + kCommonBonus * commonness(c.text);
    // A word the spelling dictionary rejects is a misprint or words run together
    // ("buenosdías").
    if (!spelledRight(c.text)) c.score *= 0.5;
    bestScore = std::max(bestScore, c.score);
  }
  // Stable: among equal scores the better-placed one wins.
  const auto best = std::max_element(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.score < b.score - 1e-9;
  });
  return best->text;
}

std::optional<QString> WordGlossary::lookupInverted(const QString& form) const {
  const QList<InvertedIndex::Source> sources = inverted_.sources(form);
  if (sources.isEmpty()) return std::nullopt;
  // Dictionaries agreeing add up in the evidence; a headword with many senses is a
  // common word (frequent words have more meanings), one with a single sense often a
  // rare synonym that happens to list the word first.
  const InvertedIndex::Source* best = nullptr;
  double bestScore = -1;
  for (const InvertedIndex::Source& s : sources) {
    const double score = s.evidence * (1.0 + kCommonBonus * commonness(s.headword)) *
                         (1.0 + 0.2 * std::log1p(static_cast<double>(s.senses))) * phraseFactor(s.headword, form);
    if (score > bestScore + 1e-9) {
      best = &s;
      bestScore = score;
    }
  }
  return bareForm(best->headword, sources_.targetCode);
}

std::optional<QString> WordGlossary::lookupCedict(const QString& form) const {
  const Cedict* cedict = sources_.cedict;
  if (sources_.sourceCode == u"zh") {
    // Every gloss of every reading is a candidate. A reading's entry that is a variant
    // of another character lends its rest little weight; proper nouns little; a reading
    // with more senses is the common one; a gloss whose own entries lead back to the
    // word (the word is their first gloss) is a mutual translation.
    std::vector<Candidate> candidates;
    for (const CedictEntry* e : cedict->lookup(form)) {
      QStringList glosses;
      QList<bool> marked;
      for (const QString& g : e->glosses) {
        if (isCrossReference(g)) continue;
        const QString clean = cleanCedictGloss(g);
        if (clean.isEmpty()) continue;
        glosses.append(clean);
        marked.append(hasRegisterRemark(g));
      }
      if (glosses.isEmpty()) continue;
      double entryWeight = (isProperNoun(e) ? 0.2 : 1.0) * (isVariantGloss(e->glosses.value(0)) ? 0.3 : 1.0) *
                           (1.0 + 0.1 * std::min<qsizetype>(glosses.size(), 5));
      for (qsizetype i = 0; i < glosses.size(); ++i) {
        const QString text = bareForm(glosses[i], QStringLiteral("en"));
        const QString key = text.toLower();
        const double w = entryWeight / (1.0 + 0.3 * static_cast<double>(i)) * (marked[i] ? 0.4 : 1.0);
        auto c = std::find_if(candidates.begin(), candidates.end(), [&](const Candidate& x) { return x.key == key; });
        if (c == candidates.end()) {
          candidates.push_back({text, key, w, 0});
        } else {
          c->evidence += 0.5 * w;
        }
      }
    }
    if (candidates.empty()) return std::nullopt;
    for (Candidate& c : candidates) {
      bool leadsBack = false;
      for (const CedictEntry* e : cedict->entriesGlossing(c.text)) {
        if (e->simplified != form && e->traditional != form) continue;
        for (const QString& g : e->glosses) {
          const QString key = Cedict::glossKey(g);
          if (key.isEmpty()) continue;
          leadsBack = key == Cedict::glossKey(c.text);
          break;
        }
        if (leadsBack) break;
      }
      c.score = c.evidence * (leadsBack ? 2.0 : 1.0) * (1.0 + kCommonBonus * commonness(c.text)) * phraseFactor(c.text, QStringLiteral("x"));
    }
    const auto best = std::max_element(candidates.begin(), candidates.end(),
                                       [](const Candidate& a, const Candidate& b) { return a.score < b.score - 1e-9; });
    return best->text;
  }
  // English → Chinese: every entry glossing the word. An entry whose first gloss is the
  // word translates back to it; later glosses count for less; common words (by jieba's
  // frequencies) over rare characters; nouns with a measure word ("CL:", a sign of
  // everyday use) a little more; glosses marked archaic or dialect, proper nouns and
  // variant entries little; entries with the same headword add up.
  const QString key = Cedict::glossKey(form);
  struct Headword {
    const CedictEntry* entry;
    double score;
  };
  std::vector<Headword> heads;
  for (const CedictEntry* e : cedict->entriesGlossing(form)) {
    qsizetype position = 0;
    bool marked = false;
    for (const QString& g : e->glosses) {
      const QString k = Cedict::glossKey(g);
      if (k.isEmpty()) continue;
      if (k == key) {
        marked = hasRegisterRemark(g);
        break;
      }
      ++position;
    }
    const bool measured = std::any_of(e->glosses.begin(), e->glosses.end(),
                                      [](const QString& g) { return g.startsWith(QStringLiteral("CL:")); });
    const double w = (position == 0 ? 2.0 : 1.0 / (1.0 + 0.3 * static_cast<double>(position))) *
                     (isProperNoun(e) ? 0.2 : 1.0) * (isVariantGloss(e->glosses.value(0)) ? 0.3 : 1.0) *
                     (measured ? 1.2 : 1.0) * (marked ? 0.4 : 1.0);
    auto h = std::find_if(heads.begin(), heads.end(), [&](const Headword& x) { return x.entry->simplified == e->simplified; });
    if (h == heads.end()) {
      heads.push_back({e, w});
    } else {
      h->score += 0.5 * w;
      if (w > 0 && isProperNoun(h->entry) && !isProperNoun(e)) h->entry = e;
    }
  }
  if (heads.empty()) return std::nullopt;
  for (Headword& h : heads) h.score *= 1.0 + 1.5 * commonness(h.entry->simplified);
  const auto best = std::max_element(heads.begin(), heads.end(),
                                     [](const Headword& a, const Headword& b) { return a.score < b.score - 1e-9; });
  return sources_.traditionalChinese ? best->entry->traditional : best->entry->simplified;
}

}  // namespace gm
