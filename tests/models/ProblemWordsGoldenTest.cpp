// The problem-words read pinned on a varied history in an encrypted file:
// every returned field, rates to the last bit, with and without an input
// source and with a tight candidate bound. The expected texts were taken
// from the read before it was rewritten for speed.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "models/DatabaseManager.hpp"
#include "models/DatabaseOpenSteps.hpp"
#include "models/queries/ProblemWordQueries.hpp"
#include "tests/support/MigrationTestSupport.hpp"
#include "tests/support/TempHome.hpp"

namespace tarnwick::test::problem_words_golden {
namespace {

constexpr std::int64_t kNow = 1'800'000'000'000;
constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

class ProblemWordsGoldenTest : public ::testing::Test {
protected:
    ProblemWordsGoldenTest() : db_(std::make_unique<Connection>((dir_ / "words.sqlite").string(),
                                                                Connection::OpenMode::readWriteCreate)) {
        database_open::applyCipherKey(*db_, "x'00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff'");
        AppMigrations::migrate(*db_, appMigrator());
        // Legacy rows as an upgraded database holds them.
        db_->execute("UPDATE cwe_runtime_contracts SET value = '0' WHERE key = 'cwe_historical_provenance_locked'");
        db_->execute("BEGIN");
        fill();
        db_->execute("COMMIT");
    }

