#include <gtest/gtest.h>

#include "diagnostics/PerformanceTelemetry.hpp"
#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/KeptMistypeEvidence.hpp"
#include "models/queries/MistypeEvidenceQueries.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/WordEvent.hpp"
#include "shared/BuildInfo.hpp"
#include "shared/MonotonicClock.hpp"
#include "tests/support/HeldWriter.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/RecordTestSupport.hpp"

namespace tarnwick {
namespace {

using Target = mistype_evidence_queries::MistypeEvidenceTarget;
using Kind = Target::Kind;
using Pair = mistype_evidence_queries::MistypePair;
using Pairs = mistype_evidence_queries::MistypePairsByTarget;

constexpr std::int64_t kMistypeHour = 3'600'000;

struct Corrected {
    std::int64_t agoMs;
    const char* first;
    const char* final;
    std::optional<std::string> positions;
    const char* bundle = "com.a";
    const char* source = "X";
};

void addCorrected(Connection& db, std::int64_t nowMs, const std::vector<Corrected>& rows) {
    for (const auto& r : rows) {
        WordEvent event;
        event.timestamp = nowMs - r.agoMs;
        event.firstAttempt = r.first;
        event.finalWord = r.final;
        event.wasCorrected = true;
        event.errorPositions = r.positions;
        event.appBundleId = std::string(r.bundle);
        event.inputSourceId = std::string(r.source);
        word_event_insert_queries::insertWordEvent(event, db);
    }
}

const std::vector<Target> kMistypeTargets = {
    {"k1", Kind::key, "\u00C9"},       // É: keys are folded
    {"k2", Kind::key, "w"},
    {"k2", Kind::word, "dup"},         // same id: dropped
    {"b1", Kind::bigram, "h->w"},
    {"b2", Kind::bigram, "h\u2192w"},
    {"t1", Kind::trigram, "the"},
    {"w1", Kind::word, "caf\u00E9"},
    {"w2", Kind::word, "cafe"},        // words keep their accents
    {"bad", Kind::key, "ab"},          // a key of two characters
};

const Pair kThw{"thw", "the"};
const Pair kCafe{"cafe", "Caf\u00E9"};

// Newest first: "thw" twice (one pair), "cafe", then rows that never count.
std::vector<Corrected> mistypeRows() {
    return {
        {1 * kMistypeHour, "thw", "the", "[2]"},
        {2 * kMistypeHour, "cafe", "Caf\u00E9", "[3]"},
        {3 * kMistypeHour, "thw", "the", "[2]"},
        {4 * kMistypeHour, "thw", "the", "[2]", "com.tarnwick.drill"},
        {5 * kMistypeHour, "thw", "the", "[2]", ""},
        {6 * kMistypeHour, "whe", "the", "[0]", "com.a", "Y"},
        {7 * kMistypeHour, "whe", "the", "[-1]"},  // no usable position
        {16 * 24 * kMistypeHour, "whe", "the", "[0]"},  // before the window
    };
}

const Pairs kExpectedPairs = {{"k1", {kCafe}}, {"k2", {kThw}}, {"b1", {kThw}}, {"b2", {kThw}},
                              {"t1", {kThw}},  {"w1", {kCafe}}, {"w2", {}}};

// The scan takes its now: a fixed one.
constexpr std::int64_t kScanNowMs = 1'742'040'000'000;  // 2025-03-15 12:00 UTC

TEST(MistypeEvidenceScanTest, MatchesTargetsAtErrorPositionsNewestFirst) {
    test::RecordDatabase database;
    const std::int64_t now = kScanNowMs;
    addCorrected(database.db(), now, mistypeRows());
    auto sorted = kMistypeTargets;
    std::sort(sorted.begin(), sorted.end());  // the scan keeps the first of an id
    EXPECT_EQ(mistype_evidence_queries::collectMistypePairs(database.db(), sorted, "X", now), kExpectedPairs);
    EXPECT_TRUE(mistype_evidence_queries::collectMistypePairs(database.db(), {{"", Kind::key, "a"}}, "X", now).empty());
}

TEST(MistypeEvidenceScanTest, RowsWithoutStoredPositionsUseTheDeriver) {
    test::RecordDatabase database;
    const std::int64_t now = kScanNowMs;
    addCorrected(database.db(), now, {{kMistypeHour, "xhe", "the", std::nullopt}, {kMistypeHour, "qhe", "the", "[]"}});
    const std::vector<Target> targets = {{"q", Kind::key, "q"}, {"x", Kind::key, "x"}};
    EXPECT_EQ(mistype_evidence_queries::collectMistypePairs(database.db(), targets, "X", now),
              (Pairs{{"q", {}}, {"x", {}}}));
    mistype_evidence_queries::setMistypePositionDeriver(
        [](const std::string&, const std::string&, const std::optional<std::string>&) {
            return std::vector<std::int64_t>{0};
        });
    const auto derived = mistype_evidence_queries::collectMistypePairs(database.db(), targets, "X", now);
    mistype_evidence_queries::setMistypePositionDeriver(nullptr);
    EXPECT_EQ(derived, (Pairs{{"q", {{"qhe", "the"}}}, {"x", {{"xhe", "the"}}}}));
}

TEST(MistypeEvidenceScanTest, StoredPositionsDecodeLeniently) {
    using Positions = std::optional<std::vector<std::int64_t>>;
    EXPECT_EQ(mistype_evidence_queries::decodeMistypeErrorPositions(std::string("[2,-1,0]")), (Positions{{2, 0}}));
    EXPECT_EQ(mistype_evidence_queries::decodeMistypeErrorPositions(std::string("[-3]")),
              (Positions{std::vector<std::int64_t>{}}));
    for (const char* undecodable : {"[]", "{", "[\"a\"]", "3"}) {
        EXPECT_EQ(mistype_evidence_queries::decodeMistypeErrorPositions(std::string(undecodable)), std::nullopt)
            << undecodable;
    }
    EXPECT_EQ(mistype_evidence_queries::decodeMistypeErrorPositions(std::nullopt), std::nullopt);
}

TEST(MistypeEvidenceScanTest, WindowStartsAtTheLocalDayFourteenDaysBack) {
    test::pinLocalTimeZoneToUtc();
    constexpr std::int64_t jan15Noon = 1'736'942'400'000;  // 2025-01-15 12:00 UTC
    EXPECT_EQ(mistype_evidence_queries::mistypeEvidenceWindowStart(jan15Noon), 1'735'689'600'000);  // 2025-01-01 00:00
    EXPECT_EQ(mistype_evidence_queries::mistypeEvidenceWindowStart(1'736'899'200'000),
              1'735'689'600'000);  // at midnight
}

class MistypeEvidenceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        deps_ = fixture_.dependencies();
        AppMigrations::install(deps_, test::smallWordSet());
        manager_ = DatabaseManager::create(deps_);
        manager_->openDatabase(true);
        now_ = currentTimeMs();  // the manager's loads read the real clock themselves
        write([&](Connection& db) { addCorrected(db, now_, mistypeRows()); });
    }
    void TearDown() override { manager_->shutdown(); }
    template <typename F>
    void write(F&& f) {
        manager_->requireWriter()->write(f);
    }
    static std::int64_t counter(const std::string& name) {
        const auto counters = PerformanceTelemetry::snapshot().counters;
        const auto found = counters.find(name);
        return found == counters.end() ? 0 : found->second;
    }
    std::int64_t revision(const std::string& source) {
        return manager_->requireReader()->read([&](Connection& db) {
            return mistype_evidence_queries::fetchMistypeEvidenceRevision(db, source, 0).value;
        });
    }

