// SIGKILL during saves, run by hand:
//
//   glossmere_kill_harness [--kills N] [--kinds atomic,records,defaults] [--bytes B]
//                          [--max-delay-ms D] [--seed S] [--folder DIR]
//
// For each kind, starts glossmere_save_child in its loop mode N times on the
// same file and kills it with SIGKILL after a random delay. After every kill
// the file must hold one complete generation, no older than the last one the
// child reported saved; nothing may have been moved aside as damaged. Counts
// the leftovers of interrupted saves, and checks that a final start of the
// program's code removed them. Exit status 0 when no fault was found.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <optional>

namespace {

struct Figures {
  int kills = 0;
  int intact = 0;
  int noFileYet = 0;
  int torn = 0;
  int stale = 0;
  int movedAside = 0;
  int killsLeavingLeftovers = 0;
  int leftoversAfterFinalStart = 0;
  qint64 savesReported = 0;
};

// The generation a complete file holds, or none for a torn or foreign one.
std::optional<qint64> generationOf(const QString& kind, const QByteArray& bytes, qint64 size) {
  if (kind == u"atomic") {
    const qsizetype eol = bytes.indexOf('\n');
    if (!bytes.startsWith("generation ") || eol < 0 || !bytes.endsWith("\nend")) return std::nullopt;
    bool ok = false;
    const qint64 g = bytes.mid(11, eol - 11).toLongLong(&ok);
    const qint64 expected = std::max<qint64>(bytes.left(eol + 1).size() + 4, size);
    if (!ok || bytes.size() != expected) return std::nullopt;
    return g;
  }
  // JSON: a whole array of cards of one generation, or a whole preferences object.
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError) return std::nullopt;
  if (kind == u"records") {
    const QJsonArray cards = document.array();
    if (!document.isArray() || cards.isEmpty()) return std::nullopt;
    const QString first = cards.first().toObject().value(QStringLiteral("translation")).toString();
    for (const QJsonValue& card : cards) {
      if (card.toObject().value(QStringLiteral("translation")).toString() != first) return std::nullopt;
    }
    if (!first.startsWith(QStringLiteral("generation "))) return std::nullopt;
    return first.mid(11).toLongLong();
  }
  const QString filler = document.object().value(QStringLiteral("filler")).toString();
  const qsizetype colon = filler.indexOf(u':');
  if (!document.isObject() || colon < 0 || filler.size() - colon - 1 != size) return std::nullopt;
  return filler.left(colon).toLongLong();
}

int leftovers(const QString& folder, const QString& name) {
  const QRegularExpression pattern(QStringLiteral("^%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(name)));
  int n = 0;
  for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden)) n += pattern.match(f).hasMatch();
  return n;
}

