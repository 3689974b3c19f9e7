// How often the word translation picks an accepted gloss, per language and direction,
// on the development list (bench/data/word-glosses.tsv, written by
// make_word_gloss_list), and the time a lookup takes: first on a cold session (every
// word read and parsed), then again (parsed entries cached).
//
// Counters: right and words, rate (per cent), cold_us and warm_us (mean per lookup).
// GLOSSMERE_WORD_GLOSS_LIST names another list; GLOSSMERE_SHOW_MISSES=1 prints misses.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <optional>

#include "RunTask.h"
#include "platform/translation/TranslationEngine.h"

using namespace gm;

namespace {

using bench::run;

struct Item {
  QString word;
  QStringList accepted;
};

// direction ("en-fr") → its words.
const QMap<QString, QList<Item>>& list() {
  // The list is read once, on the first call, and kept for the whole process. If the file can't be
  // opened the kept map is empty, so each direction then ends in the "no words" error.
  static const QMap<QString, QList<Item>> items = [] {
    QMap<QString, QList<Item>> out;
    const QByteArray env = qgetenv("GLOSSMERE_WORD_GLOSS_LIST");
    QFile f(env.isEmpty() ? QStringLiteral(GLOSSMERE_WORD_GLOSS_LIST) : QString::fromLocal8Bit(env));
    if (!f.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "cannot read %s\n", qPrintable(f.fileName()));
      return out;
    }
    while (!f.atEnd()) {
      const QString line = QString::fromUtf8(f.readLine()).trimmed();
      if (line.isEmpty() || line.startsWith(u'#')) continue;
      const QStringList parts = line.split(u'\t');
      // Only lines with exactly three tab-separated fields count; others are dropped silently.
      // "en-fr", "house", "maison|foyer" adds to "en-fr" the word "house" with two accepted
      // glosses.
      if (parts.size() == 3) out[parts[0]].append({parts[1], parts[2].split(u'|')});
    }
    return out;
  }();
  return items;
}

// The comparison form: case aside, an English infinitive's "to " dropped.
QString norm(const QString& s) {
  QString t = s.toLower().simplified();
  // Whitespace is already collapsed here, so " To  run" has become "to run" and ends as "run",
  // while a bare "to" has no space after it and stays.
  if (t.startsWith(u"to ")) t.remove(0, 3);
  return t;
}

// Returns a reference to the holder itself, so that main can empty it.
std::shared_ptr<TranslationEngine>& engine() {
  static std::shared_ptr<TranslationEngine> e = makeLinuxTranslationEngine();
  return e;
}

void BM_WordGlosses(benchmark::State& state, const char* direction) {
  const QString dir = QString::fromLatin1(direction);
  const QList<Item> items = list().value(dir);
  if (items.isEmpty()) {
    state.SkipWithError("no words for this direction in the list");
    return;
  }
  const bool showMisses = qgetenv("GLOSSMERE_SHOW_MISSES") == "1";
  int right = 0;
  double coldNs = 0, warmNs = 0;
  for (auto _ : state) {
    // "en-fr" is split at the hyphen into "en" and "fr". The session is made outside the timer, so
    // its creation is in neither figure.
    auto session = run(engine()->makeSession(LocaleLanguage(dir.section(u'-', 0, 0)),
                                             LocaleLanguage(dir.section(u'-', 1, 1))));
    // The score starts again with each iteration, while the two times add up over all of them and
    // are divided by the iteration count below.
    right = 0;
    QElapsedTimer timer;
    for (int pass = 0; pass < 2; ++pass) {
      timer.start();
      for (const Item& item : items) {
        QString got;
        try {
          // When this throws, `got` stays empty and is scored like any other answer, so one failed
          // word doesn't end the run.
          got = run(session->translate(item.word));
        } catch (const TranslationError&) {
        }
        // The second pass is only timed; scoring it too would count each word twice.
        if (pass == 1) continue;
        const bool ok = std::any_of(item.accepted.begin(), item.accepted.end(),
                                    [&](const QString& a) { return norm(a) == norm(got); });
        if (ok) {
          ++right;
        } else if (showMisses) {
          std::fprintf(stderr, "%s\t%s\t→ %s\t(%s)\n", direction, qPrintable(item.word), qPrintable(got),
                       qPrintable(item.accepted.join(u'|')));
        }
      }
      (pass == 0 ? coldNs : warmNs) += static_cast<double>(timer.nsecsElapsed());
    }
  }
  const double n = static_cast<double>(items.size());
  state.counters["right"] = right;
  state.counters["words"] = n;
  state.counters["rate"] = 100.0 * right / n;
  // Nanoseconds to microseconds per word: 50,000,000 ns over 200 words in one iteration gives 250.
  state.counters["cold_us"] = coldNs / n / 1000.0 / static_cast<double>(state.iterations());
  state.counters["warm_us"] = warmNs / n / 1000.0 / static_cast<double>(state.iterations());
}

}  // namespace

// DIRECTION(en, fr) registers the name en_fr and passes "en-fr", which has to match the list's
// first column. One iteration already goes through all the direction's words twice.
#define DIRECTION(from, to) \
  BENCHMARK_CAPTURE(BM_WordGlosses, from##_##to, #from "-" #to)->Unit(benchmark::kMillisecond)->Iterations(1)
DIRECTION(en, fr);
DIRECTION(fr, en);
DIRECTION(en, de);
DIRECTION(de, en);
DIRECTION(en, it);
DIRECTION(it, en);
DIRECTION(en, pt);
DIRECTION(pt, en);
DIRECTION(en, ru);
DIRECTION(ru, en);
DIRECTION(en, es);
DIRECTION(es, en);
DIRECTION(en, ja);
DIRECTION(ja, en);
DIRECTION(en, zh);
DIRECTION(zh, en);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The engine is held by a static, which would otherwise outlive `app`; dropping it here releases
  // that hold while the application object still exists.
  engine().reset();
  return 0;
}
