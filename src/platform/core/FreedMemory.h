#pragma once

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

}  // namespace gm
