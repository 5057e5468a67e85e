#pragma once

namespace tarnwick {

// Registers, once and as the default, a VFS that passes every call to the
// system's own and fails the writes, syncs, reads and truncations that
// `FaultInjection` armed, with the codes a full or failing disk gives
// (SQLITE_FULL, SQLITE_IOERR_*) and the matching errno. Disarmed, a call costs
// one relaxed atomic load more. Every database file goes through it: the
// history, its journal and WAL, and the scratch files whose VFS sits on top.
void registerFaultInjectingVfs();

}  // namespace tarnwick