    struct Row {
        Row(std::string w, std::int64_t a, int c = 0, int m = 0, std::string t = "", const char* s = "us",
            const char* ap = "com.example.editor", const char* e = "passive", const char* cl = nullptr)
            : word(std::move(w)), ago(a), corrected(c), misspelled(m), mistype(std::move(t)), source(s), app(ap),
              eventSource(e), classification(cl) {}
        std::string word;
        std::int64_t ago;
        int corrected;
        int misspelled;
        std::string mistype;
        const char* source;
        const char* app;
        const char* eventSource;
        const char* classification;
    };
    void insert(const Row& r) {
        auto statement = db_->prepare(
            "INSERT INTO word_events (timestamp, app_bundle_id, input_source_id, first_attempt, final_word, "
            "was_corrected, was_misspelled, event_source, classification_source, attempt_id) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        statement.bind(1, kNow - r.ago);
        if (r.app) statement.bind(2, r.app); else statement.bind(2, nullptr);
        statement.bind(3, r.source);
        statement.bind(4, r.mistype.empty() ? r.word : r.mistype);
        statement.bind(5, r.word);
        statement.bind(6, r.corrected);
        statement.bind(7, r.misspelled);
        if (r.eventSource) statement.bind(8, r.eventSource); else statement.bind(8, nullptr);
        statement.bind(9, r.classification ? r.classification : "legacy_detect");
        if (r.eventSource && std::string(r.eventSource) == "drill") {
            statement.bind(10, nullptr);
        } else {
            statement.bind(10, "attempt-" + std::to_string(++attempts_));
        }
        statement.run();
    }

    void fill() {
        // Hand-made cases first.
        // Case and apostrophe variants of one word; the apostrophe form is shown.
        insert({"Their", 2 * kHour, 1, 0, "Thier"});
        insert({"their", 3 * kHour, 1, 0, "thier"});
        insert({"THEIR", 4 * kHour, 0, 1});
        insert({"their", 5 * kHour, 1, 0, "thier"});
        insert({"don't", 6 * kDay, 1, 0, "dnot"});
        insert({"dont", 1 * kDay, 1, 0, "dont"});
        insert({"don’t", 2 * kDay, 0, 1});
        insert({"Dont", 3 * kDay, 1, 0, "Dnot"});
        // Clean drills after the last real error count; earlier ones and drill errors do not.
        for (int i = 0; i < 4; ++i) insert({"receive", (20 + i) * kHour, 1, 0, "recieve"});
        insert({"receive", 25 * kHour, 0, 0, "", "us", "com.tarnwick.drill", "drill"});
        insert({"receive", 10 * kHour, 1, 0, "", "us", "com.tarnwick.drill", "drill"});
        for (int i = 1; i <= 6; ++i) insert({"receive", i * kHour, 0, 0, "", "us", "com.tarnwick.drill", "drill"});
        // Passive rows typed in the drill window, rows without an app and old rows: never read.
        for (int i = 1; i <= 3; ++i) insert({"absent", i * kHour, 1, 0, "", "us", "com.tarnwick.drill"});
        for (int i = 1; i <= 3; ++i) insert({"absent", i * kHour + 1, 1, 0, "", "us", ""});
        for (int i = 1; i <= 3; ++i) insert({"absent", i * kHour + 2, 1, 0, "", "us", nullptr});
        for (int i = 1; i <= 3; ++i) insert({"absent", 31 * kDay + i, 1});
        // Legacy classifications that count as real typing, and one that does not.
        insert({"legacy", 7 * kHour, 1, 0, "lgeacy", "us", "com.example.editor", "legacy", "legacy_detect"});
        insert({"legacy", 8 * kHour, 1, 0, "lgeacy", "us", "com.example.editor", "legacy", "pipeline_v1"});
        insert({"legacy", 9 * kHour, 0, 1, "", "us", "com.example.editor", "legacy", "pipeline_v1"});
        insert({"legacy", 10 * kHour, 1, 0, "", "us", "com.example.editor", "pipeline_v1_legacy", "pipeline_v1"});
        insert({"legacy", 11 * kHour, 1, 0, "", "us", "com.example.editor", "synthetic_model"});
        // Only the 14-day path qualifies: one error among the last ten.
        insert({"fortnight", 1 * kDay, 1, 0, "fotrnight"});
        for (int i = 0; i < 12; ++i) insert({"fortnight", 2 * kDay + i * kHour, 0});
        insert({"fortnight", 5 * kDay, 1, 0, "fotrnight"});
        insert({"fortnight", 6 * kDay, 1, 0, "forntight"});
        // Equally frequent mistypes.
        insert({"tied", 1 * kHour + 5, 1, 0, "tdei"});
        insert({"tied", 2 * kHour + 5, 1, 0, "tide"});
        insert({"tied", 3 * kHour + 5, 1, 0, "itde"});
        // Longer than 25 characters, or shorter than 3: never listed.
        for (int i = 1; i <= 3; ++i) insert({std::string(26, 'w'), i * kHour + 7, 1});
        for (int i = 1; i <= 3; ++i) insert({"ab", i * kHour + 8, 1});
        // Only ASCII letters fold: the accented capital keeps its own word.
        insert({"Éclair", 4 * kHour + 11, 1, 0, "Élcair"});
        insert({"Éclair", 5 * kHour + 11, 1, 0, "Élcair"});
        insert({"éclair", 6 * kHour + 11, 1, 0, "élcair"});
        insert({"éclair", 7 * kHour + 11, 0, 1});
        // Both apostrophes, several of them, merge into one key.
        insert({"Rock'n'roll", 8 * kHour + 11, 1, 0, "Rokc'n'roll"});
        insert({"rock’n’roll", 9 * kHour + 11, 1, 0, "rokc’n’roll"});
        insert({"rocknroll", 10 * kHour + 11, 0, 1});
        // Another source.
        for (int i = 1; i <= 4; ++i) insert({"umlaut", i * kHour + 9, 1, 0, "umluat", "de"});

        // Then a seeded mix over many days: distinct times, varied flags and mistypes.
        std::mt19937 rng(4242);
        const std::vector<std::string> vocabulary = {
            "about", "after", "again", "because", "before", "being", "could", "every", "first", "found",
            "great", "house", "little", "might", "never", "other", "people", "place", "right", "should",
            "small", "still", "their", "there", "these", "thing", "think", "three", "through", "under",
            "water", "where", "which", "while", "world", "would", "write", "years", "You're", "it's"};
        for (int i = 0; i < 1500; ++i) {
            Row r(vocabulary[rng() % vocabulary.size()], 0);
            if (rng() % 7 == 0) r.word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(r.word[0])));
            r.ago = 17 * kMinute + static_cast<std::int64_t>(i) * 31 * kMinute + static_cast<std::int64_t>(rng() % 1000);
            const unsigned roll = rng() % 100;
            if (roll < 9) {
                r.corrected = 1;
                const unsigned variant = rng() % 3;
                r.mistype = variant == 0 ? r.word.substr(1) : variant == 1 ? r.word + "e" : "x" + r.word;
            } else if (roll < 13) {
                r.misspelled = 1;
            }
            if (rng() % 10 == 0) r.source = "de";
            if (rng() % 12 == 0) {
                r.app = "com.tarnwick.drill";
                r.eventSource = "drill";
            }
            insert(r);
        }
    }

