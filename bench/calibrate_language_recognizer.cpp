// Measures the direction test on a development list of everyday words and fits
// the recogniser's constants on it.
//
// bench/data/direction_words.tsv holds English words with their usual
// translations. Each English word is tested with every learning language set
// (it should go English → X), each translation with its own language (it should
// go X → English), through textLooksLikeTargetLanguage exactly as the lookups
// call it. Pairs spelled the same in both languages carry no label and are left
// out, and so are texts the direction test never asks about (under 3 characters).
//
// The constants are then fitted by logistic regression (the recogniser's two-way
// softmax is one) on the evidence of every labelled word, and the rates they give
// are printed, with a two-fold check: fitted on half the rows, measured on the other.
//
// Usage: calibrate_language_recognizer [list]
#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "lookup/DirectionDetection.h"
#include "platform/language/TextcatLanguageRecognizer.h"

using namespace gm;

namespace {

const QStringList kLanguages{"fr", "de", "it", "pt", "es"};

struct Labelled {
  QStringList english, target;
  QList<int> englishRow, targetRow;
};

QMap<QString, Labelled> readList(const QString& path) {
  QMap<QString, Labelled> out;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return out;
  int row = 0;
  while (!f.atEnd()) {
    const QString line = QString::fromUtf8(f.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    const QStringList cells = line.split(u'\t');
    if (cells.size() != kLanguages.size() + 1) continue;
    ++row;
    for (int i = 0; i < kLanguages.size(); ++i) {
      const QString& en = cells[0];
      const QString& x = cells[i + 1];
      if (en.compare(x, Qt::CaseInsensitive) == 0) continue;
      Labelled& l = out[kLanguages[i]];
      if (en.size() >= 3) {
        l.english.append(en);
        l.englishRow.append(row);
      }
      if (x.size() >= 3) {
        l.target.append(x);
        l.targetRow.append(row);
      }
    }
  }
  return out;
}

// One labelled text: the difference of its features between the learning
// language and English, so that P(learning language) = σ(weights · features).
constexpr int kFeatures = 6;
using Features = std::array<double, kFeatures>;
using Weights = Features;

struct Sample {
  QString code;
  int row;
  bool isTarget;
  Features f{};
};

Sample sampleOf(const QString& text, const QString& code, int row, bool isTarget) {
  Sample s{code, row, isTarget};
  const QList<LanguageEvidence> ev = measureLanguageEvidence(text, {"en", code});
  const LanguageEvidence& en = ev[0];
  const LanguageEvidence& x = ev[1];
  if (en.distance > 0 && x.distance > 0) s.f[0] = -(x.distance - en.distance) / (x.distance + en.distance);
  s.f[1] = double(x.spelled) - double(en.spelled);
  s.f[2] = -1.0;  // the bias is added to English
  s.f[3] = -en.common;
  s.f[4] = x.listed;
  s.f[5] = x.headword - en.headword;
  return s;
}

Weights weightsOf(const RecognizerTuning& t) {
  return {t.sharpness, t.spellingWeight, t.englishBias, t.commonWeight, t.listedWeight, t.headwordWeight};
}

RecognizerTuning tuningOf(const Weights& w) { return {w[0], w[1], w[2], w[3], w[4], w[5]}; }

double logit(const Weights& w, const Features& f) {
  double z = 0;
  for (int i = 0; i < kFeatures; ++i) z += w[i] * f[i];
  return z;
}

// Maximum likelihood with a light L2 penalty, by gradient descent. The n-gram
// Evidence never counts against its language, so its weights stay at or above 0.
// The n-gram sharpness and the English bias also decide longer texts, which carry no word
// evidence, so they keep their built-in values: a list of single words would
// trade them away for word evidence that sentences never have.
Weights fit(const QList<Sample>& samples) {
  const Weights start = weightsOf(RecognizerTuning{});
  const std::array<bool, kFeatures> fixed{true, false, true, false, false, false};
  Weights w{};
  for (int i = 0; i < kFeatures; ++i)
    if (fixed[i]) w[i] = start[i];
  const double rate = 2.0, penalty = 1e-3;
  for (int step = 0; step < 6000; ++step) {
    Features grad{};
    for (const Sample& s : samples) {
      const double p = 1.0 / (1.0 + std::exp(-logit(w, s.f)));
      for (int i = 0; i < kFeatures; ++i) grad[i] += (double(s.isTarget) - p) * s.f[i];
    }
    for (int i = 0; i < kFeatures; ++i)
      if (!fixed[i]) w[i] = std::max(0.0, w[i] + rate * (grad[i] / samples.size() - penalty * w[i]));
  }
  return w;
}

// Rates per language at the direction test's 0.6 threshold.
void printRates(const QList<Sample>& samples, const Weights& w, const char* title) {
  std::printf("%s\n", title);
  for (const QString& code : kLanguages) {
    int en = 0, enRight = 0, tg = 0, tgRight = 0;
    for (const Sample& s : samples) {
      if (s.code != code) continue;
      const bool target = 1.0 / (1.0 + std::exp(-logit(w, s.f))) >= 0.6;
      (s.isTarget ? tg : en)++;
      (s.isTarget ? tgRight : enRight) += target == s.isTarget;
    }
    if (en && tg)
      std::printf("  %-5s  English %5.1f %%   learning language %5.1f %%\n", qPrintable(code), 100.0 * enRight / en,
                  100.0 * tgRight / tg);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                : QStringLiteral(GLOSSMERE_SOURCE_DIR "/bench/data/direction_words.tsv");
  const QMap<QString, Labelled> list = readList(path);
  if (list.isEmpty()) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
    return 1;
  }
  std::printf("direction test on %s\n", qPrintable(path));
  std::printf("  lang   English judged English        learning language judged so\n");
  for (auto it = list.begin(); it != list.end(); ++it) {
    int en = 0, tg = 0;
    QStringList enWrong, tgWrong;
    for (const QString& w : it->english) {
      if (!textLooksLikeTargetLanguage(w, it.key())) ++en;
      else enWrong.append(w);
    }
    for (const QString& w : it->target) {
      if (textLooksLikeTargetLanguage(w, it.key())) ++tg;
      else tgWrong.append(w);
    }
    std::printf("  %-5s  %3d / %3lld (%5.1f %%)           %3d / %3lld (%5.1f %%)\n", qPrintable(it.key()), en,
                it->english.size(), 100.0 * en / it->english.size(), tg, it->target.size(),
                100.0 * tg / it->target.size());
    std::printf("         missed English: %s\n         missed %s: %s\n", qPrintable(enWrong.join(", ")),
                qPrintable(it.key()), qPrintable(tgWrong.join(", ")));
  }

  QList<Sample> samples;
  for (auto it = list.begin(); it != list.end(); ++it) {
    for (int i = 0; i < it->english.size(); ++i) samples.append(sampleOf(it->english[i], it.key(), it->englishRow[i], false));
    for (int i = 0; i < it->target.size(); ++i) samples.append(sampleOf(it->target[i], it.key(), it->targetRow[i], true));
  }
  const Weights all = fit(samples);
  const RecognizerTuning t = tuningOf(all);
  std::printf("\nfitted: sharpness %.2f, spellingWeight %.2f, englishBias %.2f, commonWeight %.2f,\n"
              "        listedWeight %.2f, headwordWeight %.2f\n",
              t.sharpness, t.spellingWeight, t.englishBias, t.commonWeight, t.listedWeight, t.headwordWeight);
  printRates(samples, weightsOf(RecognizerTuning{}), "built-in constants on the whole list:");
  printRates(samples, all, "fitted constants on the whole list:");
  QList<Sample> even, odd;
  for (const Sample& s : samples) (s.row % 2 ? odd : even).append(s);
  printRates(odd, fit(even), "fitted on the even rows, measured on the odd ones:");
  printRates(even, fit(odd), "fitted on the odd rows, measured on the even ones:");
  return 0;
}
