#pragma once

#include <QString>

namespace gm {

// A system library opened at run time by its file name (the SONAME found at
// configure time), for a facility used too rarely to map its library, and what
// that library pulls in, at start. Opened on first use and never closed: the
// libraries keep threads and global state that must outlive their last caller.
class RuntimeLibrary {
 public:
  explicit RuntimeLibrary(const QString& fileName);
  RuntimeLibrary(const RuntimeLibrary&) = delete;
  RuntimeLibrary& operator=(const RuntimeLibrary&) = delete;

  // False when the library could not be opened or a symbol was missing;
  // error() then says which and why (the loader's own message).
  bool ok() const { return error_.isEmpty(); }
  QString error() const { return error_; }

  // Points `fn` at the symbol `name`. `fn` is declared with the header's own
  // prototype (decltype(&::name)), so the compiler checks every call. A missing
  // symbol leaves `fn` null and sets error(); later calls then fail too.
  template <typename F>
  bool resolve(F& fn, const char* name) {
    fn = reinterpret_cast<F>(symbol(name));
    return fn != nullptr;
  }

 private:
  void* symbol(const char* name);

  QString fileName_;
  void* handle_ = nullptr;
  QString error_;
};

// Resolves the header function `fn` into the member of the same name of `table`.
#define GM_RESOLVE(library, table, fn) (library).resolve((table).fn, #fn)

}  // namespace gm
