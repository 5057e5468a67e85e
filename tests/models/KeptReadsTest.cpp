#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "models/db/KeptReads.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/support/DatabaseTestSupport.hpp"

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

constexpr const char* kSum = "SELECT COALESCE(SUM(amount), 0) FROM items WHERE kind = ?";

class KeptReadsTest : public ::testing::Test {
protected:
    static std::shared_ptr<DatabasePool> openPool(const std::filesystem::path& path) {
        auto pool = std::make_shared<DatabasePool>(path, keyedConfiguration());
        pool->write([](Connection& db) {
            db.execute(
                "CREATE TABLE items (id INTEGER PRIMARY KEY, kind TEXT, amount INTEGER, note TEXT, flag INTEGER);"
                "CREATE TABLE other (v INTEGER);"
                "CREATE TRIGGER items_flag AFTER UPDATE OF flag ON items WHEN new.flag = 2 BEGIN "
                "UPDATE items SET amount = amount + 1 WHERE id = new.id; END;"
                "INSERT INTO items (kind, amount, note, flag) VALUES ('a', 1, 'x', 0), ('a', 2, 'y', 0), "
                "('b', 5, 'z', 0);");
        });
        return pool;
    }

    std::int64_t sum(DatabasePool& pool, const std::string& kind) {
        return kept.read(pool, kind, [&](Connection& db) {
            ++fetches;
            auto statement = db.prepare(kSum);
            statement.bindAll(kind);
            statement.step();
            return statement.columnInt64(0);
        });
    }
    void write(const std::string& sql) {
        pool->write([&](Connection& db) { db.execute(sql); });
    }

    TempDir dir;
    std::shared_ptr<DatabasePool> pool = openPool(dir / "kept.sqlite");
    KeptReads<std::string, std::int64_t> kept{{kSum}, {"items"}, 2};
    int fetches = 0;
};

TEST_F(KeptReadsTest, KeptPerKeyUntilACommitMayChangeTheRead) {
    EXPECT_EQ(sum(*pool, "a"), 3);
    EXPECT_EQ(sum(*pool, "a"), 3);
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(sum(*pool, "b"), 5);
    EXPECT_EQ(fetches, 2);

    struct Case {
        const char* write;
        bool readsAgain;
        std::int64_t sumOfA;
    };
    // Each write is followed by a read of "a": a commit that may change it reads again.
    for (const Case& c : std::vector<Case>{
             {"INSERT INTO other VALUES (1)", false, 3},
             {"UPDATE items SET note = 'w'", false, 3},                      // a column the read does not use
             {"UPDATE items SET note = 'v', flag = 1 WHERE id = 1", true, 3},  // its trigger may set a read column
             {"UPDATE items SET amount = 10 WHERE id = 3", true, 3},         // a read column, of another kind's row
             {"UPDATE items SET amount = 4 WHERE id = 2", true, 5},
             {"UPDATE items SET flag = 2 WHERE id = 1", true, 6},            // its trigger sets a read column
             {"INSERT INTO items (kind, amount) VALUES ('a', 7)", true, 13},
             {"DELETE FROM items WHERE amount = 7", true, 6},
             {"UPDATE items SET note = 'n' WHERE id = 99", false, 6},        // changes no row
             {"DELETE FROM items", true, 0},                                 // the truncate path
         }) {
        const int before = fetches;
        write(c.write);
        EXPECT_EQ(sum(*pool, "a"), c.sumOfA) << c.write;
        EXPECT_EQ(fetches - before, c.readsAgain ? 1 : 0) << c.write;
    }
}

TEST_F(KeptReadsTest, AnotherPoolOrAClosedOneIsReadAgain) {
    EXPECT_EQ(sum(*pool, "a"), 3);
    auto second = openPool(dir / "second.sqlite");
    second->write([](Connection& db) { db.execute("UPDATE items SET amount = 100 WHERE id = 1"); });
    EXPECT_EQ(sum(*second, "a"), 102);
    EXPECT_EQ(fetches, 2);

    // The oldest key goes first once more than two are kept.
    EXPECT_EQ(sum(*second, "b"), 5);
    EXPECT_EQ(sum(*second, "c"), 0);
    EXPECT_EQ(sum(*second, "a"), 102);
    EXPECT_EQ(fetches, 5);

    // A new pool on a file changed while no pool was open is read again.
    second.reset();
    {
        Connection raw((dir / "second.sqlite").string(), Connection::OpenMode::readWrite);
        keyedConfiguration().prepareDatabase(raw);
        raw.execute("UPDATE items SET amount = 200 WHERE id = 1");
    }
    auto reopened = std::make_shared<DatabasePool>(dir / "second.sqlite", keyedConfiguration());
    EXPECT_EQ(sum(*reopened, "a"), 202);
}

}  // namespace
