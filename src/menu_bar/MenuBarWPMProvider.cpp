#include "menu_bar/MenuBarWPMProvider.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "diagnostics/AppLog.hpp"
#include "models/DatabaseManager.hpp"
#include "shared/Formatters.hpp"
#include "view_components/FloatingPanelWindow.hpp"

namespace tarnwick {

namespace {

MenuBarWPMProvider::Dependencies resolved(MenuBarWPMProvider::Dependencies deps) {
    if (!deps.mainThread) deps.mainThread = &MainThreadExecutor::current();
    if (!deps.taskPool) deps.taskPool = &TaskPool::shared();
    if (!deps.dayKey) deps.dayKey = [] { return formatDayKey(std::chrono::system_clock::now()); };
    return deps;
}

}  // namespace

// Outlives the provider in the pool's results; cleared on the main thread
// when the provider goes.
struct MenuBarWPMProvider::Token {
    MenuBarWPMProvider* provider;
};

MenuBarWPMProvider::MenuBarWPMProvider(Dependencies dependencies)
    : deps_(resolved(std::move(dependencies))),
      token_(std::make_shared<Token>(Token{this})),
      observation_(*deps_.mainThread, *deps_.taskPool) {}

MenuBarWPMProvider::~MenuBarWPMProvider() {
    token_->provider = nullptr;
    cancelPrimeFetch();
    observation_.cancel();
}

std::optional<int> MenuBarWPMProvider::wholeWPM(std::optional<double> value) {
    const auto whole = wholeWpm(value);
    if (!whole) return std::nullopt;
    return static_cast<int>(std::clamp<std::int64_t>(*whole, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

void MenuBarWPMProvider::applyFetchedWPM(std::optional<double> value) {
    const auto whole = wholeWPM(value);
    if (whole == wpm_) return;
    wpm_ = whole;
    wpmChanged.emit(wpm_);
}

void MenuBarWPMProvider::start() {
    if (state_ != State::idle) return;
    state_ = State::running;
    startPrimeFetch();
    startWPMObservation();
}

void MenuBarWPMProvider::stop() {
    if (state_ != State::running) return;
    state_ = State::stopped;
    cancelPrimeFetch();
    observation_.cancel();
}

void MenuBarWPMProvider::refresh() {
    if (state_ != State::running) return;
    cancelPrimeFetch();
    observation_.cancel();
    startPrimeFetch();
    startWPMObservation();
}

void MenuBarWPMProvider::cancelPrimeFetch() {
    ++primeGeneration_;
    primeRunning_ = false;
    if (backoffTimer_) backoffTimer_->cancel();
}

void MenuBarWPMProvider::startPrimeFetch() {
    cancelPrimeFetch();
    primeRunning_ = true;
    backoffMs_ = kInitialBackoffMs;
    runPrimeRead(primeGeneration_, deps_.dayKey(), deps_.layoutIDProvider());
}

void MenuBarWPMProvider::runPrimeRead(std::uint64_t generation, std::string dayKey, std::string layoutID) {
    deps_.taskPool->submit(TaskPriority::userInitiated, [token = token_, db = deps_.db, main = deps_.mainThread,
                                                         generation, dayKey = std::move(dayKey),
                                                         layoutID = std::move(layoutID)]() mutable {
        std::optional<double> value;
        std::exception_ptr error;
        try {
            value = db->scheduledRead(
                "menu_bar.wpm_prime", [&](Connection& c) { return fetchTodayWPM(c, dayKey, layoutID); },
                DatabaseQueryIntent::foreground);
        } catch (...) {
            error = std::current_exception();
        }
        main->post([token, generation, value, error, dayKey = std::move(dayKey), layoutID = std::move(layoutID)] {
            auto* self = token->provider;
            if (!self || generation != self->primeGeneration_) return;  // cancelled meanwhile
            if (error) {
                self->primeReadFailed(generation, error, dayKey, layoutID);
                return;
            }
            self->primeRunning_ = false;
            self->applyFetchedWPM(value);
        });
    });
}

void MenuBarWPMProvider::primeReadFailed(std::uint64_t generation, std::exception_ptr error, std::string dayKey,
                                         std::string layoutID) {
    if (DatabaseManager::parseUnavailableState(error) != DatabaseManager::LifecycleState::closed) {
        AppLog::info(AppLog::EventID::menuBarWPMProviderMenuBarWpmPrimeFailed);
        primeRunning_ = false;
        return;
    }
    // The database is not open yet: try again after a growing pause.
    AppLog::info(AppLog::EventID::menuBarWPMProviderMenuBarWpmPrimeRetryBackoffMs);
    if (!backoffTimer_) backoffTimer_ = deps_.makeTimer();
    const int delay = backoffMs_;
    backoffMs_ = std::min(backoffMs_ * 2, kMaximumBackoffMs);
    backoffTimer_->schedule(delay / 1000.0, [this, generation, dayKey = std::move(dayKey),
                                             layoutID = std::move(layoutID)]() mutable {
        if (generation != primeGeneration_) return;
        runPrimeRead(generation, std::move(dayKey), std::move(layoutID));
    });
}

void MenuBarWPMProvider::startWPMObservation() {
    // The layout stays fixed for this observation; the day is read at each fetch.
    auto spec = ObservationSpec<std::optional<double>>::make(
        kObservationID, 1.0, [layoutID = deps_.layoutIDProvider(), dayKey = deps_.dayKey](Connection& db) {
            return fetchTodayWPM(db, dayKey(), layoutID);
        });
    observation_.start(deps_.db, std::move(spec), [this](std::optional<double> value) { applyFetchedWPM(value); });
}

}  // namespace tarnwick
