/*
 * Gives tests a controlled environment: private folders, captured log output, a settable clock,
 * event-loop waits, a FIFO that blocks its reader, and pixel measurements. The scoped classes save
 * the process-wide setting they replace when constructed and put it back when destroyed, so nested
 * instances must end in reverse order. The FIFO instead shares its state, under one mutex, with a
 * detached watchdog thread. The image helpers work on plain pixel values and keep no state.
 */
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <condition_variable>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/core/UserDefaults.h"

namespace gm::test {

namespace {
// A null value means the variable did not exist and is removed again; an empty but non-null value
// is restored as an empty variable.
void setOrUnset(const char* name, const QByteArray& value) {
  if (value.isNull()) {
    qunsetenv(name);
  } else {
    qputenv(name, value);
  }
}
}  // namespace

ScopedHome::ScopedHome()
    : oldHome_(qgetenv("HOME")),
      oldConfig_(qgetenv("XDG_CONFIG_HOME")),
      oldData_(qgetenv("XDG_DATA_HOME")),
      oldCache_(qgetenv("XDG_CACHE_HOME")) {
  if (!qEnvironmentVariableIsSet("HOME")) oldHome_ = QByteArray();
  if (!qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) oldConfig_ = QByteArray();
  if (!qEnvironmentVariableIsSet("XDG_DATA_HOME")) oldData_ = QByteArray();
  if (!qEnvironmentVariableIsSet("XDG_CACHE_HOME")) oldCache_ = QByteArray();
  QDir().mkpath(configHome());
  QDir().mkpath(dataHome());
  qputenv("HOME", dir_.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
  qputenv("XDG_DATA_HOME", dataHome().toUtf8());
  qputenv("XDG_CACHE_HOME", (dir_.path() + "/cache").toUtf8());
  // Must follow the new variables, so that defaults created from here on see the temporary
  // folders.
  UserDefaults::resetStandard();
}

ScopedHome::~ScopedHome() {
  UserDefaults::resetStandard();
  setOrUnset("HOME", oldHome_);
  setOrUnset("XDG_CONFIG_HOME", oldConfig_);
  setOrUnset("XDG_DATA_HOME", oldData_);
  setOrUnset("XDG_CACHE_HOME", oldCache_);
}

QString ScopedHome::configHome() const { return dir_.path() + "/config"; }
QString ScopedHome::dataHome() const { return dir_.path() + "/data"; }

LogCapture::LogCapture() {
  // The sink captures this, so the object must stay at its address until the destructor puts the
  // previous sink back.
  previous_ = setLogSink([this](LogChannel channel, const QString& line) {
    (channel == LogChannel::Log ? log_ : output_).append(line);
  });
}

LogCapture::~LogCapture() { setLogSink(std::move(previous_)); }

FixedClock::FixedClock(Date start) : now_(std::make_shared<Date>(start)) {
  // The clock function owns a share of the value rather than pointing at this object, so a copy of
  // it stays valid after the object is gone.
  auto now = now_;
  previous_ = setClock([now] { return *now; });
}

FixedClock::~FixedClock() { setClock(std::move(previous_)); }

bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  QDeadlineTimer deadline(timeout);
  while (!predicate()) {
    // Asks once more, because the condition may have become true between the loop's check and the
    // expiry.
    if (deadline.hasExpired()) return predicate();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

void spinFor(std::chrono::milliseconds duration) {
  QDeadlineTimer deadline(duration);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
}

bool libraryMapped(const QString& soname) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const int slash = line.indexOf('/');
    // Mappings without a path, such as anonymous memory, have no slash.
    if (slash < 0) continue;
    const QString file = QFileInfo(QString::fromLocal8Bit(line.mid(slash))).fileName();
    // The dot keeps "libmecab.so.2" from matching "libmecab.so.20" while still accepting
    // "libmecab.so.2.0.0".
    if (file == soname || file.startsWith(soname + u'.')) return true;
  }
  return false;
}

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFileBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Held by both the BlockingFifo and its watchdog thread, so it outlives whichever ends first.
struct BlockingFifo::Shared {
  QByteArray path;
  QByteArray bytes;
  std::chrono::milliseconds bound;
  std::mutex mutex;
  std::condition_variable changed;
  int fd = -1;
  bool fed = false, byWatchdog = false, done = false;

