#include "models/db/SqliteLibrary.hpp"

#include "models/db/FaultInjectingVfs.hpp"
#include "models/db/PageCrypto.hpp"

#include <sqlite3.h>

#include <mutex>

namespace tarnwick {

void configureSqliteLibrary() {
    static std::once_flag once;
    // After SQLite has initialised it answers SQLITE_MISUSE and keeps its
    // defaults, which are slower but correct.
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    registerFaultInjectingVfs();
    page_crypto::install();
}

}  // namespace tarnwick