    // A new manager on the same file, as the next launch opens it.
    void relaunch() {
        manager_->shutdown();
        manager_ = DatabaseManager::create(deps_);
        manager_->openDatabase(true);
    }

    test::ManagerFixture fixture_;
    DatabaseManager::Dependencies deps_;
    std::shared_ptr<DatabaseManager> manager_;
    std::int64_t now_ = 0;
};

TEST_F(MistypeEvidenceManagerTest, ServesFromTheCacheUntilTheSourceRevisionChanges) {
    EXPECT_TRUE(mistype_evidence_queries::fetchMistypeEvidence(*manager_, {}, "X").empty());
    EXPECT_EQ(manager_->mistypeEvidenceCacheSize(), 0u);  // nothing was read

    std::vector<Target> reversed(kMistypeTargets.rbegin(), kMistypeTargets.rend());
    EXPECT_EQ(mistype_evidence_queries::fetchMistypeEvidence(*manager_, reversed, "X"), kExpectedPairs);
    const auto hits = counter("training_mistype_evidence.cache_hit");
    EXPECT_EQ(mistype_evidence_queries::fetchMistypeEvidence(*manager_, kMistypeTargets, "X"),
              kExpectedPairs);  // same key once sorted
    EXPECT_EQ(counter("training_mistype_evidence.cache_hit"), hits + 1);

    // Another source's corrected word leaves X's revision and cache entry alone.
    const auto before = revision("X");
    write([&](Connection& db) { addCorrected(db, now_, {{0, "whe", "the", "[0]", "com.a", "Y"}}); });
    EXPECT_EQ(revision("X"), before);
    EXPECT_EQ(revision("Y"), 2);
    EXPECT_EQ(mistype_evidence_queries::fetchMistypeEvidence(*manager_, kMistypeTargets, "X"), kExpectedPairs);
    EXPECT_EQ(counter("training_mistype_evidence.cache_hit"), hits + 2);

    // A new corrected word of X raises the revision: the next request reloads.
    write([&](Connection& db) { addCorrected(db, now_, {{0, "whe", "the", "[0]"}}); });
    EXPECT_EQ(revision("X"), before + 1);
    const auto reloaded = mistype_evidence_queries::fetchMistypeEvidence(*manager_, kMistypeTargets, "X");
    EXPECT_EQ(counter("training_mistype_evidence.cache_hit"), hits + 2);
    EXPECT_EQ(reloaded.at("k2"), (std::vector<Pair>{{"whe", "the"}, kThw}));
}

