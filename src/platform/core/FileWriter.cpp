/*
 * Queues writes for a single worker thread and brings their failures back to the application's
 * thread. Callers append jobs under the mutex; the worker takes them from the front, writes with
 * the lock released, and stores a failure before it clears `busy`. drain() waits for an empty
 * queue with nothing in progress, then runs the stored failure handlers on its own thread, so it
 * misses none from the writes it waited for.
 */
#include "platform/core/FileWriter.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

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
  std::condition_variable idle;
  std::deque<Job> queue;
  bool busy = false;
  bool stopping = false;
  std::atomic<bool> background{false};
  std::thread thread;

  void run() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return stopping || !queue.empty(); });
        // Stopping alone does not end the loop: jobs still queued at destruction are written
        // first.
        if (queue.empty()) return;  // stopping, and everything is written
        job = std::move(queue.front());
        queue.pop_front();
        busy = true;
      }
      QString error;
      const bool ok = job.write(job.path, job.bytes, &error);
      if (!ok && job.onFailure) report(std::move(job.onFailure), error);
      // Frees the bytes and whatever the functions captured now, before idle is announced and not
      // after the next wait.
      job = Job{};
      {
        std::lock_guard lock(mutex);
        busy = false;
        if (queue.empty()) idle.notify_all();
      }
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
    // Started by the first background write, under the lock so that two callers cannot both start
    // it. The raw pointer holds because the destructor joins the thread before the state is
    // released.
    if (!state_->thread.joinable()) state_->thread = std::thread([state = state_.get()] { state->run(); });
    state_->queue.push_back({std::move(path), std::move(bytes), std::move(writeFunction), std::move(onFailure)});
  }
  state_->wake.notify_one();
}

void FileWriter::drain() {
  {
    std::unique_lock lock(state_->mutex);
    state_->idle.wait(lock, [this] { return state_->queue.empty() && !state_->busy; });
  }
  state_->deliverFailures();
}

}  // namespace gm
