#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "capture/SqliteSpellBackfillStore.hpp"
#include "diagnosis/WeaknessDiagnosis.hpp"
#include "diagnosis/WeaknessTallyPages.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/DiagnosisHistoryQueries.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/WordEvent.hpp"
#include "tests/support/FeatureQueryFixture.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/Telemetry.hpp"

namespace tarnwick {
namespace {

constexpr std::int64_t kTallyDay = 86'400'000;

class WeaknessTallyPagesTest : public ::testing::Test {
protected:
    void SetUp() override { test::pinLocalTimeZoneToUtc(); }

    void typed(const std::string& word, std::int64_t at, bool corrected = false, const std::string& app = "com.a") {
        manager_->requireWriter()->write([&](Connection& db) {
            WordEvent event;
            event.timestamp = at;
            event.finalWord = word;
            event.firstAttempt = corrected ? word.substr(1, 1) + word.substr(0, 1) + word.substr(2) : word;
            event.wasCorrected = corrected;
            event.appBundleId = app;
            event.inputSourceId = std::string("X");
            event.intendedKeys = R"(["t","h","e"])";
            event.errorKeys = corrected ? R"(["h"])" : "[]";
            event.durationMs = 400;
            event.eventSource = "passive";
            event.attemptId = "a" + std::to_string(++attempts_);
            word_event_insert_queries::insertWordEvent(event, db);
        });
    }
    // The tally as one read of the whole window in time order gives it.
    DiagnosisEngine::WeaknessTally whole(std::int64_t nowMs) {
        DiagnosisEngine::WeaknessTally tally;
        manager_->requireReader()->read([&](Connection& db) {
            diagnosis_history_queries::visitDiagnosisWordEvents(
                db, nowMs - 30 * kTallyDay, std::string("X"), std::nullopt,
                [&](auto&& row) { tally.add(DiagnosisEngine::parseEvent(std::move(row))); });
        });
        return tally;
    }
    static std::string described(const DiagnosisEngine::WeaknessTally& t) {
        std::string text = std::to_string(t.errors) + " errors;";
        for (const auto& span : t.sessions.spans())
            text += " " + std::to_string(span.firstMs) + "-" + std::to_string(span.lastMs);
        text += "; apps";
        for (const auto& app : std::set<std::string>(t.apps.begin(), t.apps.end())) text += " " + app;
        text += "; wpm";
        text += " " + std::to_string(t.speeds.count()) + " " + std::to_string(t.speeds.mean()) + " " +
                std::to_string(t.speeds.stabilityIndex());
        text += "; keys";
        for (const auto& [key, n] : t.keys.occurrences) text += " " + key + ":" + std::to_string(n);
        for (const auto& [key, n] : t.keys.errors) text += " !" + key + ":" + std::to_string(n);
        text += "; swaps";
        for (const auto& [pair, n] : t.transpositions) text += " " + pair + ":" + std::to_string(n);
        text += "; pairs";
        for (const auto& [pair, stat] : t.transitions)
            text += " " + pair.first + pair.second + ":" + std::to_string(stat.total) + "/" + std::to_string(stat.errors);
        for (const auto& [pair, stat] : t.reaches)
            text += " " + pair.from + pair.to + ":" + std::to_string(stat.total) + "/" + std::to_string(stat.errors);
        text += "; days";
        for (const auto& [day, d] : t.days)
            text += " " + day + ":" + std::to_string(d.totalWords) + "/" + std::to_string(d.correctedWords);
        return text;
    }

