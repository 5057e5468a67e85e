// Preloaded into a test program (LD_PRELOAD) to record the text of every
// distinct statement it runs, for the query-plan report. Each new text is
// appended to the file named by TARNWICK_SQL_TRACE, NUL-terminated.

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_set>

namespace {

std::mutex traceMutex;
std::unordered_set<std::string>* seenTexts = nullptr;
std::FILE* traceFile = nullptr;

int onTrace(unsigned, void*, void* statement, void*) {
    const char* text = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (!text || !traceFile) return 0;
    std::lock_guard lock(traceMutex);
    if (!seenTexts->insert(text).second) return 0;
    std::fwrite(text, 1, std::char_traits<char>::length(text) + 1, traceFile);
    std::fflush(traceFile);
    return 0;
}

int installTrace(sqlite3* db, const char**, const sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, onTrace, nullptr);
    return SQLITE_OK;
}

__attribute__((constructor)) void startSqlTrace() {
    const char* path = std::getenv("TARNWICK_SQL_TRACE");
    if (!path) return;
    traceFile = std::fopen(path, "ab");
    if (!traceFile) return;
    seenTexts = new std::unordered_set<std::string>();
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(installTrace));
}

}  // namespace
