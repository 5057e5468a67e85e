#include <gtest/gtest.h>

#include "tests/support/RepairTestSupport.hpp"
#include "diagnosis/PathologyMasteryStore.hpp"

namespace tarnwick {
namespace {

constexpr const char* kStoreSource = "com.apple.keylayout.US";

class PathologyMasteryStoreTest : public ::testing::Test {
protected:
    // Key pairs "a0".."a<n-1>" of one class, each typed `total` times.
    void addPairs(const std::string& source, const std::string& pathology, int count, std::int64_t total,
                  std::int64_t errors = 1, std::optional<double> mastery = 0.5, const std::string& from = "a") {
        database.write([&](Connection& db) {
            for (int i = 0; i < count; ++i) {
                db.run("INSERT INTO letter_transitions (from_char, to_char, input_source_id, total_count, "
                       "error_count, error_rate, sum_flight_ms, mastery_score, recent_mastery, pathology_class, "
                       "classifier_version, classifier_layout_family) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0.25, ?, 1, 'staggeredQwertyUS')",
                       from + pathology, std::to_string(i), source, total, errors,
                       total > 0 ? static_cast<double>(errors) / static_cast<double>(total) : 0.0,
                       100.0 * static_cast<double>(total), mastery, pathology);
            }
            return 0;
        });
    }
    std::string masteryRows() {
        return database.read([](Connection& db) {
            auto statement = db.prepare(
                "SELECT input_source_id, pathology_class, severity_flags, total_count, error_count, mastery_score, "
                "recent_mastery, avg_flight_ms, distinct_bigrams, last_aggregated_ms, "
                "COALESCE(graduated_at_ms, 'NULL') FROM pathology_mastery ORDER BY input_source_id, pathology_class");
            std::string out;
            while (statement.step()) {
                for (int i = 0; i < statement.columnCount(); ++i) out += (i ? "|" : "") + statement.columnText(i);
                out += "\n";
            }
            return out;
        });
    }

    test::RepairDatabase database;
};

TEST_F(PathologyMasteryStoreTest, RebuildKeepsQualifyingClassesAndTheirGraduation) {
    addPairs(kStoreSource, "sfb", 5, 10);                    // qualifies
    addPairs(kStoreSource, "scissor", 4, 10);                // too few pairs
    addPairs(kStoreSource, "unclassified", 6, 10);           // never aggregated
    addPairs(kStoreSource, "lsb", 5, 0);                     // no presses
    addPairs(kStoreSource, "geminate", 4, 30, 3, 1.0);
    addPairs(kStoreSource, "geminate", 1, 10, 1, std::nullopt, "b");  // NULL mastery counts as 0
    PathologyMasteryStore::shared().recompute(*database.manager, 1'000);
    EXPECT_EQ(masteryRows(), std::string(kStoreSource) + "|geminate|0|130|13|" + "0.923076923076923" +
                                 "|0.25|100.0|5|1000|NULL\n" + kStoreSource + "|sfb|0|50|5|0.5|0.25|100.0|5|1000|NULL\n");

    // A refresh keeps the graduation; a class that falls below five pairs goes.
    database.write([](Connection& db) {
        db.execute("UPDATE pathology_mastery SET graduated_at_ms = 77 WHERE pathology_class = 'sfb'");
        // Twice the presses over the same flight time halves the mean flight.
        db.execute("UPDATE letter_transitions SET total_count = 20 WHERE pathology_class = 'sfb'");
        db.execute("DELETE FROM letter_transitions WHERE from_char = 'bgeminate'");
        return 0;
    });
    PathologyMasteryStore::shared().recompute(*database.manager, 2'000);
    EXPECT_EQ(masteryRows(), std::string(kStoreSource) + "|sfb|0|100|5|0.5|0.25|50.0|5|2000|77\n");

    // A source without classified pairs left loses its rows.
    database.write([](Connection& db) {
        db.execute("DELETE FROM letter_transitions");
        return 0;
    });
    PathologyMasteryStore::shared().recompute(*database.manager, 3'000);
    EXPECT_EQ(masteryRows(), "");
}

TEST_F(PathologyMasteryStoreTest, ClassOfADrillTarget) {
    addPairs(kStoreSource, "sfb", 5, 10);
    addPairs(kStoreSource, "scissor", 1, 10, 1, 0.5, "c");  // no aggregate row
    database.write([](Connection& db) {
        db.run("INSERT INTO letter_transitions (from_char, to_char, input_source_id, total_count, error_count, "
               "error_rate, pathology_class, classifier_version, classifier_layout_family) VALUES "
               "('e', 'd', ?, 40, 10, 0.25, 'sfb', 1, 'staggeredQwertyUS')",
               std::string(kStoreSource));
        db.run("INSERT INTO key_stats_v2 (keycode, input_source_id, key_char, modifier_flags, total_presses, "
               "correct_presses, pathology_class) VALUES (38, ?, 'a', 1, 100, 80, 'sfb')",
               std::string(kStoreSource));
        db.run("INSERT INTO letter_trigrams (input_source_id, trigram, total_count, pathology_class) VALUES "
               "(?, 'sad', 3, 'sfb'), (?, 'efe', 3, 'sfs')",
               std::string(kStoreSource), std::string(kStoreSource));
        return 0;
    });
    PathologyMasteryStore::shared().recompute(*database.manager, 1'000);

    struct Case {
        const char* target;
        const char* kind;
        std::optional<PathologyClass> expected;
    };
    const Case cases[] = {
        {"sfb", "anything", PathologyClass::sfb},
        {"x", "sfb", PathologyClass::sfb},
        {"scissor", "scissor", std::nullopt},  // no aggregate row
        {"unclassified", "word", std::nullopt},
        {"E\u2192D", "bigram", PathologyClass::sfb},
        {"ed", "bigram", PathologyClass::sfb},
        {"c0", "bigram", std::nullopt},  // class without an aggregate row
        {"e", "bigram", std::nullopt},
        {"Á", "key", PathologyClass::sfb},  // folded and lower-cased
        {"SAD", "trigram", PathologyClass::sfb},
        {"efe", "trigram", std::nullopt},  // sfs has no aggregate row
        {"sa", "trigram", std::nullopt},
        {"the", "word", std::nullopt},
        {"the", "nonsense", std::nullopt},
    };
    database.read([&](Connection& db) {
        for (const auto& c : cases) {
            EXPECT_EQ(PathologyMasteryStore::shared().pathologyClass(c.target, c.kind, kStoreSource, db), c.expected)
                << c.target << " as " << c.kind;
        }
        EXPECT_EQ(PathologyMasteryStore::shared().currentErrorRate(PathologyClass::sfb, kStoreSource, db), 0.25);
        EXPECT_EQ(PathologyMasteryStore::shared().currentErrorRate(PathologyClass::rollover, kStoreSource, db),
                  std::nullopt);
        EXPECT_TRUE(PathologyMasteryStore::shared().hasAggregateRow(PathologyClass::sfb, kStoreSource, db));
        EXPECT_FALSE(PathologyMasteryStore::shared().hasAggregateRow(PathologyClass::sfb, "other", db));
        return 0;
    });
}

}  // namespace
}  // namespace tarnwick
