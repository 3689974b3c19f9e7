#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace gm {

// A value that arrives later, awaited by one coroutine. set()/fail() resume the waiting
// coroutine at once, on the calling thread; a value set before the await is kept.
template <class T>
class Deferred {
 public:
  void set(T value) {
    if (done()) return;
    value_ = std::move(value);
    wake();
  }
  void fail(std::exception_ptr error) {
    if (done()) return;
    error_ = std::move(error);
    wake();
  }
  bool done() const { return value_.has_value() || error_; }

  struct Awaiter {
    std::shared_ptr<Deferred> d;
    bool await_ready() const noexcept { return d->done(); }
    void await_suspend(std::coroutine_handle<> h) noexcept { d->handle_ = h; }
    T await_resume() {
      if (d->error_) std::rethrow_exception(d->error_);
      return std::move(*d->value_);
    }
  };

 private:
  void wake() {
    if (handle_) std::exchange(handle_, nullptr).resume();
  }
  std::optional<T> value_;
  std::exception_ptr error_;
  std::coroutine_handle<> handle_;
};

// co_await wait(deferred): keeps the deferred alive while waiting.
template <class T>
typename Deferred<T>::Awaiter wait(std::shared_ptr<Deferred<T>> d) {
  return {std::move(d)};
}

}  // namespace gm
