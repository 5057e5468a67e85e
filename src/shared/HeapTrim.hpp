#pragma once

namespace tarnwick {

// Hands the heap's free pages back to the system. A job that walked the
// history leaves tens of megabytes freed in the allocator's per-thread pools,
// which it keeps (and counts as resident) until asked; call this once such a
// job is done. Takes a few milliseconds; never on the GUI thread.
void releaseFreedHeapMemory();

}  // namespace tarnwick
