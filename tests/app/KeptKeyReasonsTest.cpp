#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "app/TabStores.hpp"
#include "keyboard/KeptKeyReasons.hpp"
#include "models/DatabaseManager.hpp"
#include "models/DatabaseQueryIntent.hpp"
#include "models/OverviewProjectionRevision.hpp"
#include "models/UnclassifiedWordsIndex.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "shared/MonotonicClock.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"

namespace tarnwick {
namespace {

using KeyDiagnosisEngine::KeyReason;
using KeyDiagnosisEngine::KeyReasons;
using KeyDiagnosisEngine::KeyReasonType;

// Severities that print long, and every kind of field.
KeyReasons someReasons() {
    return {{"a", {KeyReason{KeyReasonType::lowAccuracy, 0.1 + 0.2, "82%", true},
                   KeyReason{KeyReasonType::fatigue, 1.0 / 3.0, "after 40 min", false}}},
            {"é", {KeyReason{KeyReasonType::contextSpecific, 1e-9, "in \"Mail\"", true}}}};
}

using Diagnosis = KeyDiagnosisEngine::Diagnosis;

// A second launch with nothing typed shows the first one's reasons without
// diagnosing; anything the diagnosis reads, or a new day, makes it diagnose.
TEST(KeptKeyReasonsTest, TheKeptReasonsAreTheDiagnosisUntilWhatItReadsChanges) {
    test::InsightDatabase database;
    const auto now = currentTimeMs();
    database.word({now - 60'000, "word"});
    int diagnoses = 0;
    const auto diagnose = [&](const KeyDiagnosisEngine::ReadIntent&) -> std::optional<Diagnosis> {
        ++diagnoses;
        return Diagnosis{someReasons(), false};
    };
    database.write([](Connection& db) {
        db.execute(unclassified_words_index::kCreate);
        db.execute("UPDATE word_events SET event_source = 'passive', was_corrected = 1, classified_at_ms = NULL");
    });
    EXPECT_EQ(keptOrDiagnosedKeyReasons(*database.manager, "us", diagnose), someReasons());
    EXPECT_EQ(keptOrDiagnosedKeyReasons(*database.manager, "us", diagnose), someReasons());
    EXPECT_EQ(diagnoses, 1);
    EXPECT_EQ(keptOrDiagnosedKeyReasons(*database.manager, "de", diagnose), someReasons());
    EXPECT_EQ(diagnoses, 2) << "kept per layout";

    struct Case {
        const char* change;
        std::function<void(Connection&)> apply;
    };
    const std::vector<Case> cases = {
        {"a word typed", [&](Connection& db) {
             WordEvent event;
             event.timestamp = now;
             event.finalWord = event.firstAttempt = "more";
             event.inputSourceId = "us";
             word_event_insert_queries::insertWordEvent(event, db);
         }},
        {"a key's first press",
         [](Connection& db) {
             db.execute("INSERT INTO key_stats_v2 (keycode, input_source_id, key_char, total_presses) "
                        "VALUES (12, 'us', 'q', 1)");
         }},
        {"a day rewritten in place", [](Connection& db) { overview_projection_revision::raise(db); }},
        {"a corrected word classified in place",
         [](Connection& db) { db.execute("UPDATE word_events SET classified_at_ms = 1 WHERE was_corrected = 1"); }},
        {"the error kinds filled", [](Connection& db) {
             db.execute("INSERT INTO settings (key, value) VALUES ('t6_error_classifier_backfill_v1_done', '1')");
         }},
    };
    for (const auto& c : cases) {
        database.write(c.apply);
        const auto before = diagnoses;
        keptOrDiagnosedKeyReasons(*database.manager, "us", diagnose);
        EXPECT_EQ(diagnoses, before + 1) << c.change;
    }
    const auto token = database.read([&](Connection& db) { return kept_key_reasons::changeToken(db, now); });
    const auto tomorrow = database.read(
        [&](Connection& db) { return kept_key_reasons::changeToken(db, now + 86'400'000); });
    EXPECT_NE(token, tomorrow);

    // A failed diagnosis is not kept; a broken record is not read.
    EXPECT_FALSE(keptOrDiagnosedKeyReasons(*database.manager, "fr", [](const KeyDiagnosisEngine::ReadIntent&) {
        return std::optional<Diagnosis>();
    }));
    EXPECT_FALSE(database.read([&](Connection& db) { return kept_key_reasons::lookUp(db, "fr", now).kept; }));
    const auto record = kept_key_reasons::decode(kept_key_reasons::encode({"t1", true, someReasons()}));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->token, "t1");
    EXPECT_TRUE(record->swapsDecided);
    EXPECT_EQ(record->reasons, someReasons());
    EXPECT_FALSE(kept_key_reasons::decode("{\"token\": \"t1\", \"reasons\": {\"a\": [{\"type\": \"odd\"}]}}"));
    EXPECT_FALSE(kept_key_reasons::decode("{\"token\": \"t1\", \"swapsDecided\": 3, \"reasons\": {}}"));
    const auto earlier = kept_key_reasons::decode("{\"token\": \"t1\", \"reasons\": {}}");
    ASSERT_TRUE(earlier) << "a record of an earlier version";
    EXPECT_FALSE(earlier->swapsDecided);
}

// The repair sweep classifies a history's old corrected words a few hundred a
// launch. Where the error-kind counts already decided every swap of the
// month's words, that cannot change the reasons, and the kept ones stay; a
// word of the month classified, or reasons the counts did not decide, are
// diagnosed again.
TEST(KeptKeyReasonsTest, OldWordsClassifiedKeepTheReasonsTheirCountsCannotChange) {
    test::InsightDatabase database;
    const auto now = currentTimeMs();
    constexpr std::int64_t kDay = 86'400'000;
    database.word({now - 400 * kDay, "old"});
    database.word({now - 300 * kDay, "older"});
    database.word({now - 60'000, "recent"});
    database.write([](Connection& db) {
        db.execute(unclassified_words_index::kCreate);
        db.execute("UPDATE word_events SET event_source = 'passive', was_corrected = 1, classified_at_ms = NULL");
    });
    // As the sweep does: the word stamped, and its error kind counted on an
    // error-kind row new for its key (here named by the word).
    const auto classify = [&](const char* word) {
        database.write([&](Connection& db) {
            db.run("UPDATE word_events SET classified_at_ms = 1 WHERE final_word = ?", std::string(word));
            db.run("INSERT INTO key_stats_v2 (keycode, input_source_id, key_char, transposition_count) "
                   "VALUES (-1, 'us', ?, 1)",
                   std::string(word));
        });
    };
    for (const bool decided : {true, false}) {
        const std::string layout = decided ? "us" : "de";
        int diagnoses = 0;
        const auto diagnose = [&](const KeyDiagnosisEngine::ReadIntent&) -> std::optional<Diagnosis> {
            ++diagnoses;
            return Diagnosis{someReasons(), decided};
        };
        keptOrDiagnosedKeyReasons(*database.manager, layout, diagnose);
        classify(decided ? "old" : "older");
        EXPECT_EQ(keptOrDiagnosedKeyReasons(*database.manager, layout, diagnose), someReasons());
        EXPECT_EQ(diagnoses, decided ? 1 : 2) << "decided " << decided;
    }
    int diagnoses = 0;
    const auto diagnose = [&](const KeyDiagnosisEngine::ReadIntent&) -> std::optional<Diagnosis> {
        ++diagnoses;
        return Diagnosis{someReasons(), true};
    };
    classify("recent");
    keptOrDiagnosedKeyReasons(*database.manager, "us", diagnose);
    EXPECT_EQ(diagnoses, 1) << "a word of the month classified";

    // A day later, decided reasons are diagnosed again without the older words
    // counted; undecided ones kept so match no token, and are diagnosed again.
    const auto tomorrow = now + kDay;
    const auto lookUp = [&](const kept_key_reasons::Record& kept) {
        return database.write([&](Connection& db) {
            kept_key_reasons::save(db, "us", kept);
            return kept_key_reasons::lookUp(db, "us", tomorrow);
        });
    };
    const auto afterDecided = lookUp({"yesterday|7", true, someReasons()});
    EXPECT_FALSE(afterDecided.kept);
    EXPECT_TRUE(afterDecided.token.ends_with(std::string("|") + kept_key_reasons::kOlderUncounted));
    const auto afterUndecided = lookUp({"yesterday|7", false, someReasons()});
    EXPECT_FALSE(afterUndecided.token.ends_with(kept_key_reasons::kOlderUncounted));
    EXPECT_FALSE(lookUp({afterDecided.token, false, someReasons()}).kept);
    EXPECT_EQ(lookUp({afterUndecided.token, false, someReasons()}).kept, someReasons());
}

// Decided reasons hold on a later day while the words they read are still
// the newest of the month before it: nothing typed, rewritten or classified
// among them since, and their oldest word not yet a month old.
TEST(KeptKeyReasonsTest, DecidedReasonsHoldOnLaterDaysWhileTheirWordsAreStillTheMonths) {
    test::InsightDatabase database;
    const auto now = currentTimeMs();
    constexpr std::int64_t kDay = 86'400'000;
    database.word({now - 400 * kDay, "old"});
    database.word({now - 2 * kDay, "oldest"});
    database.word({now - 60'000, "recent"});
    database.write([](Connection& db) {
        db.execute(unclassified_words_index::kCreate);
        db.execute("UPDATE word_events SET event_source = 'passive', was_corrected = 1, classified_at_ms = NULL");
    });
    const auto keep = [&](bool decided) {
        keptOrDiagnosedKeyReasons(*database.manager, "us", [&](const KeyDiagnosisEngine::ReadIntent&) {
            return std::optional<Diagnosis>(Diagnosis{someReasons(), decided, now - 2 * kDay, true});
        });
    };
    const auto keptOn = [&](std::int64_t at) {
        return database.read([&](Connection& db) { return kept_key_reasons::lookUp(db, "us", at).kept; });
    };
    keep(true);
    EXPECT_EQ(keptOn(now + kDay), someReasons()) << "a day later";
    EXPECT_TRUE(keptOn(now + 27 * kDay));
    EXPECT_FALSE(keptOn(now + 29 * kDay)) << "the oldest word read a month old";
    EXPECT_FALSE(keptOn(now - 2 * kDay)) << "the clock set back: its span starts earlier";

    struct Case {
        const char* change;
        std::function<void(Connection&)> apply;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"an older word classified",
         [](Connection& db) { db.execute("UPDATE word_events SET classified_at_ms = 1 WHERE final_word = 'old'"); },
         true},
        {"a word read classified",
         [](Connection& db) { db.execute("UPDATE word_events SET classified_at_ms = 1 WHERE final_word = 'oldest'"); },
         false},
        {"a day rewritten in place", [](Connection& db) { overview_projection_revision::raise(db); }, false},
        {"a word typed", [&](Connection& db) {
             WordEvent event;
             event.timestamp = now;
             event.finalWord = event.firstAttempt = "more";
             event.inputSourceId = "us";
             word_event_insert_queries::insertWordEvent(event, db);
         },
         false},
    };
    for (const auto& c : cases) {
        keep(true);
        ASSERT_TRUE(keptOn(now + kDay)) << c.change;
        database.write(c.apply);
        EXPECT_EQ(keptOn(now + kDay).has_value(), c.kept) << c.change;
    }

    // Undecided reasons keep no words; nor does a diagnosis the counts moved past.
    database.write([](Connection& db) { overview_projection_revision::raise(db); });
    keep(false);
    keep(false);  // kept after decided ones, they are diagnosed once more with the older words counted
    EXPECT_TRUE(keptOn(now));
    EXPECT_FALSE(keptOn(now + kDay));
    database.write([&](Connection& db) {
        const auto token = kept_key_reasons::changeToken(db, now);
        EXPECT_TRUE(kept_key_reasons::keptWords(db, token, now - kDay, true, now));
        EXPECT_FALSE(kept_key_reasons::keptWords(db, "moved since" + token, now - kDay, true, now));
    });
    const auto record = kept_key_reasons::decode(
        kept_key_reasons::encode({"t1", true, someReasons(), kept_key_reasons::KeptWords{5, true, "1:2:0", 3, 9}}));
    ASSERT_TRUE(record && record->words);
    EXPECT_EQ(record->words->fromMs, 5);
    EXPECT_TRUE(record->words->anyRead);
    EXPECT_EQ(record->words->marks, "1:2:0");
    EXPECT_EQ(record->words->backlog, 3);
    EXPECT_EQ(record->words->keptAtMs, 9);

    // No word read stays none read while nothing is stored: past the span too.
    database.write([](Connection& db) { overview_projection_revision::raise(db); });
    keptOrDiagnosedKeyReasons(*database.manager, "us", [&](const KeyDiagnosisEngine::ReadIntent&) {
        return std::optional<Diagnosis>(Diagnosis{someReasons(), true, now - 30 * kDay, false});
    });
    EXPECT_TRUE(keptOn(now + 60 * kDay));
    database.write([](Connection& db) { overview_projection_revision::raise(db); });
    EXPECT_FALSE(keptOn(now + kDay));
}

// Two callers at once (the repair sweep's keep in the background and the
// tab's first load in the foreground) run one diagnosis: the second waits for
// the first's reasons and moves its remaining reads to the foreground. One
// after it finds them kept.
TEST(KeptKeyReasonsTest, CallersAtOnceShareOneDiagnosis) {
    test::InsightDatabase database;
    database.word({currentTimeMs() - 60'000, "word"});
    std::atomic<int> diagnoses = 0;
    std::promise<void> started, release;
    auto released = release.get_future().share();
    std::vector<DatabaseQueryIntent> firstIntents;
    const auto diagnose = [&](const KeyDiagnosisEngine::ReadIntent& intent) -> std::optional<Diagnosis> {
        if (++diagnoses == 1) {
            firstIntents.push_back(intent());
            started.set_value();
            released.wait();
            firstIntents.push_back(intent());
        }
        return Diagnosis{someReasons(), false};
    };
    const auto reasonsAt = [&](DatabaseQueryIntent intent, const char* layout) {
        return std::async(std::launch::async, [&, intent, layout] {
            ScopedDatabaseQueryIntent scope(intent);
            return keptOrDiagnosedKeyReasons(*database.manager, layout, diagnose);
        });
    };
    auto first = reasonsAt(DatabaseQueryIntent::background, "us");
    started.get_future().wait();
    auto second = reasonsAt(DatabaseQueryIntent::foreground, "us");
    auto other = reasonsAt(DatabaseQueryIntent::foreground, "de");
    EXPECT_EQ(other.get(), someReasons()) << "another layout diagnoses on its own";
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    release.set_value();
    EXPECT_EQ(first.get(), someReasons());
    EXPECT_EQ(second.get(), someReasons());
    EXPECT_EQ(keptOrDiagnosedKeyReasons(*database.manager, "us", diagnose), someReasons());
    EXPECT_EQ(diagnoses, 2);
    EXPECT_EQ(firstIntents, (std::vector{DatabaseQueryIntent::background, DatabaseQueryIntent::foreground}));
}

}  // namespace
}  // namespace tarnwick
