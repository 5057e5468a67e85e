// The launch's spelling repairs and the language re-score over one database:
// whichever order their writes land in, a word ends as the current typing
// languages judge it.
#include <gtest/gtest.h>

#include <functional>

#include "tests/capture/ForwardingSpellBackfillStore.hpp"
#include "tests/capture/SpellingFixture.hpp"
#include "capture/DatabaseSpellBackfillStore.hpp"
#include "rescoring/ReScoreEngine.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "shared/Preferences.hpp"
#include "tests/support/FeatureQueryFixture.hpp"
#include "tests/support/TempHome.hpp"

namespace tarnwick {
namespace {

using test::codes;

constexpr std::int64_t kNow = 1'768'003'200'000;    // 2026-01-10 00:00 UTC
constexpr std::int64_t kTypedAt = kNow - 3'600'000;  // inside the re-score's window

// The real store, one word per page; `betweenPages` runs once a page has been
// read, before the repair judges it.
class OneWordPages final : public test::ForwardingSpellBackfillStore {
public:
    using ForwardingSpellBackfillStore::ForwardingSpellBackfillStore;

    Page readMisspellingCandidates(std::int64_t after, const std::vector<std::string>& bundles, PageBound) override {
        return afterRead(inner().readMisspellingCandidates(after, bundles, {.rows = 1}));
    }
    Page readFalsePositiveCandidates(std::int64_t after, PageBound) override {
        return afterRead(inner().readFalsePositiveCandidates(after, {.rows = 1}));
    }
    Page readRepairCandidates(std::int64_t after, const std::vector<std::string>& bundles, PageBound) override {
        return afterRead(inner().readRepairCandidates(after, bundles, {.rows = 1}));
    }

    std::function<void(int page)> betweenPages;

private:
    Page afterRead(Page page) {
        if (betweenPages) betweenPages(++pages_);
        return page;
    }
    int pages_ = 0;
};

class SpellRepairReScoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::pinLocalTimeZoneToUtc();
        MainThreadExecutor::install(&main_);
    }
    void TearDown() override {
        reScore_.reset();
        main_.drain();
    }

    void store(const std::string& word, bool misspelled) {
        db_.write([&](Connection& db) {
            test::storeWord(db, {word, kTypedAt, std::string("com.example.editor"), std::string("us"), false, misspelled});
        });
    }
    // Changes the typing languages as the settings do, and runs the language
    // re-score they start to its end.
    void changeLanguagesAndReScore(std::vector<LanguageCode> languages) {
        const auto version = f_.languages.set(languages);
        f_.engine().invalidateCache(version);
        reScoreEngine().reScore(std::move(languages), version).wait();
    }
    ReScoreEngine& reScoreEngine() {
        if (!reScore_) {
            ReScoreEngine::Dependencies deps;
            deps.database = db_.manager;
            deps.preferences = &preferences_;
            deps.nowMs = [] { return kNow; };
            deps.firstAcceptingLanguage = [this](const std::string& word, const std::vector<LanguageCode>& languages) {
                return f_.engine().firstAcceptingLanguage(word, languages);
            };
            deps.isKnownWord = [this](const std::string& lowered) { return f_.engine().isLearnedWord(lowered); };
            deps.currentTypingLanguages = [this] { return f_.languages.typingLanguages().languages; };
            deps.completionHold = std::chrono::milliseconds(1);
            reScore_ = std::make_unique<ReScoreEngine>(std::move(deps));
        }
        return *reScore_;
    }
    // Each word event as "word:was_misspelled:matched_language", in id order.
    std::string rows() {
        return db_.read([](Connection& db) {
            std::string out;
            for (const auto& row : db.fetchColumn<std::string>(
                     "SELECT final_word || ':' || was_misspelled || ':' || COALESCE(matched_language, '-') "
                     "FROM word_events ORDER BY id"))
                out += row + ";";
            return out;
        });
    }

