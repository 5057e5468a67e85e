#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unicode/timezone.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "models/records/TypingBurst.hpp"
#include "models/records/WordEvent.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/MigrationTestSupport.hpp"

namespace tarnwick::test {

inline constexpr std::int64_t kInsightHour = 3'600'000;
inline constexpr std::int64_t kInsightDay = 86'400'000;

// One time zone for ICU, the C library and SQLite's 'localtime'; back to UTC after.
class ScopedInsightZone {
public:
    explicit ScopedInsightZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
    }
    ~ScopedInsightZone() { pinLocalTimeZoneToUtc(); }
    ScopedInsightZone(const ScopedInsightZone&) = delete;
    ScopedInsightZone& operator=(const ScopedInsightZone&) = delete;
};

// A running manager on the application's schema and builders of the rows the
// insight aggregates and snapshot read.
class InsightDatabase {
public:
    InsightDatabase() {
        pinLocalTimeZoneToUtc();
        manager = openManager(true);
    }
    ~InsightDatabase() { manager->shutdown(); }

    template <typename F>
    auto write(F&& body) {
        return manager->requireWriter()->write(std::forward<F>(body));
    }
    template <typename F>
    auto read(F&& body) {
        return manager->requireReader()->read(std::forward<F>(body));
    }

    struct Word {
        Word(std::int64_t ts, std::string word = "word", std::string app = "com.example.editor", bool corrected = false,
             bool misspelled = false, std::optional<std::int64_t> durationMs = 300, std::string source = "us")
            : ts(ts), word(std::move(word)), app(std::move(app)), corrected(corrected), misspelled(misspelled),
              durationMs(durationMs), source(std::move(source)) {}
        std::int64_t ts;
        std::string word;
        std::string app;
        bool corrected;
        bool misspelled;
        std::optional<std::int64_t> durationMs;
        std::string source;
        std::optional<std::string> eventSource;  // filled by the store when absent
        std::string domain = "prose";
    };
    void word(const Word& w) {
        write([&](Connection& db) {
            WordEvent event;
            event.timestamp = w.ts;
            event.finalWord = event.firstAttempt = w.word;
            event.appBundleId = w.app;
            event.wasCorrected = w.corrected;
            event.wasMisspelled = w.misspelled;
            event.durationMs = w.durationMs;
            event.inputSourceId = w.source;
            event.eventSource = w.eventSource;
            event.typingDomain = w.domain;
            event.isRealWord = 1;
            word_event_insert_queries::insertWordEvent(event, db);
        });
    }
    void burst(const std::string& day, std::int64_t startTs, double wpm, std::int64_t chars = 60,
               const std::string& source = "us", std::int64_t lengthMs = 20'000) {
        write([&](Connection& db) {
            TypingBurst b;
            b.date = day;
            b.startTs = startTs;
            b.endTs = startTs + lengthMs;
            b.charCount = chars;
            b.wpm = wpm;
            b.inputSourceId = source;
            insertRecord(db, b);
        });
    }
    void day(DailyStat stat) {
        if (stat.inputSourceId.empty()) stat.inputSourceId = "us";
        write([&](Connection& db) { insertRecord(db, stat); });
    }

    // A new manager on the same file and key, as the next launch opens it.
    std::shared_ptr<DatabaseManager> openManager(bool allowUnreadableReset = false) {
        auto deps = fixture.dependencies();
        AppMigrations::install(deps, smallWordSet());
        auto opened = DatabaseManager::create(deps);
        opened->openDatabase(allowUnreadableReset);
        return opened;
    }

    ManagerFixture fixture;
    std::shared_ptr<DatabaseManager> manager;
};

// Runs `body` in a forked child on a manager of its own over db's file, and
// returns the child's wait status once it is gone. No connection crosses the
// fork: db's manager is shut down first and replaced by a fresh one after, as
// the next launch would open it. A child that returns from `body` exits with
// 3 (2 when it threw); one that hangs is ended by SIGALRM after a minute.
template <typename F>
int statusOfChildRun(InsightDatabase& db, F&& body) {
    db.manager->shutdown();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(60);
        int code = 3;
        // The parent's manager stays undestroyed here: its queue threads were
        // not forked, so its destructor would wait for them for ever.
        new std::shared_ptr<DatabaseManager>(std::move(db.manager));
        try {
            db.manager = db.openManager();
            body();
        } catch (...) {
            code = 2;
        }
        ::_exit(code);
    }
    int status = -1;
    if (pid > 0) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    db.manager = db.openManager();
    return status;
}

inline bool killedBySigkill(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

inline DailyStat dailyRow(const std::string& date, std::int64_t words, double accuracy,
                          std::optional<double> avgWpm = std::nullopt, std::optional<std::int64_t> current = std::nullopt,
                          std::optional<std::int64_t> longest = std::nullopt) {
    DailyStat stat;
    stat.date = date;
    stat.totalWords = words;
    stat.correctWords = static_cast<std::int64_t>(static_cast<double>(words) * accuracy / 100.0);
    stat.accuracyPct = accuracy;
    stat.avgWpm = avgWpm;
    stat.currentStreak = current;
    stat.longestStreak = longest;
    return stat;
}

}  // namespace tarnwick::test
