#include "platform/core/FileWriter.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/core/Log.h"

namespace gm {

struct FileWriter::State : std::enable_shared_from_this<FileWriter::State> {
  struct Job {
    QString path;
    QByteArray bytes;
    WriteFunction write;
    FailureHandler onFailure;
  };

  std::mutex mutex;
  std::condition_variable wake;
  // Told when a write begins and when it ends, finished or failed.
  std::condition_variable progress;
  std::deque<Job> queue;
  bool busy = false;
  QString current;  // the path being written while busy
  std::chrono::steady_clock::time_point currentSince;
  std::uint64_t started = 0;
  bool stopping = false;
  std::atomic<bool> background{false};
  std::thread thread;

  void run() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return stopping || !queue.empty(); });
        if (queue.empty()) return;  // stopping, and everything is written
        job = std::move(queue.front());
        queue.pop_front();
        busy = true;
        current = job.path;
        currentSince = std::chrono::steady_clock::now();
        ++started;
      }
      progress.notify_all();
      QString error;
      const bool ok = job.write(job.path, job.bytes, &error);
      if (!ok && job.onFailure) report(std::move(job.onFailure), error);
      job = Job{};
      {
        std::lock_guard lock(mutex);
        busy = false;
        current.clear();
      }
      progress.notify_all();
    }
  }

  // Failures are told where the caller lives, the application's thread: from its
  // event loop, or at the latest when it drains the writer.
  std::vector<std::pair<FailureHandler, QString>> failures;

  // Only the failure that finds the list empty posts a delivery; later ones join that batch. The
  // weak pointer turns a delivery that outlives the writer into a no-op.
  void report(FailureHandler handler, const QString& error) {
    bool first = false;
    {
      std::lock_guard lock(mutex);
      first = failures.empty();
      failures.emplace_back(std::move(handler), error);
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (first && app) {
      QMetaObject::invokeMethod(
          app,
          [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->deliverFailures();
          },
          Qt::QueuedConnection);
    }
  }

  // The list is swapped out so that handlers run without the mutex and may call the writer again.
  void deliverFailures() {
    std::vector<std::pair<FailureHandler, QString>> due;
    {
      std::lock_guard lock(mutex);
      due.swap(failures);
    }
    for (auto& [handler, error] : due) handler(error);
  }
};

FileWriter& FileWriter::shared() {
  // Kept for the process; the application drains it before exit.
  static auto* writer = new FileWriter;
  return *writer;
}

FileWriter::FileWriter() : state_(std::make_shared<State>()) {}

FileWriter::~FileWriter() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake.notify_all();
  if (state_->thread.joinable()) state_->thread.join();
}

void FileWriter::setBackground(bool on) { state_->background = on; }

bool FileWriter::background() const { return state_->background; }

void FileWriter::write(QString path, QByteArray bytes, WriteFunction writeFunction, FailureHandler onFailure) {
  if (!state_->background) {
    // In order with whatever the writer still holds.
    drain();
    QString error;
    if (!writeFunction(path, bytes, &error) && onFailure) onFailure(error);
    return;
  }
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->thread.joinable()) state_->thread = std::thread([state = state_.get()] { state->run(); });
    auto queued = std::find_if(state_->queue.begin(), state_->queue.end(),
                               [&](const State::Job& job) { return job.path == path; });
    if (queued != state_->queue.end()) {
      // Not begun yet: its bytes are stale already.
      *queued = {std::move(path), std::move(bytes), std::move(writeFunction), std::move(onFailure)};
      return;
    }
    state_->queue.push_back({std::move(path), std::move(bytes), std::move(writeFunction), std::move(onFailure)});
  }
  state_->wake.notify_one();
}

void FileWriter::drain() {
  {
    std::unique_lock lock(state_->mutex);
    state_->progress.wait(lock, [this] { return state_->queue.empty() && !state_->busy; });
  }
  state_->deliverFailures();
}

bool FileWriter::drainBeforeExit(std::chrono::milliseconds stallLimit) {
  State& s = *state_;
  QStringList unwritten;
  {
    std::unique_lock lock(s.mutex);
    const auto done = [&] { return s.queue.empty() && !s.busy; };
    while (!done()) {
      // A write that has not begun yet is waited for as long as one under way.
      const std::uint64_t job = s.started;
      const auto since = s.busy ? s.currentSince : std::chrono::steady_clock::now();
      const bool moved = s.progress.wait_until(lock, since + stallLimit, [&] { return done() || s.started != job; });
      if (moved) continue;
      if (s.busy) unwritten << s.current;
      for (const State::Job& queued : s.queue) unwritten << queued.path;
      break;
    }
  }
  s.deliverFailures();
  for (const QString& path : unwritten) {
    logLine(QStringLiteral("[FileWriter] Quit before %1 was written: the disk did not finish a write in %2 s. "
                           "The file keeps its previous content.")
                .arg(path)
                .arg(QString::number(double(stallLimit.count()) / 1000)));
  }
  return unwritten.isEmpty();
}

namespace {
std::atomic<bool> g_drainAtExit{false};
}

void FileWriter::drainSharedAtExit() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_drainAtExit = true;
    // For an exit that does not pass through exit() below (the end of main).
    std::atexit([] { FileWriter::shared().drainBeforeExit(); });
  });
}

}  // namespace gm

// Qt's X11 backend ends the process with exit(1) when the X connection breaks, from
// inside the event loop. By the time an exit handler runs, the handlers registered
// after it have destroyed static objects that other threads are still using, and a
// wait for the disk there gives those threads time to trip over them. So the drain
// runs in exit() itself, before any handler.
extern "C" void exit(int status) noexcept {
  using Exit = void (*)(int);
  static const auto real = reinterpret_cast<Exit>(::dlsym(RTLD_NEXT, "exit"));
  if (gm::g_drainAtExit) gm::FileWriter::shared().drainBeforeExit();
  if (real) real(status);
  ::_exit(status);
}
