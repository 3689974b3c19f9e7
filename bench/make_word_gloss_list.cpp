// Writes the development list of word translations that bench_word_glosses scores
// the engine on: common English words with the answers the dictionaries themselves
// accept, derived from their back-translations, so no answer is chosen by hand.
//
// English words: those of both SCOWL small lists (wamerican-small, wbritish-small),
// all lower-case letters, that stand in the first sense of an entry in every
// X → English dictionary and lead an entry of CC-CEDICT; of those with answers in at
// least six of the eight languages, an even alphabetical sample of N.
//
// Accepted answers for English word w in language X:
// - FreeDict/Ding pairs (fr, de, it, pt, es, ja): every X word t that an English → X
//   entry for w gives, in any sense, and whose own X → English entries give w back
//   (mutual translations; sense order is no evidence, FreeDict often sorts senses
//   alphabetically);
// - Russian (English → Russian dictionaries only): every word a Mueller entry for w
//   gives that FreeDict gives too (two dictionaries agreeing);
// - Chinese (CC-CEDICT only): every headword with an entry whose first gloss is w,
//   with no register remark (the entry's own back-translation).
// X → English: every single X word accepted above is asked; its accepted answers are the
// English words it is a mutual translation of by the same rule (for Russian, every
// English headword the two dictionaries agree on; for Chinese, the first glosses of
// its entries).
//
// Usage: make_word_gloss_list OUTPUT.tsv [words, default 250]
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/language/Cedict.h"
#include "platform/translation/Dictd.h"

using namespace gm;

namespace {

const QString kDictd = QStringLiteral("/usr/share/dictd");

std::shared_ptr<DictdDictionary> open(const char* name, DictdStyle style = DictdStyle::freedict) {
  QString error;
  std::shared_ptr<DictdDictionary> d(DictdDictionary::open(kDictd, QString::fromLatin1(name), style, &error).release());
  if (!d) std::fprintf(stderr, "%s\n", qPrintable(error));
  return d;
}

// The comparison form of an item: lower-case, an English infinitive's "to " dropped.
QString norm(const QString& item) {
  QString s = item.toLower().simplified();
  if (s.startsWith(u"to ")) s.remove(0, 3);
  return s;
}

QSet<QString> words(const QString& path) {
  QSet<QString> out;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return out;
  static const QRegularExpression lower(QStringLiteral("^[a-z]+$"));
  while (!f.atEnd()) {
    const QString w = QString::fromUtf8(f.readLine()).trimmed();
    if (lower.match(w).hasMatch()) out.insert(w);
  }
  return out;
}

// The items of every entry written exactly as the word (case aside), of the first
// sense only or of all: comparison form → the item as written. The first sense is
// where English-headword dictionaries put a word's main meaning; FreeDict's X → English
// ones often sort senses alphabetically.
QHash<QString, QString> items(const std::vector<std::shared_ptr<DictdDictionary>>& dicts, const QString& word,
                              bool firstSense) {
  QHash<QString, QString> out;
  for (const auto& d : dicts) {
    for (const DictdEntry& e : d->lookup(word)) {
      if (e.headword.compare(word, Qt::CaseInsensitive) != 0) continue;
      for (qsizetype s = 0; s < (firstSense ? std::min<qsizetype>(1, e.senses.size()) : e.senses.size()); ++s)
        for (const QString& i : e.senses[s].items)
          if (!out.contains(norm(i))) out.insert(norm(i), i.simplified());
    }
  }
  return out;
}

struct Language {
  QString code;
  std::vector<std::shared_ptr<DictdDictionary>> fromEnglish, toEnglish;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_word_gloss_list OUTPUT.tsv [words]\n");
    return 2;
  }
  const int wanted = argc > 2 ? std::max(10, atoi(argv[2])) : 250;
  const QSet<QString> american = words(QStringLiteral("/usr/share/dict/american-english-small"));
  const QSet<QString> british = words(QStringLiteral("/usr/share/dict/british-english-small"));
  const std::shared_ptr<const Cedict> cedict = Cedict::shared();
  if (american.isEmpty() || british.isEmpty() || !cedict) {
    std::fprintf(stderr, "needs wamerican-small, wbritish-small and CC-CEDICT (scripts/bootstrap.sh)\n");
    return 1;
  }

