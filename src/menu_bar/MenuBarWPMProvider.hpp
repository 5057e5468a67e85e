#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "menu_bar/MainThreadObservation.hpp"
#include "models/queries/MenuBarQueries.hpp"
#include "shared/Signal.hpp"

namespace tarnwick {

class Connection;
class DatabaseManager;
class OneShotTimer;

// Today's character-weighted typing speed, in whole words per minute, for the
// keyboard layout that was current at the last start or refresh: first one
// prime read, then a database observation that delivers a fresh value after
// each change of the bursts. Main thread only; one per process, started once
// the database opens and stopped at quit.
class MenuBarWPMProvider {
public:
    enum class State { idle, running, stopped };

    struct Dependencies {
        std::shared_ptr<DatabaseManager> db;               // required
        std::function<std::string()> layoutIDProvider;    // required; main thread
        std::function<std::unique_ptr<OneShotTimer>()> makeTimer;  // required: the prime read's back-off
        MainThreadExecutor* mainThread = nullptr;          // default: the process-wide one
        TaskPool* taskPool = nullptr;                      // default: the shared one
        std::function<std::string()> dayKey;               // default: today's key; any thread
    };

    static constexpr const char* kObservationID = "menu_bar_wpm_provider";
    static constexpr int kInitialBackoffMs = 50;
    static constexpr int kMaximumBackoffMs = 400;

    explicit MenuBarWPMProvider(Dependencies dependencies);
    ~MenuBarWPMProvider();
    MenuBarWPMProvider(const MenuBarWPMProvider&) = delete;
    MenuBarWPMProvider& operator=(const MenuBarWPMProvider&) = delete;

    // None before the first value, and while today has no bursts of the layout.
    std::optional<int> wpm() const { return wpm_; }
    State state() const { return state_; }
    // After `wpm` changed (never for an equal value).
    Signal<std::optional<int>> wpmChanged;

    // From `idle` only: runs the prime read and starts the observation.
    void start();
    // From `running` only: cancels both; `wpm` keeps its value. For good.
    void stop();
    // While running: both again, with the layout and the day taken anew.
    void refresh();

    bool isPrimeFetchRunning() const { return primeRunning_; }
    bool isObservationActive() const { return observation_.isActive(); }

    // Today's weighted WPM of exactly `inputSourceId`; none without bursts or
    // characters. Any thread, on a reader connection: the query file's read,
    // under the name its callers know.
    static constexpr auto& fetchTodayWPM = menu_bar_queries::weightedBurstWPM;
    // A fetched value as shown: truncated toward zero; none stays none, and so
    // does a value that is not finite.
    static std::optional<int> wholeWPM(std::optional<double> value);

private:
    struct Token;

    void applyFetchedWPM(std::optional<double> value);
    void startPrimeFetch();
    void cancelPrimeFetch();
    void runPrimeRead(std::uint64_t generation, std::string dayKey, std::string layoutID);
    void primeReadFailed(std::uint64_t generation, std::exception_ptr error, std::string dayKey, std::string layoutID);
    void startWPMObservation();

    Dependencies deps_;
    std::shared_ptr<Token> token_;  // what the pool's results find this provider through
    std::optional<int> wpm_;
    State state_ = State::idle;
    std::uint64_t primeGeneration_ = 0;
    bool primeRunning_ = false;
    int backoffMs_ = kInitialBackoffMs;
    std::unique_ptr<OneShotTimer> backoffTimer_;
    MainThreadObservation<std::optional<double>> observation_;
};

}  // namespace tarnwick
