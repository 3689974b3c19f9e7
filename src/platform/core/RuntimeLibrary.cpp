#include "platform/core/RuntimeLibrary.h"

#include <dlfcn.h>

namespace gm {

RuntimeLibrary::RuntimeLibrary(const QString& fileName) : fileName_(fileName) {
  // RTLD_NOW: a library missing one of its own dependencies fails here, not at a later call.
  handle_ = dlopen(fileName.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    error_ = why ? QString::fromLocal8Bit(why) : QStringLiteral("%1 could not be opened").arg(fileName);
  }
}

void* RuntimeLibrary::symbol(const char* name) {
  if (!handle_) return nullptr;
  dlerror();
  void* p = dlsym(handle_, name);
  if (!p && error_.isEmpty()) error_ = QStringLiteral("%1 has no symbol %2").arg(fileName_, QString::fromLatin1(name));
  return p;
}

}  // namespace gm
