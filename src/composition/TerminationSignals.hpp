#pragma once

#include <functional>

class QApplication;

namespace tarnwick {

// Installed on the first line of `main`, so a SIGTERM (logout, `kill`),
// SIGINT or SIGHUP in the first moments of start-up waits in a pipe for the
// event loop instead of killing the process.
void catchTerminationSignals();

// What a caught signal does. Until the quit path exists, start-up ends where
// it is: a dialog it shows (another copy running, a folder it cannot use)
// closes, so `main` returns; once it exists, the signal quits through it, as
// the menu does. Needs `catchTerminationSignals` to have run; `app` outlives it.
class TerminationSignals {
public:
    // Reads the pipe in every event loop from here on, a dialog's among them.
    explicit TerminationSignals(QApplication& app);
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // From now on a signal quits through `requestQuit`; one that came before
    // does at once.
    void quitThrough(std::function<void()> requestQuit);
    // Whether a signal came while there was no quit path yet.
    bool pending() const { return pending_; }

private:
    void terminate();

    std::function<void()> requestQuit_;
    bool pending_ = false;
};

}  // namespace tarnwick
