#include "platform/translation/WordGlossary.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "platform/language/Cedict.h"
#include "platform/language/SpellChecker.h"

namespace gm {
namespace {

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
      R"(^(CL:|abbr\. |variant of |old variant of |see |see also |surname |used in |erhua variant|Taiwan pr\.))"));
  return re.match(gloss).hasMatch();
}

QString cleanCedictGloss(QString g) {
  static const QRegularExpression remark(QStringLiteral(R"(\s*\([^)]*\))"));
  g.remove(remark);
  return g.simplified();
}

}  // namespace

namespace {

// Inverting: a target word points to the source headwords whose senses give it,
// earlier senses and earlier items counting for more; dictionaries add up.
QHash<QString, QString> invert(const std::vector<std::shared_ptr<DictdDictionary>>& reverse) {
  QHash<QString, QHash<QString, double>> scores;
  for (const auto& dict : reverse) {
    dict->forEachEntry([&](const QString& headword, const DictdEntry& entry) {
      if (entry.phrase || entry.senses.isEmpty()) return;
      const QString source = entry.headword.isEmpty() ? headword : entry.headword;
      const double phrasePenalty = source.contains(u' ') ? 0.5 : 1.0;
      for (qsizetype s = 0; s < entry.senses.size(); ++s) {
        const DictdSense& sense = entry.senses[s];
        const double senseWeight = (sense.tagged ? 0.5 : 1.0) / static_cast<double>(s + 1);
        for (qsizetype i = 0; i < sense.items.size(); ++i) {
          const QString key = sense.items[i].toLower();
          scores[key][source] += phrasePenalty * senseWeight / static_cast<double>(i + 1);
        }
      }
    });
  }
  QHash<QString, QString> inverted;
  inverted.reserve(scores.size());
  for (auto it = scores.cbegin(); it != scores.cend(); ++it) {
    QString best;
    double bestScore = -1;
    for (auto c = it.value().cbegin(); c != it.value().cend(); ++c) {
      // Ties go to the shorter, then alphabetically first, headword: deterministic.
      if (c.value() > bestScore + 1e-9 ||
          (std::abs(c.value() - bestScore) <= 1e-9 &&
           (c.key().size() < best.size() || (c.key().size() == best.size() && c.key() < best)))) {
        best = c.key();
        bestScore = c.value();
      }
    }
    inverted.insert(it.key(), best);
  }
  return inverted;
}

}  // namespace

WordGlossary::WordGlossary(Sources sources) : sources_(std::move(sources)) {
  if (sources_.reverse.empty()) return;
  QStringList files;
  for (const auto& dict : sources_.reverse) files += dict->files();
  // Without a file to keep it in, the inversion is held in memory.
  inverted_ = MappedWordIndex::openOrBuild(sources_.invertedIndexFile, files,
                                           [this] { return invert(sources_.reverse); });
}

WordGlossary::~WordGlossary() = default;

bool WordGlossary::hasData() const {
  return !sources_.forward.empty() || (inverted_ && inverted_->size() > 0) || sources_.cedict;
}

std::optional<QString> WordGlossary::translate(const QString& input) const {
  const QString word = trimPunctuation(input.trimmed());
  if (word.isEmpty()) return std::nullopt;
  QStringList forms{word};
  if (word.toLower() != word) forms.append(word.toLower());
  if (sources_.stems) {
    for (const QString& f : QStringList(forms)) {
      for (const QString& stem : sources_.stems->stems(f, sources_.sourceCode)) {
        if (!forms.contains(stem)) forms.append(stem);
      }
    }
  }
  for (const QString& form : forms) {
    if (sources_.cedict) {
      if (auto g = lookupCedict(form)) return g;
    }
    if (auto g = lookupForward(form, word)) return g;
    if (auto g = lookupInverted(form)) return g;
  }
  return std::nullopt;
}