// A launch's load matches its targets against the words the last launch
// read while nothing of its window changed: no corrected word stored,
// rewritten or removed there. Every launch gives what a fresh scan gives.
TEST_F(MistypeEvidenceManagerTest, ALaunchLoadsTheKeptEvidenceWhileNothingOfItsWindowChanged) {
    const std::vector<Target> targets = {{"k2", Kind::key, "w"}, {"t1", Kind::trigram, "the"}, {"w1", Kind::word, "caf\u00E9"}};
    const std::vector<Target> others = {{"b1", Kind::bigram, "hw"}};
    // Loads `asked` in a new launch: whether the kept evidence served it, and that it is what a scan gives.
    const auto keptInNewLaunch = [&](const std::vector<Target>& asked, const std::string& step) {
        relaunch();
        const auto before = counter("training_mistype_evidence.kept_load");
        const auto loaded = mistype_evidence_queries::fetchMistypeEvidence(*manager_, asked, "X");
        const auto scanned = manager_->requireReader()->read([&](Connection& db) {
            return mistype_evidence_queries::collectMistypePairs(db, asked, "X", currentTimeMs());
        });
        EXPECT_EQ(loaded, scanned) << step;
        return counter("training_mistype_evidence.kept_load") > before;
    };
    constexpr std::int64_t kDay = 24 * kMistypeHour;
    write([&](Connection& db) { addCorrected(db, now_, {{20 * kDay, "whe", "the", "[0]"}}); });
    EXPECT_FALSE(keptInNewLaunch(targets, "nothing kept yet"));
    EXPECT_TRUE(keptInNewLaunch(targets, "nothing changed"));
    EXPECT_TRUE(keptInNewLaunch(others, "other targets"));

    struct Case {
        const char* change;
        const char* sql;
        bool kept;
    };
    const std::vector<Case> cases = {
        // As the classification repairs rewrite the old words.
        {"an old word rewritten",
         "UPDATE word_events SET error_types = '[]' WHERE first_attempt = 'whe' AND timestamp < ? - 777600000", true},
        {"a word of the window rewritten", "UPDATE word_events SET error_positions = '[0]' WHERE timestamp > ?", false},
        {"a word of the window removed", "DELETE FROM word_events WHERE first_attempt = 'cafe' AND timestamp > ?", false},
        {"a damaged copy", "UPDATE settings SET value = '{\"build\": 1}' WHERE key LIKE 'mistype_evidence_kept_v1_%' AND ? > 0",
         false},
    };
    for (const auto& c : cases) {
        write([&](Connection& db) {
            db.run(c.sql, now_ - 10 * kDay);
            EXPECT_GT(db.fetchOne<std::int64_t>("SELECT changes()").value_or(0), 0) << c.change;
        });
        EXPECT_EQ(keptInNewLaunch(targets, c.change), c.kept) << c.change;
        EXPECT_TRUE(keptInNewLaunch(targets, std::string("after: ") + c.change)) << c.change;
    }
    write([&](Connection& db) { addCorrected(db, now_, {{0, "thw", "the", "[2]"}}); });
    EXPECT_FALSE(keptInNewLaunch(targets, "a corrected word typed"));
}

