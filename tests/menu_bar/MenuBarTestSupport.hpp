#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/records/RecordMapping.hpp"
#include "models/records/TypingBurst.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/MigrationTestSupport.hpp"
#include "view_components/FloatingPanelWindow.hpp"

namespace tarnwick::test {

inline constexpr const char* kToday = "2026-03-10";

// A manager on the application's schema, opened unless asked not to; its
// main thread is drained by the test.
class MenuBarDatabase {
public:
    explicit MenuBarDatabase(bool open = true) {
        pinLocalTimeZoneToUtc();
        auto deps = fixture.dependencies();
        AppMigrations::install(deps, smallWordSet());
        manager = DatabaseManager::create(deps);
        if (open) manager->openDatabase(true);
    }
    ~MenuBarDatabase() { manager->shutdown(); }

    template <typename F>
    void write(F&& body) {
        manager->requireWriter()->write(body);
    }
    void addBurst(double wpm, std::int64_t chars, const std::string& source = "us", const std::string& day = kToday) {
        write([&](Connection& db) {
            TypingBurst burst;
            burst.date = day;
            burst.startTs = nextStart_;
            burst.endTs = nextStart_ + 60'000;
            nextStart_ += 120'000;
            burst.wpm = wpm;
            burst.charCount = chars;
            burst.inputSourceId = source;
            insertRecord(db, burst);
        });
    }
    ManualMainThreadExecutor& mainThread() { return fixture.mainThread; }
    // Drains the main thread until `done` holds, also for conditions that
    // change without a post (an observation that ends); false after 10 s.
    bool drainUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (mainThread().drainUntil(done, std::chrono::milliseconds(10))) return true;
        }
        return false;
    }

    ManagerFixture fixture;
    std::shared_ptr<DatabaseManager> manager;

private:
    std::int64_t nextStart_ = 1'773'100'800'000;  // 2026-03-10 00:00 UTC
};

// A timer that records each delay it is given; the test fires it.
class RecordingTimer final : public OneShotTimer {
public:
    explicit RecordingTimer(std::vector<double>& delays) : delays_(delays) {}
    void schedule(double seconds, std::function<void()> work) override {
        delays_.push_back(seconds);
        work_ = std::move(work);
    }
    void cancel() override { work_ = nullptr; }
    bool isPending() const override { return static_cast<bool>(work_); }
    void fire() { std::exchange(work_, nullptr)(); }

private:
    std::vector<double>& delays_;
    std::function<void()> work_;
};

}  // namespace tarnwick::test
