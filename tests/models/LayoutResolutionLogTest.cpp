#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "diagnostics/DiagnosticsJournal.hpp"
#include "models/LayoutResolutionLog.hpp"
#include "tests/support/HeldWriter.hpp"
#include "tests/support/LogRingMark.hpp"
#include "tests/support/ManagerTestSupport.hpp"

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

// The table as the schema's "v72_layout_resolution_log" creates it.
void registerLayoutResolutionLogTable(DatabaseMigrator& migrator) {
    registerTestMigrations(migrator);
    migrator.registerMigration("v72_layout_resolution_log", [](Connection& db) {
        db.execute(
            "CREATE TABLE IF NOT EXISTS layout_resolution_log ("
            "input_source_id TEXT NOT NULL PRIMARY KEY, "
            "first_seen_ms INTEGER NOT NULL, "
            "last_seen_ms INTEGER NOT NULL, "
            "occurrence_count INTEGER NOT NULL DEFAULT 1, "
            "resolved_at_ms INTEGER, "
            "notes TEXT)");
    });
}

struct Row {
    std::string id;
    std::int64_t firstSeen = 0;
    std::int64_t lastSeen = 0;
    std::int64_t count = 0;
    std::optional<std::int64_t> resolvedAt;
    bool operator==(const Row&) const = default;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << "{" << row.id << ", " << row.firstSeen << ", " << row.lastSeen << ", " << row.count << ", "
         << (row.resolvedAt ? std::to_string(*row.resolvedAt) : "NULL") << "}";
}

const std::string kUnmapped = "event=models.layout_resolution_log.layout_resolution_unmapped_input_source_id";
const std::string kResolved =
    "event=models.layout_resolution_log.layout_resolution_resolved_input_source_id_resolved_at_ms";
const std::string kFlushFailed = "event=models.layout_resolution_log.layout_resolution_log_flush_failed";

// Lines of `event` logged since `mark`.
int eventCount(const test::LogRingMark& mark, const std::string& event) {
    int count = 0;
    for (const auto& line : mark.linesSince()) {
        if (line.find(event) != std::string::npos) ++count;
    }
    return count;
}

class LayoutResolutionLogTest : public ::testing::Test, public ManagerFixture {
protected:
    void SetUp() override {
        auto deps = dependencies();
        deps.registerMigrations = registerLayoutResolutionLogTable;
        manager_ = DatabaseManager::create(deps);
        manager_->openDatabase(true);
        log_ = std::make_unique<LayoutResolutionLog>(manager_, [this] { return nowMs_.load(); });
    }
    void TearDown() override {
        log_.reset();
        manager_->shutdown();
        DiagnosticsJournal::shared().recentBreadcrumbs(0);  // lets the shared journal finish before its folder goes
    }

    std::vector<Row> rows() {
        return manager_->requireReader()->read([](Connection& db) {
            auto statement = db.prepare(
                "SELECT input_source_id, first_seen_ms, last_seen_ms, occurrence_count, resolved_at_ms "
                "FROM layout_resolution_log ORDER BY input_source_id");
            std::vector<Row> rows;
            while (statement.step()) {
                rows.push_back({statement.column<std::string>(0), statement.column<std::int64_t>(1),
                                statement.column<std::int64_t>(2), statement.column<std::int64_t>(3),
                                statement.column<std::optional<std::int64_t>>(4)});
            }
            return rows;
        });
    }

    TempHome home_;  // where the event log's own journal writes
    std::shared_ptr<DatabaseManager> manager_;
    std::atomic<std::int64_t> nowMs_{0};
    std::unique_ptr<LayoutResolutionLog> log_;
};

struct Step {
    enum Kind { observe, resolve } kind;
    std::string id;
    std::int64_t atMs;
};

