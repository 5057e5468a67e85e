// Preloaded into a test program (LD_PRELOAD) to record the text of every
// distinct statement it runs, for the query-plan report. Each new text is
// appended to the file named by TARNWICK_SQL_TRACE, NUL-terminated.
//
// With TARNWICK_SQL_PROFILE set instead, it appends one line per finished
// statement that ran at least 50 ms or raised SQLite's memory high-water mark
// by 8 MB or more: milliseconds, the milliseconds its thread ran meanwhile (-1
// where another statement began on the thread before it finished), the
// high-water mark in MB since the previous line, and the statement's first
// 160 characters. For finding long holds, large sorts and reads that wait in
// the running program. TARNWICK_SQL_PROFILE_MIN_MS sets another threshold
// than 50 ms. With TARNWICK_SQL_PROFILE_TIMES=1 each line begins with two more
// columns: the milliseconds since the program started when the statement
// finished, and its thread's id.

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>
#include <mutex>
#include <string>
#include <unordered_set>

namespace {

std::mutex traceMutex;
std::unordered_set<std::string>* seenTexts = nullptr;
std::FILE* traceFile = nullptr;
std::FILE* profileFile = nullptr;
double profileMinMs = 50;
bool profileTimes = false;
timespec loadedAt{};

int onTrace(unsigned, void*, void* statement, void*) {
    const char* text = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (!text || !traceFile) return 0;
    std::lock_guard lock(traceMutex);
    if (!seenTexts->insert(text).second) return 0;
    std::fwrite(text, 1, std::char_traits<char>::length(text) + 1, traceFile);
    std::fflush(traceFile);
    return 0;
}

thread_local const void* runningStatement = nullptr;
thread_local double runningSince = 0;

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// `detail` is the statement's text at its start, its elapsed nanoseconds at its end.
int onProfile(unsigned kind, void*, void* statement, void* detail) {
    if (kind == SQLITE_TRACE_STMT) {
        // A trigger's start is traced too, as a comment: the statement still runs.
        const char* text = static_cast<const char*>(detail);
        if (text[0] == '-' && text[1] == '-') return 0;
        runningStatement = statement;
        runningSince = threadCpuMs();
        return 0;
    }
    const double cpuMs = runningStatement == statement ? threadCpuMs() - runningSince : -1;
    const double ms = static_cast<double>(*static_cast<sqlite3_int64*>(detail)) / 1e6;
    const sqlite3_int64 used = sqlite3_memory_used();
    const sqlite3_int64 highWater = sqlite3_memory_highwater(1);
    if (ms < profileMinMs && highWater - used < 8 * 1024 * 1024) return 0;
    const char* text = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    std::string shown(text ? text : "");
    if (shown.size() > 160) shown.resize(160);
    for (char& c : shown) {
        if (c == '\n' || c == '\t') c = ' ';
    }
    std::lock_guard lock(traceMutex);
    if (profileTimes) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const double sinceMs = static_cast<double>(now.tv_sec - loadedAt.tv_sec) * 1e3 +
                               static_cast<double>(now.tv_nsec - loadedAt.tv_nsec) / 1e6;
        std::fprintf(profileFile, "%.1f\t%ld\t", sinceMs, static_cast<long>(gettid()));
    }
    std::fprintf(profileFile, "%.1f\t%.1f\t%.1f\t%s\n", ms, cpuMs, static_cast<double>(highWater) / 1048576.0,
                 shown.c_str());
    std::fflush(profileFile);
    return 0;
}

int installTrace(sqlite3* db, const char**, const sqlite3_api_routines*) {
    if (profileFile) {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, onProfile, nullptr);
    } else {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, onTrace, nullptr);
    }
    return SQLITE_OK;
}

__attribute__((constructor)) void startSqlTrace() {
    if (const char* profile = std::getenv("TARNWICK_SQL_PROFILE")) {
        profileFile = std::fopen(profile, "a");
        if (const char* minimum = std::getenv("TARNWICK_SQL_PROFILE_MIN_MS")) profileMinMs = std::atof(minimum);
        if (const char* times = std::getenv("TARNWICK_SQL_PROFILE_TIMES")) profileTimes = times[0] == '1';
        clock_gettime(CLOCK_MONOTONIC, &loadedAt);
        if (profileFile) sqlite3_auto_extension(reinterpret_cast<void (*)()>(installTrace));
        return;
    }
    const char* path = std::getenv("TARNWICK_SQL_TRACE");
    if (!path) return;
    traceFile = std::fopen(path, "ab");
    if (!traceFile) return;
    seenTexts = new std::unordered_set<std::string>();
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(installTrace));
}

}  // namespace