    std::string read(std::int64_t limit, std::int64_t candidates, const std::optional<std::string>& source) {
        std::unordered_set<std::string> allowed = {"their", "dont", "receive", "absent", "legacy", "fortnight",
                                                   "tied", "ab", "umlaut", std::string(26, 'w'),
                                                   "éclair", "rocknroll"};
        for (const char* w : {"about", "after", "again", "because", "before", "being", "could", "every", "first",
                              "found", "great", "house", "little", "might", "never", "other", "people", "place",
                              "right", "should", "small", "still", "there", "these", "thing", "think", "three",
                              "through", "under", "water", "where", "which", "while", "world", "would", "write",
                              "years", "you're", "its"})
            allowed.insert(w);
        std::string out;
        for (const auto& w : problem_word_queries::queryProblemWords(*db_, allowed, limit, candidates, source, kNow)) {
            char rate[32];
            std::snprintf(rate, sizeof rate, "%.17g", w.errorRate);
            out += w.finalWord + "|" + w.mostCommonMistype + "|" + rate + "|" + std::to_string(w.totalErrors) + "|" +
                   std::to_string(kNow - w.lastSeen) + "|" + std::to_string(w.misspelledCount) + "|" +
                   std::to_string(w.correctedCount) + "\n";
        }
        return out;
    }

