#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/FocusSession.hpp"
#include "models/records/LetterTransition.hpp"
#include "models/records/StageRecords.hpp"
#include "models/records/TypingBurst.hpp"
#include "models/records/WordEvent.hpp"
#include "shared/MonotonicClock.hpp"
#include "stages/CurrentStageStore.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/MigrationTestSupport.hpp"

namespace tarnwick::test {

inline constexpr std::int64_t kStageMinute = 60'000;
inline constexpr std::int64_t kStageHour = 3'600'000;
inline constexpr std::int64_t kStageDay = 86'400'000;

// A running manager on the application's schema, with builders of the rows
// the stage classification reads: focus sessions, bursts, words, flights.
class StageDatabase {
public:
    StageDatabase() : store(fixture.mainThread) {
        pinLocalTimeZoneToUtc();
        auto deps = fixture.dependencies();
        AppMigrations::install(deps, smallWordSet());
        manager = DatabaseManager::create(deps);
        manager->openDatabase(true);
    }
    ~StageDatabase() { manager->shutdown(); }

    template <typename F>
    auto write(F&& body) {
        return manager->requireWriter()->write(std::forward<F>(body));
    }
    template <typename F>
    auto read(F&& body) {
        return manager->requireReader()->read(std::forward<F>(body));
    }

    // A closed session of `words` words from `start` lasting `lengthMs`.
    std::int64_t addSession(std::int64_t start, std::int64_t lengthMs = 10 * kStageMinute, std::int64_t words = 50,
                            std::optional<double> accuracyPct = 99.0) {
        FocusSession session;
        session.startTime = start;
        session.endTime = start + lengthMs;
        session.totalWords = words;
        session.accuracyPct = accuracyPct;
        write([&](Connection& db) { insertRecord(db, session); });
        return *session.id;
    }
    void addBurst(std::int64_t start, double wpm, std::int64_t chars = 60) {
        TypingBurst burst;
        burst.date = "2025-01-01";
        burst.startTs = start;
        burst.endTs = start + 20'000;
        burst.charCount = chars;
        burst.wpm = wpm;
        write([&](Connection& db) { insertRecord(db, burst); });
    }
    void addPassiveWord(std::int64_t timestamp, bool corrected = false) {
        WordEvent event;
        event.timestamp = timestamp;
        event.firstAttempt = event.finalWord = "the";
        event.wasCorrected = corrected;
        event.eventSource = "passive";
        event.attemptId = "a" + std::to_string(++wordCount_);
        event.appBundleId = "com.example.editor";
        write([&](Connection& db) { word_event_insert_queries::insertWordEvent(event, db); });
    }
    // An all-time pair with `count` flights of mean `meanMs` and spread `sdMs`.
    void addFlights(const std::string& from, const std::string& to, double meanMs, double sdMs,
                    std::int64_t count = 20) {
        LetterTransition pair;
        pair.fromChar = from;
        pair.toChar = to;
        pair.inputSourceId = "us";
        pair.totalCount = count;
        pair.sumFlightMs = meanMs * count;
        pair.sumSquaredFlightMs = (sdMs * sdMs + meanMs * meanMs) * count;
        pair.flightCount = count;
        write([&](Connection& db) { insertRecord(db, pair); });
    }
    // `sessions` qualifying sessions on consecutive days ending before `end`,
    // each with one burst at `wpm`, and six more window bursts.
    std::vector<std::int64_t> addTypingHistory(std::int64_t end, int sessions, double wpm = 63.0) {
        std::vector<std::int64_t> ids;
        for (int i = sessions; i >= 1; --i) {
            const std::int64_t start = end - i * kStageDay / 2 - kStageHour;
            ids.push_back(addSession(start));
            addBurst(start + kStageMinute, wpm);
        }
        for (int i = 0; i < 6; ++i) addBurst(end - kStageHour - i * kStageHour, wpm);
        return ids;
    }

    std::int64_t snapshotCount() {
        return read([](Connection& db) { return countRecords<StageSnapshot>(db); });
    }
    std::optional<std::int64_t> currentSnapshotId() {
        return read([](Connection& db) { return db.fetchOne<std::int64_t>("SELECT snapshot_id FROM current_stage"); });
    }

    ManagerFixture fixture;
    std::shared_ptr<DatabaseManager> manager;
    CurrentStageStore store;

private:
    int wordCount_ = 0;
};

}  // namespace tarnwick::test
