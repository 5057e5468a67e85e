// A run of the program for the diagnostics tests, in a process of its own so
// that it can be killed or crash. The diagnostics folder comes from
// TARNWICK_HOME, as in the application.
//
//   diagnostics_child run clean            logs, prints the session id, quits cleanly
//   diagnostics_child run killed           logs, prints the session id, waits to be killed
//   diagnostics_child run exit             logs 200 lines and returns from main at once
//   diagnostics_child crash segv           writes through a null pointer on the main thread
//   diagnostics_child crash overflow       overflows the main thread's stack
//   diagnostics_child crash abort-thread   aborts on the second of two more threads

#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/CrashReporter.hpp"
#include "diagnostics/DiagnosticsJournal.hpp"

using namespace tarnwick;

namespace {

int run(const std::string& ending) {
    if (ending == "exit") {
        // As a short test run or a quick command ends: the journal thread is
        // still writing when exit starts tearing the process down.
        for (int i = 0; i < 200; ++i) {
            AppLog::info(AppLog::EventID::tarnwickAppDatabaseReady, {AppLog::Field::integer(AppLog::FieldKey::eventId, i)});
        }
        return 0;
    }
    auto& journal = DiagnosticsJournal::shared();
    journal.bootstrap();
    AppLog::info(AppLog::EventID::tarnwickAppDatabaseReady, {AppLog::Field::integer(AppLog::FieldKey::durationMilliseconds, 12)});
    // The health text waits for the queue, so the session and the line are on disk.
    const std::string health = journal.sessionHealthText();
    const std::string idLabel = "Current Session ID: ";
    const auto start = health.find(idLabel) + idLabel.size();
    std::printf("%s\n", health.substr(start, 36).c_str());
    std::fflush(stdout);
    if (ending == "clean") {
        journal.markCleanShutdown();
        return 0;
    }
    for (;;) ::pause();  // until killed
}

// Recursion the compiler can neither see through nor turn into a loop.
int (*volatile recurseAgain)(int) = nullptr;
[[gnu::noinline]] int recurse(int depth) {
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    return recurseAgain(depth + 1) + frame[0];
}

int crash(const std::string& how) {
    ::prctl(PR_SET_DUMPABLE, 0);  // no core file
    if (!CrashReporter::install()) return 3;
    if (how == "segv") {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    } else if (how == "overflow") {
        recurseAgain = recurse;
        return recurse(0);
    } else if (how == "abort-thread") {
        std::thread idle([] { ::pause(); });
        idle.detach();
        std::thread([] { std::abort(); }).join();
    }
    return 4;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "run") == 0) return run(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "crash") == 0) return crash(argv[2]);
    std::fprintf(stderr, "usage: diagnostics_child run clean|killed|exit, or crash segv|overflow|abort-thread\n");
    return 2;
}