  QList<Language> languages;
  auto add = [&](const char* code, std::vector<std::shared_ptr<DictdDictionary>> from,
                 std::vector<std::shared_ptr<DictdDictionary>> to) {
    languages.append({QString::fromLatin1(code), std::move(from), std::move(to)});
  };
  add("fr", {open("freedict-eng-fra")}, {open("freedict-fra-eng")});
  add("de", {open("freedict-eng-deu"), open("english-german", DictdStyle::ding)},
      {open("freedict-deu-eng"), open("german-english", DictdStyle::ding)});
  add("it", {open("freedict-eng-ita")}, {open("freedict-ita-eng")});
  add("pt", {open("freedict-eng-por")}, {open("freedict-por-eng")});
  add("es", {open("freedict-eng-spa")}, {open("freedict-spa-eng")});
  add("ja", {open("freedict-eng-jpn")}, {open("freedict-jpn-eng")});
  const auto mueller = open("mueller7", DictdStyle::mueller);
  const auto freedictRus = open("freedict-eng-rus");

  // Everyday words are the main meaning of some word in every language: keep the words
  // that lead an entry (stand in its first sense) of every X → English dictionary and
  // of CC-CEDICT, then take an even sample of them in alphabetical order (no ranking
  // that would favour one kind of word).
  QHash<QString, QSet<QString>> leads;  // English word → languages where it leads an entry
  for (const Language& l : languages) {
    for (const auto& d : l.toEnglish) {
      std::fprintf(stderr, "reading %s\n", qPrintable(d->name()));
      d->forEachEntry([&](const QString&, const DictdEntry& e) {
        if (!e.senses.isEmpty())
          for (const QString& i : e.senses.first().items) leads[norm(i)].insert(l.code);
      });
    }
  }
  // An entry's back-translation is its first gloss, unless that is a cross-reference
  // (a variant entry's rest is the other character's meaning) or a marked register
  // ("to eat (archaic)").
  auto cedictLeads = [&](const CedictEntry* e, const QString& w) {
    static const QRegularExpression remark(QStringLiteral(R"(\([^)]*\))"));
    const QString g = e->glosses.value(0);
    const auto m = remark.match(g);
    return Cedict::glossKey(g) == w && !(m.hasMatch() && isRegisterLabel(m.captured(0)));
  };
  auto proper = [](const CedictEntry* e) { return !e->pinyin.isEmpty() && e->pinyin[0].isUpper(); };
  QStringList english;
  for (const QString& w : american) {
    if (!british.contains(w) || leads.value(w).size() < languages.size()) continue;
    const auto glossing = cedict->entriesGlossing(w);
    if (std::any_of(glossing.begin(), glossing.end(), [&](const CedictEntry* e) { return cedictLeads(e, w); }))
      english.append(w);
  }
  std::sort(english.begin(), english.end());

  // Accepted answers of every candidate word, per language; the sample is taken from
  // the words with answers in at least six of the eight languages.
  auto answersFor = [&](const QString& w) {
    QHash<QString, QStringList> answers;
    for (const Language& l : languages) {
      QStringList a;
      const auto forward = items(l.fromEnglish, w, false);
      for (auto t = forward.cbegin(); t != forward.cend(); ++t) {
        if (items(l.toEnglish, t.value(), false).contains(w)) a.append(t.value());
      }
      if (!a.isEmpty()) answers.insert(l.code, a);
    }
    {
      const auto m = items({mueller}, w, false);
      QSet<QString> f;
      for (const DictdEntry& e : freedictRus->lookup(w))
        for (const DictdSense& s : e.senses)
          for (const QString& i : s.items) f.insert(norm(i));
      QStringList a;
      for (auto t = m.cbegin(); t != m.cend(); ++t)
        if (f.contains(t.key())) a.append(t.value());
      if (!a.isEmpty()) answers.insert(QStringLiteral("ru"), a);
    }
    {
      QStringList a;
      for (const CedictEntry* e : cedict->entriesGlossing(w))
        if (!proper(e) && cedictLeads(e, w) && !a.contains(e->simplified)) a.append(e->simplified);
      if (!a.isEmpty()) answers.insert(QStringLiteral("zh"), a);
    }
    for (auto it = answers.begin(); it != answers.end(); ++it) std::sort(it.value().begin(), it.value().end());
    return answers;
  };
  QList<std::pair<QString, QHash<QString, QStringList>>> pool;
  for (const QString& w : english) {
    auto answers = answersFor(w);
    if (answers.size() >= 6) pool.append({w, std::move(answers)});
  }
  std::fprintf(stderr, "%lld candidate words\n", static_cast<long long>(pool.size()));
  QList<QString> chosen;
  QHash<QString, QHash<QString, QStringList>> accepted;  // language → English word → answers
  const int take = std::min<int>(wanted, static_cast<int>(pool.size()));
  for (int i = 0; i < take; ++i) {
    const auto& [w, answers] = pool[static_cast<qsizetype>(static_cast<qint64>(i) * pool.size() / take)];
    chosen.append(w);
    for (auto it = answers.cbegin(); it != answers.cend(); ++it) accepted[it.key()].insert(w, it.value());
  }

