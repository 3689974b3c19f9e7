// One save by the program's own code, as a separate process so that a file-size
// limit or SIGKILL hits only it.
//
//   glossmere_save_child <kind> <file> <bytes> [--limit <bytes>] [--loop [--from <generation>]]
//
// kind: "atomic" (writeFileAtomically), "records" (a data file of review cards
// through JSONArrayFile, loaded first as a store does) or "defaults" (one
// preference in the preferences file). The new content is about <bytes> long.
// --limit: the process may not grow a file beyond that many bytes
// (RLIMIT_FSIZE with SIGXFSZ ignored, so a write fails with EFBIG as on a full
// disk with ENOSPC). --loop: saves generation after generation until killed,
// printing each generation once it is saved. Log lines go to standard error.
#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/resource.h>

#include "platform/core/AtomicFile.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "records/JSONArrayFile.h"

using namespace gm;

namespace {

// A file's content for one generation: the generation, then filler, so that a
// reader can tell a complete file of any generation from a torn one.
QByteArray atomicContent(qint64 generation, qint64 bytes) {
  QByteArray head = "generation " + QByteArray::number(generation) + "\n";
  return head + QByteArray(std::max<qint64>(0, bytes - head.size() - 4), 'x') + "\nend";
}

// Cards of one generation whose file is at least `bytes` long.
std::vector<ReviewCard> cards(qint64 generation, qint64 bytes) {
  std::vector<ReviewCard> list;
  QByteArray text;
  for (int i = 0; static_cast<qint64>(text.size()) < bytes; ++i) {
    ReviewCard c;
    c.id = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')));
    c.sourceText = QStringLiteral("word %1").arg(i);
    c.translation = QStringLiteral("generation %1").arg(generation);
    c.nextNotificationDate = 1000.5;
    c.dateAdded = 1000.5;
    appendJson(text, c);
    text.push_back(',');
    list.push_back(c);
  }
  return list;
}

// The program's saver of one kind, set up as the program sets it up.
class Saver {
 public:
  Saver(const QString& kind, const QString& path) : kind_(kind), path_(path) {
    if (kind == u"records") {
      records_.emplace(path, QStringLiteral("ReviewDeckStore"));
      records_->load<ReviewCard>();
    } else if (kind == u"defaults") {
      defaults_.emplace(path);
    } else if (kind != u"atomic") {
      std::fprintf(stderr, "unknown kind\n");
      std::exit(2);
    }
  }

  // False when the save reported a failure.
  bool save(qint64 generation, qint64 bytes) {
    if (records_) {
      records_->save(cards(generation, bytes));
      return true;
    }
    if (defaults_) {
      defaults_->setString(QStringLiteral("filler"),
                           QString::number(generation) + u':' + QString(static_cast<qsizetype>(bytes), u'x'));
      return true;
    }
    QString error;
    if (writeFileAtomically(path_, atomicContent(generation, bytes), &error)) return true;
    logLine(QStringLiteral("[child] %1").arg(error));
    return false;
  }

 private:
  QString kind_, path_;
  std::optional<JSONArrayFile> records_;
  std::optional<UserDefaults> defaults_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments();
  args.removeFirst();
  auto option = [&](const QString& name) -> qint64 {
    const qsizetype at = args.indexOf(name);
    if (at < 0 || at + 1 >= args.size()) return 0;
    const qint64 value = args[at + 1].toLongLong();
    args.remove(at, 2);
    return value;
  };
  const qint64 limit = option(QStringLiteral("--limit"));
  const qint64 from = option(QStringLiteral("--from"));
  const bool loop = args.removeAll(QStringLiteral("--loop")) > 0;
  if (args.size() != 3) {
    std::fprintf(stderr,
                 "usage: glossmere_save_child <atomic|records|defaults> <file> <bytes> [--limit <bytes>] "
                 "[--loop [--from <generation>]]\n");
    return 2;
  }
  const qint64 bytes = args[2].toLongLong();
  Saver saver(args[0], args[1]);
  if (limit > 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    if (setrlimit(RLIMIT_FSIZE, &r) != 0) return 3;
  }
  if (!loop) return saver.save(1, bytes) ? 0 : 1;
  for (qint64 generation = std::max<qint64>(from, 1);; ++generation) {
    saver.save(generation, bytes);
    // A kill may land before or after this line.
    std::fprintf(stdout, "%lld\n", static_cast<long long>(generation));
    std::fflush(stdout);
  }
}
