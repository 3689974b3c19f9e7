/*
 * Finds the fixed word "water" in a dictd index and prints each hit's offset, length and the text
 * read there, or FAIL.
 */
#include <QCoreApplication>
#include <cstdio>
#include "platform/translation/Dictd.h"
using namespace gm;
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString err;
  auto idx = DictdIndex::open("/usr/share/dictd/freedict-eng-spa.index", &err);
  auto dz = DictzipFile::open("/usr/share/dictd/freedict-eng-spa.dict.dz", &err);
  for (auto e : idx->find("water")) {
    auto b = dz->read(e.offset, e.length, &err);
    std::printf("%llu %llu %s %s\n", e.offset, e.length, b ? b->constData() : "FAIL", qPrintable(err));
  }
}
