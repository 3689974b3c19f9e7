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
// Usage: calibrate_language_recognizer [list]
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "lookup/DirectionDetection.h"
#include "platform/language/TextcatLanguageRecognizer.h"

using namespace gm;

namespace {

const QStringList kLanguages{"fr", "de", "it", "pt", "es"};

struct Labelled {
  QStringList english, target;
};

QMap<QString, Labelled> readList(const QString& path) {
  QMap<QString, Labelled> out;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return out;
  while (!f.atEnd()) {
    const QString line = QString::fromUtf8(f.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    const QStringList cells = line.split(u'\t');
    if (cells.size() != kLanguages.size() + 1) continue;
    for (int i = 0; i < kLanguages.size(); ++i) {
      const QString& en = cells[0];
      const QString& x = cells[i + 1];
      if (en.compare(x, Qt::CaseInsensitive) == 0) continue;
      Labelled& l = out[kLanguages[i]];
      if (en.size() >= 3) l.english.append(en);
      if (x.size() >= 3) l.target.append(x);
    }
  }
  return out;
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
  return 0;
}