  // X → English: every accepted X word, answered by every English word it is itself a
  // mutual translation of by the same rule (for Russian, which has no Russian → English
  // dictionary, by the listed words it was accepted for).
  // Russian word → the English headwords whose Mueller entries give it.
  QHash<QString, QSet<QString>> muellerBack;
  mueller->forEachEntry([&](const QString& headword, const DictdEntry& e) {
    for (const DictdSense& s : e.senses)
      for (const QString& i : s.items) muellerBack[norm(i)].insert(norm(e.headword.isEmpty() ? headword : e.headword));
  });
  auto backAnswers = [&](const QString& code, const QString& t, const QStringList& listed) {
    QStringList a;
    if (code == u"zh") {
      for (const CedictEntry* e : cedict->lookup(t)) {
        const QString key = Cedict::glossKey(e->glosses.value(0));
        if (!proper(e) && !key.isEmpty() && cedictLeads(e, key) && !a.contains(key)) a.append(key);
      }
    } else if (code == u"ru") {
      for (const QString& e : muellerBack.value(norm(t))) {
        bool agreed = false;
        for (const DictdEntry& x : freedictRus->lookup(e))
          for (const DictdSense& s : x.senses)
            for (const QString& i : s.items) agreed = agreed || norm(i) == norm(t);
        if (agreed && !a.contains(e)) a.append(e);
      }
    } else {
      const Language& l = *std::find_if(languages.begin(), languages.end(), [&](const Language& x) { return x.code == code; });
      const auto back = items(l.toEnglish, t, false);
      for (auto e = back.cbegin(); e != back.cend(); ++e) {
        const auto forward = items(l.fromEnglish, e.key(), false);
        if (forward.contains(norm(t)) && !a.contains(e.key())) a.append(e.key());
      }
    }
    for (const QString& w : listed)
      if (!a.contains(w)) a.append(w);
    std::sort(a.begin(), a.end());
    return a;
  };

  QFile out(QString::fromLocal8Bit(argv[1]));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  QByteArray text =
      "# Development list for bench_word_glosses, written by bench/make_word_gloss_list.cpp (see there how the\n"
      "# answers are derived). direction TAB word TAB accepted answers separated by |.\n"
      "# English words from SCOWL (wamerican-small, wbritish-small; Kevin Atkinson, permissive licence);\n"
      "# answers from FreeDict (GPL), Ding (GPL), Mueller (GPL) and CC-CEDICT (CC BY-SA 4.0).\n";
  QStringList codes = accepted.keys();
  std::sort(codes.begin(), codes.end());
  for (const QString& code : codes) {
    const auto& byWord = accepted[code];
    for (const QString& w : chosen) {
      if (byWord.contains(w)) text += QStringLiteral("en-%1\t%2\t%3\n").arg(code, w, byWord[w].join(u'|')).toUtf8();
    }
    // The other way: each accepted word, answered by the English words it was accepted for.
    // Only single words: that is what a pointer lookup asks the dictionaries.
    QMap<QString, QStringList> back;
    for (const QString& w : chosen)
      for (const QString& t : byWord.value(w))
        if (!t.contains(u' ')) back[t].append(w);
    for (auto it = back.cbegin(); it != back.cend(); ++it)
      text += QStringLiteral("%1-en\t%2\t%3\n").arg(code, it.key(), backAnswers(code, it.key(), it.value()).join(u'|')).toUtf8();
  }
  if (out.write(text) != text.size() || !out.flush()) {
    std::fprintf(stderr, "short write to %s\n", argv[1]);
    return 1;
  }
  std::fprintf(stderr, "%lld English words\n", static_cast<long long>(chosen.size()));
  return 0;
}
