/*
 * Looks up each word from the third argument on in the dictd dictionary named first, read in the
 * style numbered second, and prints its entries with their senses.
 */
#include <QCoreApplication>
#include <cstdio>
#include "platform/translation/Dictd.h"
using namespace gm;
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString err;
  auto d = DictdDictionary::open("/usr/share/dictd", argv[1], DictdStyle(atoi(argv[2])), &err);
  for (int i = 3; i < argc; ++i)
    for (const DictdEntry& e : d->lookup(QString::fromUtf8(argv[i]))) {
      std::printf("[%s] pron=%s phrase=%d\n", qPrintable(e.headword), qPrintable(e.pronunciation), e.phrase);
      for (const DictdSense& s : e.senses) std::printf("   %s%s ex=%d\n", qPrintable(s.items.join(" | ")), s.tagged ? " (tagged)" : "", s.examples);
    }
}
