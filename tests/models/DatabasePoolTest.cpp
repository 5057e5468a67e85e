#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <barrier>
#include <future>
#include <latch>
#include <optional>
#include <thread>

#include "models/db/DatabaseMigrator.hpp"
#include "models/db/DatabasePool.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/support/DatabaseTestSupport.hpp"

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

class DatabasePoolTest : public ::testing::Test {
protected:
    std::filesystem::path databasePath() const { return dir_ / "test.sqlite"; }
    std::unique_ptr<DatabasePool> openPool(const std::string& keyText = kTestKeyText) {
        return std::make_unique<DatabasePool>(databasePath(), keyedConfiguration(keyText));
    }
    // `shared` readers and `reserved` beyond them, over a table t.
    std::unique_ptr<DatabasePool> openPoolWithReserve(int shared, int reserved, std::chrono::milliseconds surplusIdle) {
        auto configuration = keyedConfiguration();
        configuration.maximumReaderCount = shared;
        configuration.reservedReaderCount = reserved;
        configuration.surplusReaderIdle = surplusIdle;
        auto pool = std::make_unique<DatabasePool>(databasePath(), configuration);
        pool->write([](Connection& db) { db.execute("CREATE TABLE t (v INTEGER)"); });
        return pool;
    }

    TempDir dir_;
};

TEST_F(DatabasePoolTest, KeyedFileHoldsNoPlaintextAndOpensOnlyWithItsKey) {
    auto pool = openPool();
    pool->write([](Connection& db) {
        db.execute("CREATE TABLE words (text TEXT NOT NULL)");
        db.run("INSERT INTO words (text) VALUES (?)", "quizzicalplaintext");
    });
    EXPECT_EQ(pool->read([](Connection& db) { return db.fetchOne<std::string>("PRAGMA journal_mode"); }), "wal");
    pool->close();

    for (const char* suffix : {"", "-wal", "-shm"}) {
        auto path = databasePath();
        path += suffix;
        EXPECT_FALSE(fileContains(path, "quizzicalplaintext")) << suffix;
        EXPECT_FALSE(fileContains(path, "SQLite format 3")) << suffix;
    }

    auto reopened = openPool();
    EXPECT_EQ(reopened->read([](Connection& db) { return db.fetchOne<std::string>("SELECT text FROM words"); }),
              "quizzicalplaintext");
    reopened->close();

    try {
        openPool(kOtherKeyText);
        FAIL() << "a wrong key opened the database";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.resultCode(), SQLITE_NOTADB);
        EXPECT_NE(std::string(error.what()).find("file is not a database"), std::string::npos);
    }
}

TEST_F(DatabasePoolTest, ErrorsCarryResultCodeMessageAndStatementButNoArguments) {
    auto pool = openPool();
    pool->write([](Connection& db) { db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL)"); });
    try {
        pool->write([](Connection& db) { db.run("INSERT INTO t (id, name) VALUES (?, ?)", 1, nullptr); });
        FAIL();
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.resultCode(), SQLITE_CONSTRAINT);
        EXPECT_EQ(error.extendedResultCode(), SQLITE_CONSTRAINT_NOTNULL);
        EXPECT_EQ(error.message(), "NOT NULL constraint failed: t.name");
        EXPECT_EQ(error.sql(), "INSERT INTO t (id, name) VALUES (?, ?)");
    }
    try {
        pool->read(
            [](Connection& db) { return db.fetchOne<int>("SELECT secretcolumn FROM t WHERE name = ?", "hunter2"); });
        FAIL();
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.resultCode(), SQLITE_ERROR);
        EXPECT_EQ(std::string(error.what()).find("hunter2"), std::string::npos);
    }
}

TEST_F(DatabasePoolTest, WriteCommitsOrRollsBackAsAWhole) {
    auto pool = openPool();
    pool->write([](Connection& db) { db.execute("CREATE TABLE t (v INTEGER)"); });
    EXPECT_THROW(pool->write([](Connection& db) {
        db.run("INSERT INTO t VALUES (?)", 1);
        throw std::runtime_error("halfway");
    }),
                 std::runtime_error);
    pool->write([](Connection& db) { db.run("INSERT INTO t VALUES (?)", 2); });
    EXPECT_EQ(pool->read([](Connection& db) { return db.fetchColumn<int>("SELECT v FROM t"); }), std::vector<int>{2});
}

