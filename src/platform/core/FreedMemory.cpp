#include "platform/core/FreedMemory.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <string>

#if defined(GLOSSMERE_WITH_JEMALLOC)
#include <dlfcn.h>
#include <jemalloc/jemalloc.h>
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(GLOSSMERE_WITH_JEMALLOC)
// Read by the allocator before main. One arena for all threads: the program
// has a handful of threads, and a loader thread's arena would otherwise keep
// its freed pages. No thread caches: over the pool's threads they hold a
// megabyte of freed blocks back from the arena, and a lookup allocates too
// little for the arena's lock to show. Pages freed by a burst are returned a
// second later, and at once by returnFreedMemory().
extern "C" {
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the allocator looks it up by name
const char* malloc_conf = "narenas:1,tcache:false,dirty_decay_ms:1000,muzzy_decay_ms:0";
}
#endif

namespace gm {
namespace {

// Long enough for the releases of one burst (a session's data, its caches) to
// come together, short enough that the memory is back before anyone looks.
constexpr int kTrimDelayMs = 2000;

std::atomic<bool> trimPending{false};

}  // namespace

void limitAllocatorArenas() {
#if !defined(GLOSSMERE_WITH_JEMALLOC) && defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 2);
#endif
}

void returnFreedMemory() {
#if defined(GLOSSMERE_WITH_JEMALLOC)
  // Every arena at once: "arena.<MALLCTL_ARENAS_ALL>.purge".
  const std::string purge = "arena." + std::to_string(MALLCTL_ARENAS_ALL) + ".purge";
  mallctl(purge.c_str(), nullptr, nullptr, nullptr, 0);
#elif defined(__GLIBC__)
  malloc_trim(0);
#endif
}

QProcessEnvironment withProcessAllocator(QProcessEnvironment env) {
#if defined(GLOSSMERE_WITH_JEMALLOC)
  // The library this process resolved, by its own path: no search path is involved.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&mallctl), &info) == 0 || !info.dli_fname) return env;
  const QString library = QString::fromLocal8Bit(info.dli_fname);
  // LD_PRELOAD separates entries with colons and spaces.
  if (!library.startsWith(u'/') || library.contains(u':') || library.contains(u' ')) return env;
  const QString preload = env.value(QStringLiteral("LD_PRELOAD"));
  if (!preload.split(QRegularExpression(QStringLiteral("[: ]")), Qt::SkipEmptyParts).contains(library))
    env.insert(QStringLiteral("LD_PRELOAD"), preload.isEmpty() ? library : library + u':' + preload);
  // Settings the user gave the allocator are theirs to keep.
  if (!env.contains(QStringLiteral("MALLOC_CONF"))) env.insert(QStringLiteral("MALLOC_CONF"), QString::fromLatin1(malloc_conf));
#endif
  return env;
}

void returnFreedMemorySoon() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    returnFreedMemory();
    return;
  }
  if (trimPending.exchange(true)) return;
  // The timer lives on the application's thread, whichever thread asked.
  QMetaObject::invokeMethod(
      app,
      [] {
        QTimer::singleShot(kTrimDelayMs, QCoreApplication::instance(), [] {
          // Trimming walks every arena: a worker does it, not the event loop.
          QThreadPool::globalInstance()->start([] {
            trimPending = false;
            returnFreedMemory();
          });
        });
      },
      Qt::QueuedConnection);
}

}  // namespace gm