    test::FeatureQueryManager db_;
    test::SpellingFixture f_;
    ManualMainThreadExecutor main_;
    test::TempDir dir_;
    Preferences preferences_{dir_.path() / "prefs.json"};
    DatabaseSpellBackfillStore store_{db_.manager};
    std::unique_ptr<ReScoreEngine> reScore_;
};

// English is the first language of the Latin script, so the checker alone
// rejects German words; the re-score has stored them as German.
TEST_F(SpellRepairReScoreTest, TheMisspellingRepairKeepsWhatTheReScoreMatchedToALaterLanguage) {
    f_.setTypingLanguages(codes({"en"}));
    store("haus", false);
    store("hosue", false);
    changeLanguagesAndReScore(codes({"en", "de"}));
    ASSERT_EQ(rows(), "haus:0:de;hosue:1:-;");

    f_.engine().runMisspellingBackfill(store_);
    EXPECT_EQ(rows(), "haus:0:de;hosue:1:-;");
    EXPECT_EQ(store_.settingValue("spell_backfill_v1_done"), std::optional<std::string>("1"));
}

// German is added while the misspelling repair runs, alone or with the
// false-positive repair in the start-up's one walk: its verdict on "haus",
// remembered and judged under English alone, must not land on the rows the
// re-score has just matched to German.
TEST_F(SpellRepairReScoreTest, LanguagesAddedDuringTheMisspellingRepairWinOverItsOldVerdicts) {
    for (const bool startUpWalk : {false, true}) {
        SCOPED_TRACE(startUpWalk ? "the start-up's walk" : "the misspelling repair");
        db_.write([](Connection& db) { db.execute("DELETE FROM word_events; DELETE FROM settings"); });
        f_.setTypingLanguages(codes({"en"}));
        store("haus", false);
        store("haus", false);
        store("hosue", false);
        OneWordPages pages(store_);
        pages.betweenPages = [this](int page) {
            if (page == 2) changeLanguagesAndReScore(codes({"en", "de"}));
        };
        if (startUpWalk) f_.engine().runBackfills(pages, {"spell_backfill_v2_done", "spell_backfill_v3_done"});
        else f_.engine().runMisspellingBackfill(pages);
        EXPECT_EQ(rows(), "haus:0:de;haus:0:de;hosue:1:-;");
        EXPECT_EQ(store_.settingValue("spell_backfill_v1_done"), std::optional<std::string>("1"));
        if (startUpWalk) {
            // The languages changed under the walk: the later marker has its own walk.
            EXPECT_EQ(store_.settingValue("spell_backfill_v2_done"), std::optional<std::string>("1"));
            EXPECT_EQ(store_.settingValue("spell_backfill_v3_done"), std::optional<std::string>("1"));
        }
    }
}

// German is removed while a false-positive repair runs, alone or in the
// start-up's one walk: the re-score flags "haus", and the repair's verdict
// under English and German must not clear it.
TEST_F(SpellRepairReScoreTest, LanguagesRemovedDuringTheFalsePositiveRepairWinOverItsOldVerdicts) {
    for (const bool startUpWalk : {false, true}) {
        SCOPED_TRACE(startUpWalk ? "the start-up's walk" : "the false-positive repair");
        db_.write([](Connection& db) { db.execute("DELETE FROM word_events; DELETE FROM settings"); });
        f_.setTypingLanguages(codes({"en", "de"}));
        store("haus", true);
        store("haus", true);
        store("house", true);
        OneWordPages pages(store_);
        pages.betweenPages = [this](int page) {
            if (page == 2) changeLanguagesAndReScore(codes({"en"}));
        };
        if (startUpWalk) f_.engine().runBackfills(pages, {"spell_backfill_v2_done", "spell_backfill_v3_done"});
        else f_.engine().runFalsePositiveBackfill(pages, "spell_backfill_v2_done");
        EXPECT_EQ(rows(), "haus:1:-;haus:1:-;house:0:en;");
        EXPECT_EQ(store_.settingValue("spell_backfill_v2_done"), std::optional<std::string>("1"));
    }
}

}  // namespace
}  // namespace tarnwick
