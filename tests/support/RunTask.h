#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <exception>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace gm::test {

// Runs the event loop until a task ends and returns its result, rethrowing what it
// threw (QCoro::waitFor would wait for ever on a throwing task). Fails after the timeout.
template <class T>
T runTask(QCoro::Task<T> task, int timeoutMs = 60000) {
  std::optional<T> result;
  std::exception_ptr error;
  bool done = false;
  auto runner = [&]() -> QCoro::Task<void> {
    try {
      result.emplace(co_await std::move(task));
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
  };
  auto running = runner();
  QElapsedTimer clock;
  clock.start();
  while (!done && clock.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  if (!done) throw std::runtime_error("runTask: the task did not finish in time");
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}

inline void runTask(QCoro::Task<void> task, int timeoutMs = 60000) {
  auto wrap = [](QCoro::Task<void> t) -> QCoro::Task<bool> {
    co_await std::move(t);
    co_return true;
  };
  runTask<bool>(wrap(std::move(task)), timeoutMs);
}

}  // namespace gm::test