// A savepoint rolled back undoes only what was written inside it; the
// transaction around it goes on and commits the rest.
TEST_F(DatabasePoolTest, ARolledBackSavepointUndoesOnlyItsOwnPart) {
    auto pool = openPool();
    pool->write([](Connection& db) { db.execute("CREATE TABLE t (v INTEGER)"); });
    pool->write([](Connection& db) {
        db.run("INSERT INTO t VALUES (?)", 1);
        db.savepoint("inner_part");
        db.run("INSERT INTO t VALUES (?)", 2);
        db.rollBackToSavepoint("inner_part");
        db.releaseSavepoint("inner_part");
        db.savepoint("kept_part");
        db.run("INSERT INTO t VALUES (?)", 3);
        db.releaseSavepoint("kept_part");
    });
    EXPECT_EQ(pool->read([](Connection& db) { return db.fetchColumn<int>("SELECT v FROM t ORDER BY v"); }),
              (std::vector<int>{1, 3}));
}

TEST_F(DatabasePoolTest, ConnectionsEnforceForeignKeysAndSeeOneSnapshotPerRead) {
    auto pool = openPool();
    pool->write([](Connection& db) {
        db.execute(
            "CREATE TABLE parent (id INTEGER PRIMARY KEY); "
            "CREATE TABLE child (parent_id INTEGER REFERENCES parent(id)); "
            "INSERT INTO parent VALUES (1)");
    });
    EXPECT_THROW(pool->write([](Connection& db) { db.run("INSERT INTO child VALUES (?)", 42); }), DatabaseError);

    // A read keeps its snapshot while the writer commits.
    pool->read([&](Connection& db) {
        EXPECT_EQ(db.fetchOne<int>("SELECT COUNT(*) FROM parent"), 1);
        pool->write([](Connection& w) { w.run("INSERT INTO parent VALUES (?)", 2); });
        EXPECT_EQ(db.fetchOne<int>("SELECT COUNT(*) FROM parent"), 1);
        return 0;
    });
    EXPECT_EQ(pool->read([](Connection& db) { return db.fetchOne<int>("SELECT COUNT(*) FROM parent"); }), 2);
}

