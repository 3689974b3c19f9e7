#pragma once

#include <QCoreApplication>
#include <qcoro/qcorotask.h>
#include <exception>
#include <optional>

namespace gm::bench {

// Runs the event loop until the task ends (benchmarks have no nested-loop helper).
template <class T>
T run(QCoro::Task<T> task) {
  std::optional<T> result;
  std::exception_ptr error;
  auto runner = [&]() -> QCoro::Task<void> {
    try {
      result.emplace(co_await std::move(task));
    } catch (...) {
      error = std::current_exception();
    }
  };
  auto running = runner();
  while (!result && !error) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}

}  // namespace gm::bench
