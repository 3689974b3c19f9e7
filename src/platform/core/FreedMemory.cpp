#include "platform/core/FreedMemory.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>
#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace gm {
namespace {

// Long enough for the releases of one burst (a session's data, its caches) to
// come together, short enough that the memory is back before anyone looks.
constexpr int kTrimDelayMs = 2000;

std::atomic<bool> trimPending{false};

}  // namespace

void limitAllocatorArenas() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 2);
#endif
}

void returnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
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