TEST_F(LayoutResolutionLogTest, UpsertsObservationsAndStampsResolvesOnce) {
    const struct {
        const char* name;
        std::vector<Row> before;  // rows of earlier runs
        std::vector<Step> steps;
        std::vector<Row> expected;
        int unmappedEvents;
        int resolvedEvents;
    } cases[] = {
        {"first observation", {}, {{Step::observe, "xkb:fr(bepo)", 1000}}, {{"xkb:fr(bepo)", 1000, 1000, 1, {}}}, 1, 0},
        {"second observation moves the last sighting only",
         {},
         {{Step::observe, "xkb:fr(bepo)", 1000}, {Step::observe, "xkb:fr(bepo)", 2500}},
         {{"xkb:fr(bepo)", 1000, 2500, 2, {}}},
         1,
         0},
        {"resolve of an id never observed here", {}, {{Step::resolve, "xkb:fr(bepo)", 1000}}, {}, 0, 0},
        {"resolve after an observation, then again",
         {},
         {{Step::observe, "xkb:fr(bepo)", 1000},
          {Step::resolve, "xkb:fr(bepo)", 5000},
          {Step::resolve, "xkb:fr(bepo)", 6000}},
         {{"xkb:fr(bepo)", 1000, 1000, 1, 5000}},
         1,
         1},
        {"empty ids", {}, {{Step::observe, "", 1000}, {Step::resolve, "", 2000}}, {}, 0, 0},
        {"a row of an earlier run keeps its first sighting and its stamp",
         {{"xkb:fr(bepo)", 10, 20, 3, 42}},
         {{Step::observe, "xkb:fr(bepo)", 1000}, {Step::resolve, "xkb:fr(bepo)", 2000}},
         {{"xkb:fr(bepo)", 10, 1000, 4, 42}},
         1,
         0},
        {"ids are kept apart",
         {},
         {{Step::observe, "xkb:fr(bepo)", 1000},
          {Step::observe, "xkb:us(dvp)", 2000},
          {Step::resolve, "xkb:us(dvp)", 3000},
          {Step::observe, "xkb:fr(bepo)", 4000}},
         {{"xkb:fr(bepo)", 1000, 4000, 2, {}}, {"xkb:us(dvp)", 2000, 2000, 1, 3000}},
         2,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager_->requireWriter()->write([&](Connection& db) {
            db.execute("DELETE FROM layout_resolution_log");
            for (const auto& row : c.before) {
                db.run("INSERT INTO layout_resolution_log VALUES (?, ?, ?, ?, ?, 'kept')", row.id, row.firstSeen,
                       row.lastSeen, row.count, row.resolvedAt);
            }
        });
        log_ = std::make_unique<LayoutResolutionLog>(manager_, [this] { return nowMs_.load(); });  // a new process
        const test::LogRingMark mark;
        for (const auto& step : c.steps) {
            nowMs_ = step.atMs;
            if (step.kind == Step::observe) {
                log_->recordObservation(step.id);
            } else {
                log_->markResolved(step.id);
            }
            log_->waitUntilIdle();
        }
        EXPECT_EQ(rows(), c.expected);
        EXPECT_EQ(eventCount(mark, kUnmapped), c.unmappedEvents);
        EXPECT_EQ(eventCount(mark, kResolved), c.resolvedEvents);
        // `notes` is never written.
        EXPECT_EQ(manager_->requireReader()->read([](Connection& db) {
            return *db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM layout_resolution_log WHERE notes = 'kept'");
        }),
                  static_cast<std::int64_t>(c.before.size()));
    }
}

TEST_F(LayoutResolutionLogTest, ObservationTimesAreTakenWhenTheCallerAsks) {
    // The queue is busy with a write held up by another writer; the
    // observations behind it keep the times of their calls.
    test::HeldWriter writer(manager_->requireWriter());
    nowMs_ = 1000;
    log_->recordObservation("xkb:fr(bepo)");
    nowMs_ = 2000;
    log_->recordObservation("xkb:fr(bepo)");
    nowMs_ = 9000;
    writer.release();
    log_->waitUntilIdle();
    EXPECT_EQ(rows(), (std::vector<Row>{{"xkb:fr(bepo)", 1000, 2000, 2, {}}}));
}

TEST_F(LayoutResolutionLogTest, AWriteThatTimesOutIsLoggedAndNotWaitedFor) {
    log_ = std::make_unique<LayoutResolutionLog>(manager_, [this] { return nowMs_.load(); }, 100ms);
    test::HeldWriter writer(manager_->requireWriter());
    const std::string timedOut = kFlushFailed + " error_type=native_error error_domain=database error_code=1";
    const test::LogRingMark mark;
    nowMs_ = 1000;
    log_->recordObservation("xkb:fr(bepo)");
    log_->waitUntilIdle();  // returns while the write is still held up
    EXPECT_EQ(eventCount(mark, kFlushFailed), 1);
    EXPECT_EQ(eventCount(mark, timedOut), 1);
    writer.release();
    // The late write still lands; the id counts as observed, so a resolve qualifies.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (rows().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(rows().size(), 1u);
    nowMs_ = 3000;
    log_->markResolved("xkb:fr(bepo)");
    log_->waitUntilIdle();
    EXPECT_EQ(rows(), (std::vector<Row>{{"xkb:fr(bepo)", 1000, 1000, 1, 3000}}));
}

TEST_F(LayoutResolutionLogTest, WithTheDatabaseShutDownEachFlushFailsAndItsCountsAreDropped) {
    manager_->shutdown();
    const test::LogRingMark mark;
    nowMs_ = 1000;
    log_->recordObservation("xkb:fr(bepo)");
    log_->recordObservation("xkb:fr(bepo)");
    log_->waitUntilIdle();
    EXPECT_EQ(eventCount(mark, kFlushFailed), 2);
    EXPECT_EQ(manager_->activeAsyncOperationCount(), 0);

    manager_->openDatabase(false);
    EXPECT_TRUE(rows().empty());
    // Dropped counts still make the id qualify; with no row there is nothing to stamp.
    nowMs_ = 2000;
    log_->markResolved("xkb:fr(bepo)");
    log_->waitUntilIdle();
    EXPECT_TRUE(rows().empty());
    // The next observation writes only itself.
    nowMs_ = 3000;
    log_->recordObservation("xkb:fr(bepo)");
    log_->waitUntilIdle();
    EXPECT_EQ(rows(), (std::vector<Row>{{"xkb:fr(bepo)", 3000, 3000, 1, {}}}));
}

TEST_F(LayoutResolutionLogTest, AStampThatFailsIsRolledBackAndTriedAgainLater) {
    // A trigger refuses the stamp: the transaction rolls back and no stamp is logged.
    manager_->requireWriter()->write([](Connection& db) {
        db.execute(
            "CREATE TRIGGER refuse_stamp BEFORE UPDATE OF resolved_at_ms ON layout_resolution_log "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    });
    nowMs_ = 1000;
    log_->recordObservation("xkb:fr(bepo)");
    log_->waitUntilIdle();
    const test::LogRingMark mark;
    nowMs_ = 2000;
    log_->markResolved("xkb:fr(bepo)");
    log_->waitUntilIdle();
    EXPECT_EQ(eventCount(mark, kFlushFailed), 1);
    EXPECT_EQ(eventCount(mark, kResolved), 0);
    EXPECT_EQ(rows(), (std::vector<Row>{{"xkb:fr(bepo)", 1000, 1000, 1, {}}}));

    // Not stamped in this process, so a later request tries again.
    manager_->requireWriter()->write([](Connection& db) { db.execute("DROP TRIGGER refuse_stamp"); });
    nowMs_ = 3000;
    log_->markResolved("xkb:fr(bepo)");
    log_->waitUntilIdle();
    EXPECT_EQ(rows(), (std::vector<Row>{{"xkb:fr(bepo)", 1000, 1000, 1, 3000}}));
}

}  // namespace
