#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "diagnosis/RolloverEvidenceInPages.hpp"
#include "models/DatabaseManager.hpp"
#include "models/RolloverEvidencePages.hpp"
#include "tests/support/MigrationTestSupport.hpp"

namespace tarnwick {
namespace {

constexpr std::int64_t kPage = std::int64_t{1} << rollover_evidence_pages::kPageIdBits;

class RolloverEvidenceInPagesTest : public ::testing::Test {
protected:
    void SetUp() override { database.migrateAll(); }
    Connection& db() { return database.db(); }

    void word(std::int64_t id, const std::string& finalWord, const std::string& types, const std::string& positions,
              const std::string& source = "com.apple.keylayout.US") {
        db().run("INSERT INTO word_events (id, timestamp, input_source_id, first_attempt, final_word, error_types, "
                 "error_positions, event_source, app_bundle_id, attempt_id) "
                 "VALUES (?, 1000, ?, 'x', ?, ?, ?, 'passive', 'com.example.editor', ?)",
                 id, source, finalWord, types, positions, "attempt-" + std::to_string(id));
    }
    // The evidence as a mastery run loads it, one page a read; reads counted.
    DiagnosisEngine::RolloverEvidence loadPaged(std::size_t pagesPerCall = 1) {
        return DiagnosisEngine::loadRolloverEvidenceInPages(
            [&](const std::function<void(Connection&)>& read) {
                ++reads;
                read(db());
            },
            [&](const std::function<void(Connection&)>& write) { write(db()); }, pagesPerCall);
    }

