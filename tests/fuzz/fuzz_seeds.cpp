// Writes each cache target's seed into <corpus>/<target>/seed.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

#include "CacheTargets.h"
#include "platform/core/Log.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
    return 2;
  }
  gm::setLogSink([](gm::LogChannel, const QString&) {});
  for (const gm::fuzz::Target& t : gm::fuzz::cacheTargets()) {
    // An empty seed counts as a failure in the check below, so a cache target without a seed ends
    // the run with 1.
    const QByteArray seed = gm::fuzz::cacheSeed(QString::fromLatin1(t.name));
    const QString folder = QString::fromLocal8Bit(argv[1]) + u'/' + QString::fromLatin1(t.name);
    QFile f(folder + QStringLiteral("/seed"));
    // The conditions run left to right, so the folder exists before the file is opened. Seeds
    // already written for earlier targets stay when this returns 1.
    if (seed.isEmpty() || !QDir().mkpath(folder) || !f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(seed) != seed.size()) {
      std::fprintf(stderr, "%s: no seed written\n", t.name);
      return 1;
    }
  }
  return 0;
}