// A display the next load replaces (a launch's cached focus) takes the pairs
// of the words last kept, whatever moved since, for any targets.
TEST_F(MistypeEvidenceManagerTest, TheLastKeptPairsServeADisplayAfterTheirWindowMoved) {
    using mistype_evidence_queries::MistypeEvidenceAge;
    EXPECT_EQ(mistype_evidence_queries::fetchMistypeEvidence(*manager_, kMistypeTargets, "X"), kExpectedPairs);
    write([&](Connection& db) { addCorrected(db, now_, {{0, "whe", "the", "[0]"}}); });
    relaunch();
    const auto before = counter("training_mistype_evidence.last_kept_load");
    EXPECT_EQ(
        mistype_evidence_queries::fetchMistypeEvidence(*manager_, kMistypeTargets, "X", MistypeEvidenceAge::lastKept),
        kExpectedPairs);
    EXPECT_EQ(counter("training_mistype_evidence.last_kept_load"), before + 1);
    EXPECT_EQ(mistype_evidence_queries::fetchMistypeEvidence(*manager_, kMistypeTargets, "X").at("k2"),
              (std::vector<Pair>{{"whe", "the"}, kThw}));

    // Targets never asked for, from the words the load above kept.
    const std::vector<Target> others = {{"t1", Kind::trigram, "the"}};
    EXPECT_EQ(mistype_evidence_queries::fetchMistypeEvidence(*manager_, others, "X", MistypeEvidenceAge::lastKept),
              (Pairs{{"t1", {{"whe", "the"}, kThw}}}));
    EXPECT_EQ(counter("training_mistype_evidence.last_kept_load"), before + 2);
}