    test::MigratedDatabase database;
    int reads = 0;
};

// After each change to the words, the stored pages give what a scan of every
// word gives, reading again only the pages the change touched.
TEST_F(RolloverEvidenceInPagesTest, StoredPagesFollowEveryChangeToTheWords) {
    word(10, "the", R"(["transposition"])", "[0]");
    word(kPage + 5, "hte", R"(["substitution","transposition"])", "[2, 0]");
    word(kPage + 6, "then", R"(["transposition"])", "[1]", "com.apple.keylayout.German");
    word(2 * kPage + 7, "and", R"(["omission"])", "[1]");
    word(3 * kPage + 1, "The", R"(["transposition"])", "[0]");
    const auto expectParity = [&](int pagesRead, const std::string& step) {
        reads = 0;
        EXPECT_EQ(loadPaged(), DiagnosisEngine::loadRolloverEvidence(db())) << step;
        EXPECT_EQ(reads - 1, pagesRead) << step;
        reads = 0;
        EXPECT_EQ(loadPaged(), DiagnosisEngine::loadRolloverEvidence(db())) << step;
        EXPECT_EQ(reads, 1) << step << ": stored";
    };
    expectParity(4, "first");
    const auto first = loadPaged();
    EXPECT_EQ(first.at({"t", "h", "com.apple.keylayout.US"}), 2);
    EXPECT_EQ(first.at({"h", "t", "com.apple.keylayout.US"}), 1);

    const auto id = [](std::int64_t value) { return std::to_string(value); };
    const std::vector<std::tuple<std::string, std::string, int>> changes{
        {"reclassified", "UPDATE word_events SET error_types = '[\"transposition\"]' WHERE id = " + id(2 * kPage + 7), 1},
        {"spelling flags", "UPDATE word_events SET was_misspelled = 1, is_real_word = 0", 0},
        {"rewritten as it was", "UPDATE word_events SET final_word = final_word", 0},
        {"deleted", "DELETE FROM word_events WHERE id = " + id(kPage + 6), 1},
        {"word changed", "UPDATE word_events SET final_word = 'tan' WHERE id = 10", 1},
        {"positions changed", "UPDATE word_events SET error_positions = '[1]' WHERE id = " + id(kPage + 5), 1},
        {"typed in the drill window", "UPDATE word_events SET app_bundle_id = 'com.tarnwick.drill' WHERE id = " +
                                          id(3 * kPage + 1), 1},
        {"source changed", "UPDATE word_events SET input_source_id = 'com.apple.keylayout.German' WHERE id = 10", 1},
        {"no longer passive", "UPDATE word_events SET event_source = 'pipeline_v1_legacy', classification_source = 'pipeline_v1' "
                              "WHERE id = " + id(kPage + 5), 1},
        {"moved to another page", "UPDATE word_events SET id = " + id(2 * kPage + 9) + " WHERE id = " + id(kPage + 5), 2},
        {"word without a transposition added", "INSERT INTO word_events (id, timestamp, first_attempt, final_word, event_source, "
                                               "attempt_id) VALUES (" + id(3 * kPage + 2) + ", 1, 'ok', 'ok', "
                                               "'passive', 'a1')", 0},
        {"word added to a stored page", "INSERT INTO word_events (id, timestamp, input_source_id, first_attempt, "
                                        "final_word, error_types, error_positions, event_source, attempt_id) VALUES (" +
                                        id(3 * kPage + 3) + ", 1, 'com.apple.keylayout.US', 'in', 'ni', "
                                        "'[\"transposition\"]', '[0]', 'passive', 'a2')", 1},
        {"word added on a new page", "INSERT INTO word_events (id, timestamp, input_source_id, first_attempt, "
                                     "final_word, error_types, error_positions, event_source, attempt_id) VALUES (" +
                                     id(5 * kPage) + ", 1, 'com.apple.keylayout.US', 'in', 'ni', "
                                     "'[\"transposition\"]', '[0]', 'passive', 'a3')", 2},  // and the page between, which holds no word
    };
    for (const auto& [step, sql, pages] : changes) {
        db().execute(sql);
        expectParity(pages, step);
    }
    db().execute("DELETE FROM word_events");
    expectParity(0, "all deleted");
    EXPECT_TRUE(loadPaged().empty());
}

// A change to a page's words between its read and its store voids the store:
// the run's figures are the read's, the next run reads the page again.
TEST_F(RolloverEvidenceInPagesTest, APageChangedWhileReadIsNotStoredAndAFailedStoreLosesNothing) {
    word(10, "the", R"(["transposition"])", "[0]");
    int writes = 0;
    const auto evidence = DiagnosisEngine::loadRolloverEvidenceInPages(
        [&](const std::function<void(Connection&)>& read) { read(db()); },
        [&](const std::function<void(Connection&)>& write) {
            if (writes++ == 1) word(11, "hte", R"(["transposition"])", "[0]");  // the store, after the read
            write(db());
        });
    EXPECT_EQ(evidence, (DiagnosisEngine::RolloverEvidence{{{"t", "h", "com.apple.keylayout.US"}, 1}}));
    EXPECT_EQ(db().fetchOne<std::int64_t>("SELECT stored FROM rollover_evidence_pages"), 0);
    EXPECT_EQ(loadPaged(), DiagnosisEngine::loadRolloverEvidence(db()));
    EXPECT_EQ(db().fetchOne<std::int64_t>("SELECT stored FROM rollover_evidence_pages"), 1);

    db().execute("DELETE FROM rollover_evidence_pages; DELETE FROM rollover_evidence_page_totals");
    const auto unstored = DiagnosisEngine::loadRolloverEvidenceInPages(
        [&](const std::function<void(Connection&)>& read) { read(db()); },
        [](const std::function<void(Connection&)>&) { throw std::runtime_error("disk full"); });
    EXPECT_EQ(unstored, DiagnosisEngine::loadRolloverEvidence(db()));
    EXPECT_EQ(db().fetchOne<std::int64_t>("SELECT COUNT(*) FROM rollover_evidence_pages"), 0);
}

TEST_F(RolloverEvidenceInPagesTest, PagesAreReadAFewAtATime) {
    for (std::int64_t page = 0; page < 5; ++page) word(page * kPage + 3, "the", R"(["transposition"])", "[0]");
    const auto whole = DiagnosisEngine::loadRolloverEvidence(db());
    for (const auto& [pagesPerCall, groups] : {std::pair<std::size_t, int>{2, 3}, {5, 1}, {13, 1}}) {
        db().execute("DELETE FROM rollover_evidence_pages; DELETE FROM rollover_evidence_page_totals");
        reads = 0;
        EXPECT_EQ(loadPaged(pagesPerCall), whole) << pagesPerCall;
        EXPECT_EQ(reads, 1 + groups) << pagesPerCall;
        EXPECT_EQ(db().fetchOne<std::int64_t>("SELECT COUNT(*) FROM rollover_evidence_pages WHERE stored = 1"), 5);
    }
}

}  // namespace
}  // namespace tarnwick