std::optional<QString> WordGlossary::lookupForward(const QString& form, const QString& asWritten,
                                                  bool followReference) const {
  // Each entry votes for its first-sense gloss: entries for exactly the word as written
  // count most, label-marked senses (domain, register) half, phrase entries not at all.
  struct Candidate {
    QString gloss;
    double score = 0;
  };
  std::vector<Candidate> candidates;
  QString reference;
  for (const auto& dict : sources_.forward) {
    for (const DictdEntry& entry : dict->lookup(form)) {
      if (entry.phrase) continue;
      if (reference.isEmpty()) reference = entry.reference;
      double weight;
      if (entry.headword == asWritten || entry.headword == form) {
        weight = 1.0;
      } else if (entry.headword.compare(form, Qt::CaseInsensitive) == 0) {
        weight = 0.75;
      } else {
        weight = 0.1;  // indexed under the word but written otherwise ("Haus…")
      }
      if (entry.senses.isEmpty() || entry.senses.first().items.isEmpty()) continue;
      if (entry.senses.first().tagged) weight *= 0.5;
      const QString gloss = entry.gloss();
      auto it = std::find_if(candidates.begin(), candidates.end(), [&](const Candidate& c) { return c.gloss == gloss; });
      if (it == candidates.end()) {
        candidates.push_back({gloss, weight});
      } else {
        it->score += weight;
      }
    }
  }
  if (candidates.empty()) {
    // "color = colour": the entry it points to, once.
    if (followReference && !reference.isEmpty()) return lookupForward(reference, reference, false);
    return std::nullopt;
  }
  // A gloss that the reverse dictionary translates back to the word is more likely the
  // everyday sense than one that does not (some FreeDict headwords are misfiled).
  for (Candidate& c : candidates) {
    const auto back = inverted_ ? inverted_->find(c.gloss.toLower()) : std::nullopt;
    if (back && back->compare(form, Qt::CaseInsensitive) == 0) c.score += 0.5;
  }
  // Stable: among equal scores the first one met wins.
  const auto best = std::max_element(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.score < b.score - 1e-9;
  });
  return best->gloss;
}

std::optional<QString> WordGlossary::lookupInverted(const QString& form) const {
  if (!inverted_) return std::nullopt;
  return inverted_->find(form.toLower());
}

std::optional<QString> WordGlossary::lookupCedict(const QString& form) const {
  const Cedict* cedict = sources_.cedict;
  if (sources_.sourceCode == u"zh") {
    // Common-noun readings (lower-case pinyin) before proper nouns.
    QList<const CedictEntry*> entries = cedict->lookup(form);
    std::stable_sort(entries.begin(), entries.end(), [](const CedictEntry* a, const CedictEntry* b) {
      const bool pa = !a->pinyin.isEmpty() && a->pinyin[0].isUpper();
      const bool pb = !b->pinyin.isEmpty() && b->pinyin[0].isUpper();
      return !pa && pb;
    });
    for (const CedictEntry* e : entries) {
      for (const QString& gloss : e->glosses) {
        if (isCrossReference(gloss)) continue;
        const QString g = cleanCedictGloss(gloss);
        if (!g.isEmpty()) return g;
      }
    }
    return std::nullopt;
  }
  // English → Chinese: entries that give the word earliest among their senses, common
  // words before proper nouns, nouns with a measure word ("CL:", a sign of everyday
  // use) first, then fewer senses (more specific), then file order.
  const QList<const CedictEntry*> entries = cedict->entriesGlossing(form);
  const QString key = Cedict::glossKey(form);
  const CedictEntry* best = nullptr;
  std::tuple<qsizetype, bool, bool, qsizetype> bestRank;
  for (const CedictEntry* e : entries) {
    qsizetype position = e->glosses.size();
    for (qsizetype i = 0; i < e->glosses.size(); ++i) {
      if (Cedict::glossKey(e->glosses[i]) == key) {
        position = i;
        break;
      }
    }
    const bool proper = !e->pinyin.isEmpty() && e->pinyin[0].isUpper();
    const bool measured = std::any_of(e->glosses.begin(), e->glosses.end(),
                                      [](const QString& g) { return g.startsWith(QStringLiteral("CL:")); });
    const auto rank = std::make_tuple(position, proper, !measured, e->glosses.size());
    if (!best || rank < bestRank) {
      best = e;
      bestRank = rank;
    }
  }
  if (!best) return std::nullopt;
  return sources_.traditionalChinese ? best->traditional : best->simplified;
}

}  // namespace gm
