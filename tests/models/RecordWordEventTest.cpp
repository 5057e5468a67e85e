// The word event record reads language codes through the vocabulary's
// `LanguageCode`; these tests run once that type is part of the build.
#if __has_include("vocabulary/LanguageCode.hpp")

#include <gtest/gtest.h>

#include "tests/support/RecordTestSupport.hpp"
#include "models/records/KeystrokeReplay.hpp"
#include "models/records/WordEvent.hpp"

namespace tarnwick {
namespace {

// Word events are inserted only through the feature queries' insert path.
static_assert(MappedRecord<WordEvent> && !PersistableRecord<WordEvent>);

class RecordWordEventTest : public ::testing::Test {
protected:
    Connection& db() { return database_.db(); }

    std::int64_t insertPassiveWord(const std::string& attemptId) {
        db().run("INSERT INTO word_events (timestamp, app_bundle_id, first_attempt, final_word, was_corrected, "
                 "was_misspelled, is_real_word, event_source, attempt_id, error_positions, error_keys) "
                 "VALUES (1000, 'com.example.editor', 'teh', 'the', 1, 0, 1, 'passive', ?1, '[0,3]', '[\"e\",\"h\"]')",
                 attemptId);
        return db().lastInsertRowid();
    }

    test::RecordDatabase database_;
};

TEST_F(RecordWordEventTest, DecodesAStoredWordWithItsProvenanceAndLanguage) {
    const auto id = insertPassiveWord("5f0c8d9e-0000-4000-8000-000000000001");
    db().execute("UPDATE word_events SET matched_language = ' en_US '");
    const auto words = fetchAllRecords<WordEvent>(db());
    ASSERT_EQ(words.size(), 1u);
    const auto& word = words[0];
    EXPECT_EQ(word.id, id);
    EXPECT_EQ(word.finalWord, "the");
    EXPECT_TRUE(word.wasCorrected);
    EXPECT_EQ(word.classificationSource, "legacy_detect");
    EXPECT_EQ(word.eventSource, "passive");
    ASSERT_TRUE(word.matchedLanguage.has_value());
    EXPECT_EQ(word.matchedLanguage->rawValue(), "en");
    EXPECT_EQ(word.decodeErrorPositions(), (std::vector<std::int64_t>{0, 3}));
    EXPECT_EQ(word.decodeErrorKeys(), (std::vector<std::string>{"e", "h"}));
}

TEST_F(RecordWordEventTest, RejectedLanguageOrNullFlagsFailTheFetch) {
    insertPassiveWord("5f0c8d9e-0000-4000-8000-000000000002");
    db().execute("UPDATE word_events SET matched_language = NULL");
    EXPECT_FALSE(fetchAllRecords<WordEvent>(db()).at(0).matchedLanguage.has_value());
    db().execute("UPDATE word_events SET matched_language = 'not a tag!'");
    EXPECT_THROW(fetchAllRecords<WordEvent>(db()), RecordDecodingError);
    db().execute("UPDATE word_events SET matched_language = NULL, was_misspelled = NULL");
    EXPECT_THROW(fetchAllRecords<WordEvent>(db()), RecordDecodingError);
}

TEST_F(RecordWordEventTest, ErrorJsonDecodersGiveNoneForMalformedText) {
    struct Case {
        std::optional<std::string> positions;
        std::optional<std::vector<std::int64_t>> expected;
    };
    const Case cases[] = {
        {"[0,3]", std::vector<std::int64_t>{0, 3}}, {"[]", std::vector<std::int64_t>{}}, {"not json", std::nullopt},
        {"{\"a\":1}", std::nullopt}, {std::nullopt, std::nullopt}, {"[\"a\"]", std::nullopt}};
    for (const auto& c : cases) {
        WordEvent word;
        word.errorPositions = c.positions;
        EXPECT_EQ(word.decodeErrorPositions(), c.expected) << c.positions.value_or("NULL");
    }
    WordEvent word;
    word.errorKeys = "[1,2]";
    EXPECT_FALSE(word.decodeErrorKeys().has_value());
}

TEST_F(RecordWordEventTest, ReplayRowKeepsItsWordFromBeingDeleted) {
    const auto id = insertPassiveWord("5f0c8d9e-0000-4000-8000-000000000003");
    KeystrokeReplay replay{std::nullopt, id, "[{\"k\":\"t\"}]", std::nullopt};
    insertRecord(db(), replay);
    ASSERT_TRUE(replay.id.has_value());
    EXPECT_THROW(db().execute("DELETE FROM word_events"), DatabaseError);
    EXPECT_TRUE(deleteRecord(db(), replay));
    db().execute("DELETE FROM word_events");
}

}  // namespace
}  // namespace tarnwick

#endif
