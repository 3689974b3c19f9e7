#pragma once

#include <QProcessEnvironment>

namespace gm {

// The allocator keeps the pages of freed memory for reuse; after a big release
// (data unloaded, start-up loading done) nothing reuses them soon, so they are
// handed back to the system.

// One allocator arena for the worker threads besides the main thread's: each
// thread that allocates would otherwise get an arena of its own whose freed
// pages stay with it. Call it first in main, before any thread starts.
void limitAllocatorArenas();

// Hands the allocator's free pages back a little later, off the event loop.
// Calls close together give one trim. Safe from any thread.
void returnFreedMemorySoon();

// The same at once, on the calling thread.
void returnFreedMemory();

// env for a helper program, with this process's allocator preloaded and set up as
// here: the language tools build their tables from many small blocks, and with it
// they hold a third less memory. env unchanged when the allocator is the system's.
QProcessEnvironment withProcessAllocator(QProcessEnvironment env);

}  // namespace gm