    TempDir dir_;
    int attempts_ = 0;
    std::unique_ptr<Connection> db_;
};

TEST_F(ProblemWordsGoldenTest, EveryFieldMatchesThePinnedRead) {
    const struct {
        std::int64_t limit, candidates;
        std::optional<std::string> source;
        const char* expected;
    } cases[] = {
        {100, 300, "us", R"(don’t|dont|1|4|86400000|1|3
tied|tide|1|3|3600005|0|3
legacy|lgeacy|1|3|25200000|1|2
Rock'n'roll|rokc’n’roll|1|3|28800011|1|2
Éclair|Élcair|1|2|14400011|0|2
éclair|élcair|1|2|21600011|1|1
Their|xtheir|0.69090909090909092|5|7200000|2|3
Water|ater|0.59999999999999998|4|12180461|2|2
Before|xbefore|0.50909090909090904|4|73560920|2|2
under|xunder|0.45454545454545453|3|71700134|0|3
place|xplace|0.40000000000000002|3|38220695|2|1
every|everye|0.30909090909090908|3|36360492|2|1
never|xnever|0.27272727272727271|2|43800461|1|1
being|xbeing|0.23636363636363636|3|58680276|1|2
first|xfirst|0.23636363636363636|2|4740229|1|1
You're|xYou're|0.23636363636363636|2|194460497|2|0
again|gain|0.23636363636363636|2|304200659|1|1
write|xwrite|0.21818181818181817|2|300480512|1|1
years|xyears|0.20000000000000001|3|259560160|1|2
great|xgreat|0.19999999999999998|3|27060240|1|2
receive|recieve|0.18181818181818182|4|72000000|0|4
Found|xfound|0.18181818181818182|2|14040434|0|2
World|orld|0.18181818181818182|2|41940098|0|2
where|wheree|0.18181818181818182|2|56820122|1|1
fortnight|fotrnight|0.18181818181818182|1|86400000|0|1
small|xsmall|0.14545454545454548|2|6600832|0|2
three|xthree|0.14545454545454548|1|162840296|0|1
thing|xThing|0.12727272727272726|1|140520386|0|1
should|hould|0.10909090909090909|1|105180075|0|1
still|still|0.10909090909090909|1|149820546|1|0
because|xbecause|0.090909090909090912|2|47520755|0|2
these|hese|0.090909090909090912|1|185160440|0|1
could|xcould|0.072727272727272738|1|32640992|1|0
would|xWould|0.072727272727272738|1|110760985|0|1
)"},
        {100, 300, std::nullopt, R"(umlaut|umluat|1|4|3600009|0|4
don’t|dont|1|4|86400000|1|3
tied|tide|1|3|3600005|0|3
legacy|lgeacy|1|3|25200000|1|2
Rock'n'roll|rokc’n’roll|1|3|28800011|1|2
Éclair|Élcair|1|2|14400011|0|2
éclair|élcair|1|2|21600011|1|1
Their|xtheir|0.67272727272727273|5|7200000|2|3
Water|ater|0.59999999999999998|4|12180461|2|2
Before|xbefore|0.45454545454545453|4|73560920|2|2
under|xunder|0.45454545454545453|3|71700134|0|3
place|xplace|0.40000000000000002|3|38220695|2|1
through|xthrough|0.29090909090909095|2|53100849|1|1
every|everye|0.27272727272727271|2|36360492|1|1
never|xnever|0.27272727272727271|2|43800461|1|1
still|xstill|0.23636363636363636|2|149820546|1|1
write|xwrite|0.21818181818181817|2|300480512|1|1
years|xyears|0.20000000000000001|3|259560160|1|2
You're|xYou're|0.20000000000000001|2|82860244|2|0
great|xgreat|0.19999999999999998|3|27060240|1|2
receive|recieve|0.18181818181818182|4|72000000|0|4
Found|xfound|0.18181818181818182|2|14040434|0|2
where|wheree|0.18181818181818182|2|56820122|1|1
fortnight|fotrnight|0.18181818181818182|1|86400000|0|1
first|xfirst|0.16363636363636361|2|4740229|1|1
being|xbeing|0.16363636363636361|2|58680276|0|2
small|xsmall|0.14545454545454548|2|6600832|0|2
World|orld|0.14545454545454548|2|41940098|0|2
again|gain|0.14545454545454545|2|23340613|1|1
thing|xThing|0.12727272727272726|1|140520386|0|1
three|xthree|0.12727272727272726|1|151680154|0|1
there|there|0.10909090909090909|1|28920269|1|0
because|xbecause|0.090909090909090912|2|47520755|0|2
should|hould|0.090909090909090912|1|86580741|0|1
these|hese|0.090909090909090912|1|185160440|0|1
could|ould|0.054545454545454543|1|1020869|1|0
would|xwould|0.054545454545454543|1|110760985|0|1
)"},
        {15, 300, "us", R"(don’t|dont|1|4|86400000|1|3
tied|tide|1|3|3600005|0|3
legacy|lgeacy|1|3|25200000|1|2
Rock'n'roll|rokc’n’roll|1|3|28800011|1|2
Éclair|Élcair|1|2|14400011|0|2
éclair|élcair|1|2|21600011|1|1
Their|xtheir|0.69090909090909092|5|7200000|2|3
Water|ater|0.59999999999999998|4|12180461|2|2
Before|xbefore|0.50909090909090904|4|73560920|2|2
under|xunder|0.45454545454545453|3|71700134|0|3
place|xplace|0.40000000000000002|3|38220695|2|1
every|everye|0.30909090909090908|3|36360492|2|1
never|xnever|0.27272727272727271|2|43800461|1|1
being|xbeing|0.23636363636363636|3|58680276|1|2
first|xfirst|0.23636363636363636|2|4740229|1|1
)"},
        {100, 6, "us", R"(Their|xtheir|0.69090909090909092|5|7200000|2|3
Water|ater|0.59999999999999998|4|12180461|2|2
Before|xbefore|0.50909090909090904|4|73560920|2|2
under|xunder|0.45454545454545453|3|71700134|0|3
every|everye|0.30909090909090908|3|36360492|2|1
again|gain|0.23636363636363636|2|304200659|1|1
)"},
        {100, 300, "de", R"(umlaut|umluat|1|4|3600009|0|4
think|thinke|0.44117647058823528|2|322800252|0|2
still|xstill|0.37777777777777777|2|159120398|1|1
world|xworld|0.26923076923076922|3|317220570|0|3
could|ould|0.18367346938775508|2|1020869|1|1
)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " " + std::to_string(c.candidates) + " " + c.source.value_or("any"));
        EXPECT_EQ(read(c.limit, c.candidates, c.source), c.expected);
    }
}

}  // namespace
}  // namespace tarnwick::test::problem_words_golden
