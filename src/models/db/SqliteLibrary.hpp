#pragma once

namespace tarnwick {

// Sets SQLite's process-wide options once, before the library's first use;
// every path that opens or initialises SQLite calls it first. Memory
// statistics stay off: every allocation of every connection would take their
// one global lock, and reads on parallel connections would wait on each other.
// The fault-injecting VFS is made the default here, before any file opens,
// and the page codec's crypto replaced before any database is keyed.
void configureSqliteLibrary();

}  // namespace tarnwick