// The words kept for one window serve a later one of the same revision (a
// new day's): each target gets what a scan of that window gives it.
TEST(MistypeEvidenceKeptTest, TheKeptWordsServeALaterWindowOfTheSameRevision) {
    test::RecordDatabase database;
    auto& db = database.db();
    constexpr std::int64_t kDay = 24 * kMistypeHour;
    addCorrected(db, kScanNowMs,
                 {{1 * kDay, "cafe", "Caf\u00E9", "[3]"},
                  {3 * kDay, "thw", "the", "[2]"},
                  {5 * kDay, "whe", "the", "[0]"},
                  {6 * kDay, "thw", "the", "[2]"},
                  {8 * kDay, "wxe", "the", "[0]"},
                  {9 * kDay, "whe", "the", "[-1]"}});  // no usable position
    const std::int64_t first = kScanNowMs - 10 * kDay;
    kept_mistype_evidence::keep(db, "X", {{7, first}, mistype_evidence_queries::readMistypeRows(db, "X", first)});
    const auto lookUp = [&](const std::vector<Target>& targets, std::int64_t revision, std::int64_t windowStart) {
        return kept_mistype_evidence::lookUp(db, "X", targets, {revision, windowStart});
    };
    const std::vector<std::vector<Target>> targetSets = {
        {{"k2", Kind::key, "w"}, {"w1", Kind::word, "caf\u00E9"}},
        {{"t9", Kind::trigram, "the"}, {"b4", Kind::bigram, "h\u2192w"}, {"x", Kind::key, "ab"}},
        {}};
    for (const auto& targets : targetSets) {
        // Days moved on: 5 starts the window at the word of "whe", 9 leaves only "cafe".
        for (int days : {0, 2, 4, 5, 7, 9, 12}) {
            const std::int64_t start = first + days * kDay;
            EXPECT_EQ(lookUp(targets, 7, start),
                      mistype_evidence_queries::collectMistypePairsSince(db, targets, "X", start))
                << days;
        }
    }
    EXPECT_EQ(lookUp(targetSets[0], 7, first + 5 * kDay)->at("k2"), (std::vector<Pair>{kThw, {"whe", "the"}}));
    EXPECT_EQ(lookUp(targetSets[0], 8, first + kDay), std::nullopt);  // the words changed
    EXPECT_EQ(lookUp(targetSets[0], 7, first - kDay), std::nullopt);  // a window reaching further back

    // A record of the earlier layout (pairs of fixed targets), or one whose
    // rows do not read back, is read again.
    const std::string header = std::string(R"({"build":")") + build::kApplicationVersion + R"(",)";
    const std::string window = std::to_string(first);
    for (const std::string& record : {
             header + R"("entries":[{"pairs":{},"revision":7,"targets":[],"windowStartMs":0}]})",
             header + R"("format":2,"revision":7,"windowStartMs":)" + window + R"(,"rows":"1 3:thw 3:the 2"})",
             header + R"("format":2,"revision":7,"windowStartMs":)" + window + R"(,"rows":"1 9:thw 3:the 2\n"})",
             header + R"("format":2,"revision":7,"windowStartMs":)" + window + R"(,"rows":"1 3:thw 3:the \n"})",
             header + R"("format":2,"revision":7,"windowStartMs":)" + window + R"(,"rows":"1 3:thw 3:the 2,\n"})",
         }) {
        db.run("UPDATE settings SET value = ? WHERE key = ?", record, kept_mistype_evidence::key("X"));
        EXPECT_EQ(db.fetchOne<std::int64_t>("SELECT changes()"), 1);
        EXPECT_EQ(lookUp(targetSets[0], 7, first), std::nullopt) << record;
    }
    db.run("UPDATE settings SET value = ? WHERE key = ?",
           header + R"("format":2,"revision":7,"windowStartMs":)" + window + R"(,"rows":")" + window +
               R"( 3:thw 3:the 2\n"})",
           kept_mistype_evidence::key("X"));
    EXPECT_EQ(lookUp(targetSets[0], 7, first), (Pairs{{"k2", {kThw}}, {"w1", {}}}));
}

// Evidence read while the writer is busy (the history's fills) is kept by a
// later load that finds it cached, once the writer is free.
TEST_F(MistypeEvidenceManagerTest, EvidenceReadWhileTheWriterIsBusyIsKeptByALaterHit) {
    test::HeldWriter writer(manager_->requireWriter());
    EXPECT_EQ(mistype_evidence_queries::fetchMistypeEvidence(*manager_, kMistypeTargets, "X"), kExpectedPairs);
    writer.release();
    const auto hits = counter("training_mistype_evidence.cache_hit");
    EXPECT_EQ(mistype_evidence_queries::fetchMistypeEvidence(*manager_, kMistypeTargets, "X"), kExpectedPairs);
    EXPECT_EQ(counter("training_mistype_evidence.cache_hit"), hits + 1);

    relaunch();
    const auto kept = counter("training_mistype_evidence.kept_load");
    EXPECT_EQ(mistype_evidence_queries::fetchMistypeEvidence(*manager_, kMistypeTargets, "X"), kExpectedPairs);
    EXPECT_EQ(counter("training_mistype_evidence.kept_load"), kept + 1);
}

}  // namespace
}  // namespace tarnwick