    test::FeatureQueryManager database_;
    const std::shared_ptr<DatabaseManager>& manager_ = database_.manager;
    int attempts_ = 0;
};

// After each change, the stored days and the days read again give the tally
// a read of the whole month gives, and only the days a change touched, the
// window's first day and today are read again; a new launch takes the stored
// days from their rows.
TEST_F(WeaknessTallyPagesTest, StoredDaysGiveTheMonthsTallyAndOnlyChangedDaysAreReadAgain) {
    const std::int64_t nowMs = query_conventions::millisecondsSince1970(std::chrono::system_clock::now());
    for (int i = 0; i < 124; ++i) typed(i % 3 ? "the" : "then", nowMs - i * 6 * 3'600'000LL - 1'234, i % 4 == 0,
                                        i % 2 ? "com.a" : "com.b");
    typed("the", nowMs + 60'000);  // dated after now: in the open day
    // `daysRead` besides the window's first day and today, then, once stored, none.
    const auto expectParity = [&](std::int64_t at, std::int64_t daysRead, const std::string& step) {
        for (const std::int64_t reads : {daysRead + 2, std::int64_t{2}}) {
            for (const bool together : {true, false}) {
                const auto before = test::telemetryCounter("weakness_tally.days_read");
                EXPECT_EQ(described(DiagnosisEngine::keptWeaknessTally(*manager_, "X", 30, at, together)),
                          described(whole(at)))
                    << step << (together ? " (together)" : "");
                EXPECT_EQ(test::telemetryCounter("weakness_tally.days_read") - before, together ? reads : 2)
                    << step << (together ? " (together)" : "");
            }
        }
    };
    const auto storedDays = [&] {
        return manager_->requireReader()->read(
            [](Connection& db) { return db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM weakness_tally_days").value_or(0); });
    };
    const std::int64_t wholeDays = 29 + (nowMs % kTallyDay ? 0 : 1);
    const std::int64_t tenDaysBefore = (nowMs / kTallyDay - 10) * kTallyDay;
    expectParity(nowMs, wholeDays, "the first load");
    EXPECT_EQ(storedDays(), wholeDays);
    typed("then", nowMs - 1'000, true);
    expectParity(nowMs, 0, "a word typed today");
    typed("the", tenDaysBefore + 3'600'000, true, "com.c");
    expectParity(nowMs, 1, "a word stored on an earlier day");
    manager_->requireWriter()->write([&](Connection& db) {
        db.run("UPDATE word_events SET was_misspelled = 1 WHERE timestamp >= ? AND timestamp < ?", tenDaysBefore,
               tenDaysBefore + kTallyDay);
    });
    expectParity(nowMs, 1, "a day's words marked misspelled");
    // The misspelling repair marks words with the word triggers off.
    manager_->requireWriter()->write([&](Connection& db) {
        const auto ids = db.fetchColumn<std::int64_t>("SELECT id FROM word_events WHERE timestamp >= ? AND timestamp < ?",
                                                      tenDaysBefore - kTallyDay, tenDaysBefore);
        ASSERT_FALSE(ids.empty());
        EXPECT_GT(SqliteSpellBackfillStore::applyFlagChange(db, true, ids, {}, "progress", 1), 0);
    });
    expectParity(nowMs, 1, "a day's words marked by the misspelling repair");
    manager_->requireWriter()->write([&](Connection& db) {
        db.run("UPDATE word_events SET trigram_aggregated_at_ms = 1 WHERE timestamp < ?", tenDaysBefore);
    });
    expectParity(nowMs, 0, "a column the tally does not read set");
    manager_->requireWriter()->write([&](Connection& db) {
        db.run("DELETE FROM word_events WHERE id IN (SELECT id FROM word_events WHERE timestamp >= ? AND timestamp < ? "
               "LIMIT 2)",
               tenDaysBefore - 5 * kTallyDay, tenDaysBefore - 4 * kTallyDay);
    });
    expectParity(nowMs, 1, "words of one day deleted");
    // As after a launch: no day decoded before, each taken from its row.
    manager_->requireWriter()->write(
        [](Connection& db) { db.execute("UPDATE weakness_tally_days SET generation = generation + 1"); });
    expectParity(nowMs, 0, "a new launch");
    // Rows of another zone or format, or bytes that do not decode, are read again and stored anew.
    manager_->requireWriter()->write([&](Connection& db) {
        db.run("UPDATE weakness_tally_days SET zone = 'Elsewhere' WHERE day_start_ms = ?", tenDaysBefore);
        db.run("UPDATE weakness_tally_days SET format = 0 WHERE day_start_ms = ?", tenDaysBefore + kTallyDay);
        db.run("UPDATE weakness_tally_days SET tally = x'00', generation = 7 WHERE day_start_ms = ?",
               tenDaysBefore + 2 * kTallyDay);
    });
    expectParity(nowMs, 3, "rows of another zone, another format and damaged bytes");
    expectParity(nowMs + kTallyDay, 1, "a day later");  // yesterday is a whole day now
}

}  // namespace
}  // namespace tarnwick
