// A run of the program for the diagnostics tests, in a process of its own so
// that it can be killed or crash. The diagnostics folder comes from
// TARNWICK_HOME, as in the application.
//
//   diagnostics_child run clean    logs, prints the session id, quits cleanly
//   diagnostics_child run killed   logs, prints the session id, waits to be killed

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "shared/AppLog.hpp"
#include "shared/DiagnosticsJournal.hpp"

using namespace tarnwick;

namespace {

int run(const std::string& ending) {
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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "run") == 0) return run(argv[2]);
    std::fprintf(stderr, "usage: diagnostics_child run clean|killed\n");
    return 2;
}
