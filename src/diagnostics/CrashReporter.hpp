#pragma once

#include <filesystem>

namespace tarnwick {

// Leaves a crash note when the process dies of a fatal signal (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT): a small text file in the diagnostics
// folder named "tarnwick-<ms since 1970>-<pid>.crash", with the exception
// type, exception codes, termination signal and reason, the crashed thread and
// its frames (image, address, symbol). The diagnostic report reads these notes
// as crash reports. After writing, the handler puts the previous action back
// and raises the signal again, so the process still ends as it would have.
//
// The handler does only async-signal-safe work on memory prepared at install,
// except for the image lookup of each frame (dladdr), which is the common
// practice of crash handlers on this platform.
class CrashReporter {
public:
    CrashReporter() = delete;

    // Installs the handlers, writing into `folder` (created now). Call once,
    // early, on the main thread (which also gets an alternate signal stack, so
    // that a stack overflow there is noted). Returns false when the reporter
    // was already installed or `folder` cannot be used.
    static bool install(const std::filesystem::path& folder);
    // The same with the diagnostics folder of `DiagnosticsJournal`.
    static bool install();

    // Keeps memory images of this process off the disk: no core file
    // (RLIMIT_CORE 0) and not dumpable, unless a debugger is already attached
    // (PR_SET_DUMPABLE 0 would shut it out). Returns whether the process is
    // now not dumpable.
    static bool disableCoreDumps();
    // Whether a tracer (debugger) is attached to this process now.
    static bool debuggerAttached();
};

}  // namespace tarnwick