TEST_F(DatabasePoolTest, ReadsRunConcurrentlyUpToFiveReaders) {
    auto pool = openPool();
    pool->write([](Connection& db) { db.execute("CREATE TABLE t (v INTEGER)"); });
    constexpr int kReaders = 5;
    std::barrier allInside(kReaders);
    std::vector<std::thread> threads;
    for (int i = 0; i < kReaders; ++i) {
        threads.emplace_back([&] {
            pool->read([&](Connection& db) {
                allInside.arrive_and_wait();  // only returns when five reads are open at once
                return db.fetchOne<int>("SELECT COUNT(*) FROM t");
            });
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(pool->openReaderCount(), kReaders);

    // A sixth concurrent read waits for a free reader instead of opening one.
    std::atomic<int> done{0};
    std::vector<std::thread> more;
    for (int i = 0; i < 12; ++i) {
        more.emplace_back([&] {
            pool->read([](Connection& db) { return db.fetchOne<int>("SELECT COUNT(*) FROM t"); });
            ++done;
        });
    }
    for (auto& thread : more) thread.join();
    EXPECT_EQ(done.load(), 12);
    EXPECT_EQ(pool->openReaderCount(), kReaders);
}

// Readers opened ahead count towards the shared ones, are never leased, see
// later commits, and serve reads side by side without any more opening.
TEST_F(DatabasePoolTest, IdleReadersOpenedAheadFillTheSharedCountAndServeLaterReads) {
    auto pool = openPool();
    pool->write([](Connection& db) { db.execute("CREATE TABLE t (v INTEGER)"); });
    const auto count = [](Connection& db) { return db.fetchOne<int>("SELECT COUNT(*) FROM t").value_or(-1); };

    std::latch holding(1);
    std::promise<void> release;
    auto held = std::async(std::launch::async, [&] {
        return pool->read([&](Connection& db) {
            holding.count_down();
            release.get_future().wait();
            return count(db);
        });
    });
    holding.wait();
    pool->openIdleReaders();  // beside a read that holds one: four more, not five
    EXPECT_EQ(pool->openReaderCount(), 5);
    release.set_value();
    EXPECT_EQ(held.get(), 0);

    pool->write([](Connection& db) { db.run("INSERT INTO t (v) VALUES (1)"); });
    constexpr int kReaders = 5;
    std::barrier allInside(kReaders);
    std::vector<std::future<int>> reads;
    for (int i = 0; i < kReaders; ++i) {
        reads.push_back(std::async(std::launch::async, [&] {
            return pool->read([&](Connection& db) {
                allInside.arrive_and_wait();
                return count(db);
            });
        }));
    }
    for (auto& read : reads) EXPECT_EQ(read.get(), 1);
    EXPECT_EQ(pool->openReaderCount(), kReaders);

    pool->close();
    pool->openIdleReaders();  // a closed pool opens nothing
    EXPECT_EQ(pool->openReaderCount(), 0);
}

// With a reserve, the readers opened ahead include it, and it stays open
// through a pause shorter than its idle time: the shared and the reserved
// reads side by side then open none.
TEST_F(DatabasePoolTest, IdleReadersOpenedAheadIncludeTheReserveThroughAShortPause) {
    auto pool = openPoolWithReserve(2, 2, std::chrono::seconds(30));
    pool->openIdleReaders();
    EXPECT_EQ(pool->openReaderCount(), 4);
    const auto count = [](Connection& db) { return db.fetchOne<int>("SELECT COUNT(*) FROM t").value_or(-1); };
    pool->read(count);  // a release: the reserve, idle since it opened, is not old enough to close
    EXPECT_EQ(pool->openReaderCount(), 4);

    std::barrier allInside(4);
    std::vector<std::future<int>> reads;
    for (int i = 0; i < 4; ++i) {
        reads.push_back(std::async(std::launch::async, [&, reserved = i >= 2] {
            std::optional<DatabasePool::ReservedReaders> scope;
            if (reserved) scope.emplace();
            return pool->read([&](Connection& db) {
                allInside.arrive_and_wait();
                return count(db);
            });
        }));
    }
    for (auto& read : reads) EXPECT_EQ(read.get(), 0);
    EXPECT_EQ(pool->openReaderCount(), 4);
}

// A close while readers open ahead waits for the one being opened: none
// outlives the pool, so the writer's close still checkpoints and removes the WAL.
TEST_F(DatabasePoolTest, ACloseWhileReadersOpenAheadLeavesNoneOpen) {
    auto walPath = databasePath();
    walPath += "-wal";
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        auto pool = openPool();
        pool->write([&](Connection& db) {
            db.execute("CREATE TABLE IF NOT EXISTS t (v INTEGER)");
            db.run("INSERT INTO t (v) VALUES (?)", round);
        });
        std::thread ahead([&] { pool->openIdleReaders(); });
        std::this_thread::sleep_for(std::chrono::microseconds(round * 500));
        pool->close();
        ahead.join();
        EXPECT_EQ(pool->openReaderCount(), 0);
        EXPECT_FALSE(std::filesystem::exists(walPath));
    }
    auto reopened = openPool();
    EXPECT_EQ(reopened->read([](Connection& db) { return db.fetchOne<int>("SELECT COUNT(*) FROM t"); }), 20);
}

// Reads of a `ReservedReaders` scope get a reader while jobs hold every shared
// one; a read outside it still waits for a shared reader to come back.
TEST_F(DatabasePoolTest, ReservedReadersServeOnlyTheirScopeOnceTheSharedOnesAreLeased) {
    auto pool = openPoolWithReserve(2, 1, std::chrono::seconds(1));
    const auto count = [](Connection& db) { return db.fetchOne<int>("SELECT COUNT(*) FROM t").value_or(-1); };

    std::latch holding(2);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<std::thread> jobs;
    for (int i = 0; i < 2; ++i) {
        jobs.emplace_back([&] {
            pool->read([&](Connection& db) {
                holding.count_down();
                released.wait();
                return count(db);
            });
        });
    }
    holding.wait();

    auto screen = std::async(std::launch::async, [&] {
        const DatabasePool::ReservedReaders reserved;
        return pool->read(count);
    });
    const bool served = screen.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(served) << "a reserved read waited for the jobs' readers";

    std::atomic<bool> sharedRan{false};
    std::thread another([&] {
        pool->read(count);
        sharedRan = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(sharedRan.load()) << "a read outside the scope took the reserved reader";

    release.set_value();
    for (auto& job : jobs) job.join();
    another.join();
    EXPECT_TRUE(sharedRan.load());
    if (served) {
        EXPECT_EQ(screen.get(), 0);
    }
    EXPECT_EQ(pool->openReaderCount(), 3);
    // A reader beyond the shared count closes once it has been unused for a while.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    pool->read(count);
    EXPECT_EQ(pool->openReaderCount(), 2);
}

// A job that writes in a loop of short transactions lets a write that asked
// meanwhile go next, instead of taking the writer back at once each time.
TEST_F(DatabasePoolTest, TheWriterGoesToItsAskersInTurn) {
    auto pool = openPool();
    pool->write([](Connection& db) { db.execute("CREATE TABLE t (v INTEGER)"); });
    std::atomic<bool> looping{true};
    std::atomic<int> loopWrites{0};
    std::thread job([&] {
        while (looping) {
            pool->write([&](Connection& db) {
                ++loopWrites;
                db.run("INSERT INTO t (v) VALUES (?)", 1);
                // Holds the writer so that the other asker waits; its turn must not depend on how long.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            });
        }
    });
    while (loopWrites < 3) std::this_thread::yield();
    for (int round = 0; round < 20; ++round) {
        const int before = loopWrites;
        const int during = pool->write([&](Connection& db) {
            db.run("INSERT INTO t (v) VALUES (?)", 2);
            return loopWrites.load();
        });
        // At most the write that held the writer when this one asked.
        EXPECT_LE(during - before, 1) << "round " << round;
    }
    pool->write([&](Connection&) {
        try {
            pool->close();
            ADD_FAILURE() << "closed under a running write";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.resultCode(), SQLITE_BUSY);
        }
    });
    looping = false;
    job.join();
    pool->close();
}

// A long write that can wait commits when nobody else asks for the writer,
// rolls back as soon as another write is asked for, and still ends with an
// error on a quit.
TEST_F(DatabasePoolTest, AWriteGivingWayRollsBackForTheNextAskerAndOtherwiseCommits) {
    auto pool = openPool();
    pool->write([](Connection& db) { db.execute("CREATE TABLE t (n INTEGER)"); });
    const auto count = [&] {
        return pool->read([](Connection& db) { return db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM t"); });
    };
    // Seconds of work, cut short at once when all goes well.
    constexpr const char* kLongInsert = "INSERT INTO t (n) WITH RECURSIVE c(n) AS "
                                        "(SELECT 1 UNION ALL SELECT n + 1 FROM c LIMIT 10000000) SELECT 0 FROM c";

    EXPECT_TRUE(pool->writeGivingWay([](Connection& db) { db.run("INSERT INTO t (n) VALUES (?)", 1); }));
    EXPECT_EQ(count(), 1);
    // The lull such a write waits for: none while the writer is held.
    pool->write([&](Connection&) { EXPECT_EQ(pool->writerQuietFor(), std::chrono::steady_clock::duration{}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(pool->writerQuietFor(), std::chrono::milliseconds(5));

    std::atomic<bool> running{false};
    std::thread asker([&] {
        while (!running) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pool->write([](Connection& db) { db.run("INSERT INTO t (n) VALUES (?)", 2); });
    });
    const bool committed = pool->writeGivingWay([&](Connection& db) {
        db.run("INSERT INTO t (n) VALUES (?)", 3);
        running = true;
        db.execute(kLongInsert);
    });
    asker.join();
    EXPECT_FALSE(committed);
    EXPECT_EQ(pool->read([](Connection& db) { return db.fetchOne<std::int64_t>("SELECT SUM(n) FROM t"); }), 1 + 2);

    // Plain writes afterwards run to their end, however long.
    pool->write([](Connection& db) {
        db.execute("INSERT INTO t (n) WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c LIMIT 20000) "
                   "SELECT 0 FROM c");
    });
    EXPECT_EQ(count(), 2 + 20000);

    running = false;
    std::thread quit([&] {
        while (!running) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pool->interrupt();
    });
    try {
        pool->writeGivingWay([&](Connection& db) {
            running = true;
            db.execute(kLongInsert);
        });
        ADD_FAILURE() << "a quit reported as giving way";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.resultCode(), SQLITE_INTERRUPT);
    }
    quit.join();
    pool->close();
}

TEST_F(DatabasePoolTest, CloseRefusesWhileInUseThenRefusesAllAccess) {
    auto pool = openPool();
    pool->read([&](Connection&) {
        try {
            pool->close();
            ADD_FAILURE() << "closed under a running read";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.resultCode(), SQLITE_BUSY);
        }
        return 0;
    });
    pool->close();
    EXPECT_TRUE(pool->isClosed());
    EXPECT_THROW(pool->read([](Connection&) { return 0; }), DatabaseError);
    EXPECT_THROW(pool->write([](Connection&) {}), DatabaseError);
}

TEST_F(DatabasePoolTest, ReadOnlyPoolCannotWrite) {
    openPool()->write([](Connection& db) { db.execute("CREATE TABLE t (v INTEGER)"); });
    auto configuration = keyedConfiguration();
    configuration.readonly = true;
    DatabasePool pool(databasePath(), configuration);
    EXPECT_EQ(pool.read([](Connection& db) { return db.fetchOne<int>("SELECT COUNT(*) FROM t"); }), 0);
    EXPECT_THROW(pool.write([](Connection& db) { db.execute("INSERT INTO t VALUES (1)"); }), DatabaseError);
    EXPECT_THROW(pool.read([](Connection& db) { return db.fetchOne<int>("DELETE FROM t RETURNING v"); }),
                 DatabaseError);
}

// --- migrator

TEST_F(DatabasePoolTest, MigratorAppliesEachMigrationOnceInOrder) {
    std::vector<std::string> ran;
    DatabaseMigrator migrator;
    migrator.registerMigration("v1_words", [&](Connection& db) {
        ran.push_back("v1");
        db.execute("CREATE TABLE words (text TEXT)");
    });
    migrator.registerMigration("v2_counts", [&](Connection& db) {
        ran.push_back("v2");
        db.execute("ALTER TABLE words ADD COLUMN count INTEGER NOT NULL DEFAULT 0");
    });
    auto pool = openPool();
    migrator.migrate(*pool);
    migrator.migrate(*pool);
    EXPECT_EQ(ran, (std::vector<std::string>{"v1", "v2"}));
    EXPECT_EQ(pool->read([](Connection& db) { return DatabaseMigrator::appliedIdentifiers(db); }),
              (std::vector<std::string>{"v1_words", "v2_counts"}));
}

TEST_F(DatabasePoolTest, FailedMigrationIsNamedAndLeavesNothingBehind) {
    DatabaseMigrator migrator;
    migrator.registerMigration("v1_words", [](Connection& db) { db.execute("CREATE TABLE words (text TEXT)"); });
    migrator.registerMigration("v2_broken", [](Connection& db) {
        db.execute("CREATE TABLE half (v INTEGER)");
        db.execute("CREATE TRIGGER t AFTER INSERT ON missing BEGIN SELECT 1; END");
    });
    auto pool = openPool();
    try {
        migrator.migrate(*pool);
        FAIL();
    } catch (const DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("v2_broken"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("no such table: main.missing"), std::string::npos) << error.what();
    }
    pool->read([](Connection& db) {
        EXPECT_TRUE(db.tableExists("words"));
        EXPECT_FALSE(db.tableExists("half"));
        EXPECT_EQ(DatabaseMigrator::appliedIdentifiers(db), std::vector<std::string>{"v1_words"});
        return 0;
    });
}

// --- what a fetch read, what a commit changed

TEST_F(DatabasePoolTest, ReadRegionNamesTheTablesAFetchRead) {
    auto pool = openPool();
    pool->write([](Connection& db) {
        db.execute(
            "CREATE TABLE a (v INTEGER); CREATE TABLE b (v INTEGER); CREATE TABLE c (v INTEGER); "
            "CREATE VIEW bv AS SELECT v FROM b");
    });
    auto [value, region] = pool->readTrackingRegion([](Connection& db) {
        return *db.fetchOne<std::int64_t>("SELECT (SELECT COUNT(*) FROM a) + (SELECT COALESCE(MAX(v), 0) FROM bv)");
    });
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(region.isWholeDatabase());
    EXPECT_TRUE(region.intersects({"a"}));
    EXPECT_TRUE(region.intersects({"b"}));
    EXPECT_FALSE(region.intersects({"c"}));
}

// The statement cache: one prepare per text, a second lender of a busy text,
// read tracking on reuse, re-preparation after a schema change, and the cap.
TEST_F(DatabasePoolTest, CachedStatementsAreReusedAndStillTrackTheirReads) {
    auto pool = openPool();
    pool->write([](Connection& db) {
        db.execute("CREATE TABLE a (v INTEGER); CREATE TABLE b (v INTEGER)");
        const std::size_t before = db.cachedStatementCount();
        for (int i = 0; i < 5; ++i) db.run("INSERT INTO a (v) VALUES (?)", i);
        EXPECT_EQ(db.cachedStatementCount(), before + 1);

        // Same text while the first is lent and mid-step: a second statement.
        auto outer = db.cached("SELECT v FROM a ORDER BY v");
        ASSERT_TRUE(outer->step());
        EXPECT_EQ(db.fetchColumn<std::int64_t>("SELECT v FROM a ORDER BY v").size(), 5u);
        EXPECT_EQ(outer->columnInt64(0), 0);
        ASSERT_TRUE(outer->step());
        EXPECT_EQ(outer->columnInt64(0), 1);

        // After a column is added the cached insert still runs.
        db.execute("ALTER TABLE a ADD COLUMN w INTEGER DEFAULT 7");
        db.run("INSERT INTO a (v) VALUES (?)", 9);
        EXPECT_EQ(db.fetchOne<std::int64_t>("SELECT w FROM a WHERE v = ?", 9), 7);

        // A full cache gives up its least recently used statement, never a lent one.
        auto lent = db.cached("SELECT v FROM a WHERE v = ?");
        for (std::size_t i = 0; i < Connection::kStatementCacheCapacity + 10; ++i) {
            EXPECT_EQ(db.fetchOne<std::int64_t>("SELECT " + std::to_string(i)), static_cast<std::int64_t>(i));
        }
        EXPECT_EQ(db.cachedStatementCount(), Connection::kStatementCacheCapacity);
        lent->bindAll(3);
        ASSERT_TRUE(lent->step());
        EXPECT_EQ(lent->columnInt64(0), 3);
    });
    const std::string sql = "SELECT COUNT(*) FROM b";
    for (int round = 0; round < 2; ++round) {  // the second round reuses the reader's cached statement
        auto [value, region] = pool->readTrackingRegion([&](Connection& db) { return *db.fetchOne<std::int64_t>(sql); });
        EXPECT_EQ(value, 0);
        EXPECT_TRUE(region.intersects({"b"})) << round;
        EXPECT_FALSE(region.intersects({"a"})) << round;
    }
}

// A reader hands its pages back when its read ends, the writer keeps its own;
// the rows read stay the same.
TEST_F(DatabasePoolTest, AReaderEmptiesItsPageCacheWhenItsReadEnds) {
    auto pool = openPool();
    const auto scan = "SELECT COUNT(*), SUM(LENGTH(v)) FROM t";
    const std::int64_t writerPages = pool->write([&](Connection& db) {
        db.execute("CREATE TABLE t (v TEXT NOT NULL)");
        for (int i = 0; i < 2000; ++i) db.run("INSERT INTO t (v) VALUES (?)", std::string(300, 'a' + i % 26));
        return db.cachedPageBytes();
    });
    struct Read {
        std::int64_t before, during, rows;
    };
    const auto read = [&] {
        return pool->read([&](Connection& db) {
            const std::int64_t before = db.cachedPageBytes();
            const std::int64_t rows = db.fetchOne<std::int64_t>(scan).value_or(0);
            return Read{before, db.cachedPageBytes(), rows};
        });
    };
    const Read first = read();
    const Read second = read();  // on the same, now idle, reader
    EXPECT_EQ(first.rows, 2000);
    EXPECT_EQ(second.rows, 2000);
    EXPECT_GT(first.during, 100 * 4096);  // some 150 pages of rows
    EXPECT_LT(second.before, first.during / 10);
    EXPECT_GT(second.during, 100 * 4096);
    EXPECT_GT(writerPages, 100 * 4096);
    EXPECT_GT(pool->writeWithoutTransaction([](Connection& db) { return db.cachedPageBytes(); }), 100 * 4096);
}

class RecordingObserver : public TransactionObserver {
public:
    void databaseDidCommit(const TableSet& tables) override { commits.push(tables); }
    void databaseWillStopObservations() override { stopped = true; }
    Inbox<TableSet> commits;
    std::atomic<bool> stopped{false};
};

TEST_F(DatabasePoolTest, CommitsReportTheTablesTheyChanged) {
    auto pool = openPool();
    pool->write([](Connection& db) {
        db.execute(
            "CREATE TABLE Words (v INTEGER); CREATE TABLE log (v INTEGER); CREATE TABLE other (v INTEGER); "
            "CREATE TABLE keyed (k TEXT PRIMARY KEY, v INTEGER) WITHOUT ROWID; "
            "CREATE TRIGGER logged AFTER INSERT ON Words BEGIN INSERT INTO log VALUES (new.v); END");
    });
    auto observer = std::make_shared<RecordingObserver>();
    ASSERT_TRUE(pool->addTransactionObserver(observer));

    pool->write([](Connection& db) { db.run("INSERT INTO Words VALUES (?)", 1); });
    pool->write([](Connection& db) { db.run("UPDATE other SET v = 1 WHERE v = 99"); });  // changes nothing
    pool->write([](Connection& db) { db.run("INSERT INTO keyed VALUES ('a', 1)"); });
    pool->write([](Connection& db) { db.run("UPDATE Words SET v = 2"); });
    EXPECT_THROW(pool->write([](Connection& db) {
        db.run("INSERT INTO other VALUES (1)");
        throw std::runtime_error("rolled back");
    }),
                 std::runtime_error);
    pool->writeWithoutTransaction([](Connection& db) { db.run("DELETE FROM log"); });  // autocommit

    const auto commits = observer->commits.values();
    // Beside each table: whether rows came or went (and whether some went), and the columns an UPDATE set.
    ASSERT_EQ(commits.size(), 4u);
    EXPECT_EQ(commits[0], (TableSet{"log", "log:rows", "words", "words:rows"}));  // the trigger's insert too
    EXPECT_EQ(commits[1], (TableSet{"keyed", "keyed:rows"}));
    EXPECT_EQ(commits[2], (TableSet{"words", "words.v"}));
    EXPECT_EQ(commits[3], (TableSet{"log", "log:removed", "log:rows"}));

    pool->close();
    EXPECT_TRUE(observer->stopped);
}

}  // namespace

namespace {

// Interrupting stops a read already running and refuses what starts later;
// an interrupted write leaves nothing behind.
TEST_F(DatabasePoolTest, AnInterruptEndsALongReadAtOnceAndRollsAWriteBack) {
    auto pool = openPool();
    pool->write([](Connection& db) { db.execute("CREATE TABLE t (n INTEGER)"); });
    std::atomic<bool> reading{false};
    std::thread reader([&] {
        try {
            pool->read([&](Connection& db) {
                reading = true;
                return db.fetchOne<std::int64_t>(
                    "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) SELECT MAX(n) FROM c");
            });
            ADD_FAILURE() << "the endless read ended by itself";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.resultCode(), SQLITE_INTERRUPT);
        }
    });
    while (!reading) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Most likely mid-statement by then; an interrupt before its first step ends it as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto interruptedAt = std::chrono::steady_clock::now();
    pool->interrupt();
    reader.join();
    EXPECT_LT(std::chrono::steady_clock::now() - interruptedAt, std::chrono::seconds(1));

    EXPECT_THROW(pool->write([](Connection& db) {
        db.execute("INSERT INTO t (n) WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c LIMIT 100000) "
                   "SELECT n FROM c");
    }),
                 DatabaseError);
    pool->close();
    auto reopened = openPool();
    EXPECT_EQ(reopened->read([](Connection& db) { return db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM t"); }), 0);
    reopened->close();
}

}  // namespace