  // Opens the writing end without waiting: ENXIO while no reader has the FIFO open.
  bool openWriter() {
    if (fd < 0) fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    return fd >= 0;
  }
  // Called with the mutex held.
  void feedLocked(bool watchdog) {
    // Only the first call writes, so byWatchdog records who got there first and later calls leave
    // it alone.
    if (fed) return;
    fed = true;
    byWatchdog = watchdog;
    if (fd < 0) fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);  // no reader: nothing waits
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))) {  // replaced by a file meanwhile
      ::close(fd);
      fd = -1;
    }
    // Back to blocking mode, so a payload larger than the pipe's buffer waits for the reader to
    // drain it instead of failing with EAGAIN. The loop handles partial writes, and closing gives
    // the reader its end of file.
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) break;
        done += n;
      }
      ::close(fd);
      fd = -1;
    }
    changed.notify_all();
  }
};

BlockingFifo::BlockingFifo(const QString& path, QByteArray bytes, std::chrono::milliseconds bound)
    : shared_(std::make_shared<Shared>()) {
  shared_->path = QFile::encodeName(path);
  shared_->bytes = std::move(bytes);
  shared_->bound = bound;
  // A reader that closes before the bytes are all written must not end the test.
  ::signal(SIGPIPE, SIG_IGN);
  // mkfifo fails if the path already exists; made() is then false and no watchdog starts.
  made_ = ::mkfifo(shared_->path.constData(), 0600) == 0;
  if (!made_) return;
  std::thread([s = shared_] {
    std::unique_lock lock(s->mutex);
    // wait_for returns the predicate's value, so this feeds only when the bound ran out with
    // neither flag set.
    if (!s->changed.wait_for(lock, s->bound, [&] { return s->fed || s->done; })) s->feedLocked(true);
  }).detach();
}

BlockingFifo::~BlockingFifo() {
  // The guard unlocks at the end of this body, before the shared_ member is released.
  std::lock_guard lock(shared_->mutex);
  shared_->feedLocked(false);
  shared_->done = true;
  shared_->changed.notify_all();
}

bool BlockingFifo::waitForReader() {
  const auto deadline = std::chrono::steady_clock::now() + shared_->bound;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      // Locked for one attempt at a time, so feed() or the watchdog can get in between polls.
      std::lock_guard lock(shared_->mutex);
      if (shared_->fed) return false;
      if (shared_->openWriter()) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

void BlockingFifo::feed() {
  std::lock_guard lock(shared_->mutex);
  shared_->feedLocked(false);
}

bool BlockingFifo::fedByWatchdog() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->byWatchdog;
}

ImageDifference imageDifference(const QImage& a, const QImage& b, int tolerance) {
  // With different sizes no pixels are compared, and the count is the area of the first image.
  if (a.size() != b.size()) return {a.width() * a.height(), {0, 0}};
  ImageDifference d;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      // A difference equal to the tolerance still matches: with 2, 100 against 102 passes and 103
      // counts. Alpha is ignored.
      if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
          std::abs(qBlue(p) - qBlue(q)) > tolerance) {
        if (!d.count) d.first = {x, y};
        ++d.count;
      }
    }
  return d;
}

namespace {
// Turns an sRGB channel from 0 to 255 into linear light from 0 to 1.
double channel(double c) {
  c /= 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double luminance(const QColor& c) {
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}
}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  // The order of the colours does not matter. Black and white give 1.05 / 0.05 = 21, equal colours
  // give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

RegionInk regionInk(const QImage& image, const QRect& region) {
  // Clipped to the image; if nothing is left, both colours stay invalid and the contrast stays 1.
  const QRect r = region & image.rect();
  QHash<QRgb, int> counts;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y) | 0xff000000u];
  RegionInk result;
  int most = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    // On a tie the colour met first wins, and the order of a QHash is unspecified.
    if (it.value() > most) {
      most = it.value();
      result.background = QColor(it.key());
    }
  }
  // A region of a single colour keeps this ink and a contrast of 1. With 90 white and 10 black
  // pixels, the background is white, the ink black and the contrast 21.
  result.ink = result.background;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    const double c = contrastRatio(QColor(it.key()), result.background);
    if (c > result.contrast) {
      result.contrast = c;
      result.ink = QColor(it.key());
    }
  }
  return result;
}

}  // namespace gm::test

