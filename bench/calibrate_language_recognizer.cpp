// Fits the recogniser's constants on labelled words and reports its accuracy.
//
// The headwords of the installed bilingual dictionaries are labelled words: a
// headword of eng-fra is English, one of fra-eng is French. For each learning
// language the program measures the evidence of every sampled word once, then
// searches the constants for the ones that decide best at the 0.6 threshold the
// direction test uses, and prints per-language accuracy on a held-out half.
//
// Usage: calibrate_language_recognizer [words per side, default 1500]
#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <random>

#include "platform/language/TextcatLanguageRecognizer.h"

using namespace gm;

namespace {

struct Pair {
  QString code;
  QString englishIndex;  // English headwords
  QString targetIndex;   // learning-language headwords
};

QStringList headwords(const QString& path) {
  QStringList out;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return out;
  while (!f.atEnd()) {
    const QString word = QString::fromUtf8(f.readLine()).section(u'\t', 0, 0).trimmed();
    if (word.startsWith(u"00database") || word.size() < 3) continue;
    // Words and two-word phrases of letters, as a pointer lookup would find them.
    bool letters = true;
    for (QChar c : word) letters = letters && (c.isLetter() || c == u' ' || c == u'-' || c == u'\'');
    if (letters && word.count(u' ') <= 1) out.append(word);
  }
  return out;
}

struct Sample {
  QList<LanguageEvidence> evidence;
  bool isTarget;
};

bool decidesTarget(const QMap<QString, double>& p, const QString& code) {
  auto best = std::max_element(p.begin(), p.end());
  return best != p.end() && best.key() == code && best.value() >= 0.6;
}

struct Accuracy {
  double english = 0, target = 0;
};

Accuracy accuracy(const QList<Sample>& samples, const QString& code, const RecognizerTuning& t) {
  int en = 0, enRight = 0, tg = 0, tgRight = 0;
  for (const Sample& s : samples) {
    const bool target = decidesTarget(probabilitiesFromEvidence(s.evidence, t), code);
    if (s.isTarget) {
      ++tg;
      tgRight += target;
    } else {
      ++en;
      enRight += !target;
    }
  }
  return {en ? double(enRight) / en : 0, tg ? double(tgRight) / tg : 0};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int perSide = argc > 1 ? std::max(10, atoi(argv[1])) : 1500;
  const QString dir = "/usr/share/dictd/";
  const QList<Pair> pairs{
      {"fr", dir + "freedict-eng-fra.index", dir + "freedict-fra-eng.index"},
      {"de", dir + "freedict-eng-deu.index", dir + "freedict-deu-eng.index"},
      {"it", dir + "freedict-eng-ita.index", dir + "freedict-ita-eng.index"},
      {"pt", dir + "freedict-eng-por.index", dir + "freedict-por-eng.index"},
      {"es", dir + "freedict-eng-spa.index", dir + "freedict-spa-eng.index"},
  };

  std::mt19937 random(20260519);
  QMap<QString, QList<Sample>> fit, check;
  for (const Pair& pair : pairs) {
    QStringList english = headwords(pair.englishIndex);
    QStringList target = headwords(pair.targetIndex);
    if (english.isEmpty() || target.isEmpty()) {
      std::printf("%s: dictionaries missing, skipped\n", qPrintable(pair.code));
      continue;
    }
    // Words both sides list (taxi, piano) carry no label.
    const QSet<QString> enSet(english.begin(), english.end()), tgSet(target.begin(), target.end());
    english.removeIf([&](const QString& w) { return tgSet.contains(w); });
    target.removeIf([&](const QString& w) { return enSet.contains(w); });
    std::shuffle(english.begin(), english.end(), random);
    std::shuffle(target.begin(), target.end(), random);
    english = english.mid(0, perSide);
    target = target.mid(0, perSide);
    int i = 0;
    for (const QStringList* side : {&english, &target}) {
      for (const QString& w : *side) {
        Sample s{measureLanguageEvidence(w, {"en", pair.code}), side == &target};
        (i++ % 2 == 0 ? fit : check)[pair.code].append(s);
      }
    }
    std::printf("%s: %lld English and %lld %s words\n", qPrintable(pair.code), english.size(), target.size(),
                qPrintable(pair.code));
  }
  if (fit.isEmpty()) return 1;

  // The direction test leans towards English: the best constants judge English
  // words English as often as possible while every learning language still
  // passes at least `floor` of its words.
  const double floor = 0.9;
  RecognizerTuning best;
  double bestScore = -1;
  for (double k = 4; k <= 40; k += 2)
    for (double w = 0; w <= 4; w += 0.25)
      for (double b = -2; b <= 3; b += 0.25) {
        const RecognizerTuning t{k, w, b};
        double english = 0, worstTarget = 1;
        for (auto it = fit.begin(); it != fit.end(); ++it) {
          const Accuracy a = accuracy(it.value(), it.key(), t);
          english += a.english;
          worstTarget = std::min(worstTarget, a.target);
        }
        if (worstTarget >= floor && english > bestScore) {
          bestScore = english;
          best = t;
        }
      }
  if (bestScore < 0) std::printf("no constants pass %.0f %% of every learning language\n", 100 * floor);
  std::printf("\nbest: sharpness %.2f, spellingWeight %.2f, englishBias %.2f\n", best.sharpness,
              best.spellingWeight, best.englishBias);
  const RecognizerTuning current;
  std::printf("built in: sharpness %.2f, spellingWeight %.2f, englishBias %.2f\n\n", current.sharpness,
              current.spellingWeight, current.englishBias);
  std::printf("held-out accuracy   English (best / built in)   learning language (best / built in)\n");
  for (auto it = check.begin(); it != check.end(); ++it) {
    const Accuracy a = accuracy(it.value(), it.key(), best);
    const Accuracy c = accuracy(it.value(), it.key(), current);
    std::printf("  %-5s             %5.1f %% / %5.1f %%             %5.1f %% / %5.1f %%\n", qPrintable(it.key()),
                100 * a.english, 100 * c.english, 100 * a.target, 100 * c.target);
  }
  return 0;
}