void removeLeftovers(const QString& folder, const QString& name) {
  const QRegularExpression pattern(QStringLiteral("^%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(name)));
  for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
    if (pattern.match(f).hasMatch()) QFile::remove(folder + u'/' + f);
  }
}

qint64 lastReported(const QByteArray& output, qint64 previous) {
  qint64 last = previous;
  for (const QByteArray& line : output.split('\n')) {
    bool ok = false;
    const qint64 g = line.trimmed().toLongLong(&ok);
    if (ok) last = std::max(last, g);
  }
  return last;
}

Figures runKind(const QString& kind, const QString& folder, int kills, qint64 bytes, int maxDelayMs,
                QRandomGenerator& random) {
  const QString name = kind == u"atomic" ? QStringLiteral("export.csv")
                       : kind == u"records" ? QStringLiteral("review_deck.json")
                                            : QStringLiteral("Glossmere.json");
  const QString path = folder + u'/' + name;
  Figures f;
  qint64 acknowledged = 0;
  for (int i = 0; i < kills; ++i) {
    QProcess child;
    child.start(QStringLiteral(GLOSSMERE_SAVE_CHILD),
                {kind, path, QString::number(bytes), QStringLiteral("--loop"), QStringLiteral("--from"),
                 QString::number(acknowledged + 1)});
    if (!child.waitForStarted(10000)) {
      std::fprintf(stderr, "could not start %s\n", GLOSSMERE_SAVE_CHILD);
      std::exit(2);
    }
    // Mostly after the first save is under way, now and then during start-up.
    if (random.bounded(8) != 0) child.waitForReadyRead(5000);
    QThread::usleep(random.bounded(static_cast<quint32>(maxDelayMs) * 1000 + 1));
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    child.waitForFinished(10000);
    ++f.kills;
    const qint64 reported = lastReported(child.readAllStandardOutput(), acknowledged);
    f.savesReported += reported - acknowledged;

    const int left = leftovers(folder, name);
    if (left > 0) ++f.killsLeavingLeftovers;
    if (kind == u"atomic") removeLeftovers(folder, name);  // nothing of the program reads this file
    if (!QDir(folder).entryList({name + QStringLiteral(".corrupt-*")}, QDir::Files).isEmpty()) ++f.movedAside;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      if (reported == 0) {
        ++f.noFileYet;
      } else {
        ++f.torn;  // a saved file disappeared
      }
      continue;
    }
    const auto g = generationOf(kind, file.readAll(), bytes);
    if (!g) {
      ++f.torn;
      std::fprintf(stderr, "%s: kill %d left a torn file\n", qPrintable(kind), i + 1);
      QFile::copy(path, path + QStringLiteral(".torn-%1").arg(i + 1));
      continue;
    }
    if (*g < reported) {
      ++f.stale;
      std::fprintf(stderr, "%s: kill %d: file holds generation %lld, %lld was reported saved\n", qPrintable(kind),
                   i + 1, static_cast<long long>(*g), static_cast<long long>(reported));
    } else {
      ++f.intact;
    }
    acknowledged = std::max(reported, *g);
  }
  // One more start of the program's code, allowed to finish.
  if (kind != u"atomic") {
    QProcess last;
    last.start(QStringLiteral(GLOSSMERE_SAVE_CHILD), {kind, path, QString::number(bytes)});
    last.waitForFinished(30000);
    f.leftoversAfterFinalStart = leftovers(folder, name);
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments();
  auto option = [&](const QString& key, const QString& fallback) {
    const qsizetype at = args.indexOf(key);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
  };
  if (args.contains(QStringLiteral("--help"))) {
    std::printf(
        "usage: glossmere_kill_harness [--kills N] [--kinds atomic,records,defaults] [--bytes B] "
        "[--max-delay-ms D] [--seed S] [--folder DIR]\n");
    return 0;
  }
  const int kills = option(QStringLiteral("--kills"), QStringLiteral("200")).toInt();
  const QStringList kinds = option(QStringLiteral("--kinds"), QStringLiteral("atomic,records,defaults")).split(u',');
  const qint64 bytes = option(QStringLiteral("--bytes"), QStringLiteral("65536")).toLongLong();
  const int maxDelayMs = option(QStringLiteral("--max-delay-ms"), QStringLiteral("20")).toInt();
  const quint32 seed = option(QStringLiteral("--seed"), QString::number(QRandomGenerator::system()->generate())).toUInt();
  QTemporaryDir temp;
  const QString root = option(QStringLiteral("--folder"), temp.path());
  QRandomGenerator random(seed);

  std::printf("seed %u, %d kills per kind, %lld bytes per save, delay up to %d ms, in %s\n", seed, kills,
              static_cast<long long>(bytes), maxDelayMs, qPrintable(root));
  std::printf("%-9s %6s %8s %7s %9s %5s %6s %11s %12s %11s\n", "kind", "kills", "reported", "intact", "no file",
              "torn", "stale", "moved aside", "w/ leftover", "left after");
  bool faults = false;
  for (const QString& kind : kinds) {
    const QString folder = root + u'/' + kind;
    QDir().mkpath(folder);
    const Figures f = runKind(kind, folder, kills, bytes, maxDelayMs, random);
    std::printf("%-9s %6d %8lld %7d %9d %5d %6d %11d %12d %11d\n", qPrintable(kind), f.kills,
                static_cast<long long>(f.savesReported), f.intact, f.noFileYet, f.torn, f.stale, f.movedAside,
                f.killsLeavingLeftovers, f.leftoversAfterFinalStart);
    faults = faults || f.torn || f.stale || f.movedAside || f.leftoversAfterFinalStart;
  }
  return faults ? 1 : 0;
}
