#include <gtest/gtest.h>

#include <atomic>

#include "menu_bar/MenuBarFigureStore.hpp"
#include "menu_bar/MenuBarFigures.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/RecordMapping.hpp"
#include "models/records/WordEvent.hpp"
#include "platform/VirtualKeyCode.hpp"
#include "platform/fake/FakeKeyboardLayout.hpp"
#include "shared/Formatters.hpp"
#include "tests/menu_bar/MenuBarTestSupport.hpp"

namespace tarnwick {
namespace {

namespace K = VirtualKeyCode;
using MenuBarFigures::WeakKey;

DailyStat day(std::int64_t total, std::int64_t correct, std::optional<std::int64_t> misspelled) {
    DailyStat row;
    row.date = test::kToday;
    row.inputSourceId = "us";
    row.totalWords = total;
    row.correctWords = correct;
    row.misspelledWords = misspelled;
    return row;
}

TEST(MenuBarFigures, TodayTexts) {
    using Cost = CorrectionTimeAnalyzer::Cost;
    struct Case {
        std::optional<DailyStat> row;
        std::optional<Cost> cost;
        MenuBarFigures::TodayTexts expected;
    };
    const std::vector<Case> cases = {
        {day(200, 190, 4), std::nullopt, {"93.0%", "0s"}},
        {day(200, 190, std::nullopt), Cost{200'000, 3, 1}, {"95.0%", "3m 20s"}},
        {day(10, 3, 5), std::nullopt, {"0.0%", "0s"}},  // more misspelled than correct
        {day(0, 0, 0), Cost{45'400, 1, 1}, {"--", "45s"}},
        {std::nullopt, std::nullopt, {"--", "0s"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MenuBarFigures::todayTexts({c.row, c.cost}), c.expected);
    }
}

KeyStat key(const char* keyChar, std::optional<std::int64_t> code, std::int64_t presses,
            std::optional<double> mastery) {
    KeyStat row;
    row.keyChar = keyChar;
    row.keycode = code;
    row.totalPresses = presses;
    row.masteryScore = mastery;
    row.inputSourceId = "us";
    row.sumSquaredFlightMs = 0;
    row.sumFlightMs = 0;
    row.flightCount = 0;
    return row;
}

KeyStat clean(KeyStat row) {
    row.correctPresses = row.totalPresses;
    return row;
}

TEST(MenuBarFigures, WeakKeysAreLetterKeysWithEnoughPressesLowestMasteryFirst) {
    const auto us = FakeKeyboardLayout::usQwerty();
    struct Case {
        const char* name;
        std::vector<KeyStat> rows;
        std::vector<WeakKey> expected;
    };
    const std::vector<Case> cases = {
        {"19 presses are too few, 20 are enough",
         {key("a", K::a, 19, 10), key("s", K::s, 20, 50)},
         {{K::s, "S", "50%"}}},
        {"rows of one key are summed under the first label",
         {key("d", K::d, 10, 20), key("d", K::d, 30, 60), key("f", K::f, 40, 45)},
         {{K::f, "F", "45%"}, {K::d, "D", "50%"}}},
        {"Shift forms are left out, the plain row still counts",
         {key("A", K::a, 500, 0), key("a", K::a, 20, 80), key("!", K::digit1, 100, 0)},
         {{K::a, "A", "80%"}}},
        {"digits, punctuation and space never appear",
         {key("1", K::digit1, 90, 1), key(";", K::semicolon, 90, 1), key(" ", K::space, 90, 1),
          key("e", K::e, 20, 79)},
         {{K::e, "E", "79%"}}},
        {"percent texts are truncated and limited",
         {key("g", K::g, 20, 37.9), key("h", K::h, 20, 84.99), key("j", K::j, 20, -3)},
         {{K::j, "J", "0%"}, {K::g, "G", "37%"}, {K::h, "H", "84%"}}},
        // The Keyboard tab's bands: 85 and more is Good, whatever the slips.
        {"a key the Keyboard tab rates Good is left out",
         {key("y", K::y, 20, 85), key("i", K::i, 400, 140), key("o", K::o, 20, 84.9)},
         {{K::o, "O", "84%"}}},
        {"equal means: more presses first; only three",
         {key("k", K::k, 20, 40), key("l", K::l, 60, 40.00001), key("m", K::m, 20, 90), key("n", K::n, 20, 10)},
         {{K::n, "N", "10%"}, {K::l, "L", "40%"}, {K::k, "K", "40%"}}},
        {"no key code, or one beyond 16 bits", {key("o", std::nullopt, 90, 1), key("p", 70'000, 90, 1)}, {}},
        // Not yet scored by a mastery run: no figure, so not the weakest at 0 %.
        {"a key without any computed mastery is left out",
         {key("q", K::q, 20, std::nullopt), key("w", K::w, 20, 70)},
         {{K::w, "W", "70%"}}},
        // Mastery also weighs speed: a low score without a slip is not weakness.
        {"a key never typed wrong is left out, whatever its mastery",
         {clean(key("e", K::e, 228, 48)), clean(key("u", K::u, 90, 39)), key("t", K::t, 40, 80)},
         {{K::t, "T", "80%"}}},
        {"a missing mastery beside a scored row of the key counts as 0",
         {key("r", K::r, 10, std::nullopt), key("r", K::r, 10, 80)},
         {{K::r, "R", "40%"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MenuBarFigures::rankWeakKeys(c.rows, us.get()), c.expected);
    }
}

TEST(MenuBarFigures, WithoutALayoutTheStoredCharactersLabelTheKeys) {
    const std::vector<KeyStat> rows = {key("ß", 5, 20, 30), key("é", 6, 20, 40), key("A", K::a, 20, 50),
                                       key("7", K::digit7, 20, 1)};
    // "ß" upper-cases to two letters but lower-cases to one: it stays a key.
    EXPECT_EQ(MenuBarFigures::rankWeakKeys(rows, nullptr),
              (std::vector<WeakKey>{{5, "SS", "30%"}, {6, "É", "40%"}, {K::a, "A", "50%"}}));

    // A layout key whose plain text is no letter falls back to the stored character.
    FakeKeyboardLayout layout;
    layout.set(K::a, 0, "1");
    EXPECT_EQ(MenuBarFigures::rankWeakKeys({key("a", K::a, 20, 5)}, &layout),
              (std::vector<WeakKey>{{K::a, "A", "5%"}}));
}

TEST(MenuBarFigures, StoreFetchesTodayOfTheCurrentLayoutAndStopsCleanly) {
    test::MenuBarDatabase database;
    database.write([](Connection& db) {
        auto today = day(200, 190, 4);
        insertRecord(db, today);
        auto other = day(10, 1, 0);
        other.inputSourceId = "de";
        insertRecord(db, other);
        auto yesterday = day(10, 10, 0);
        yesterday.date = "2026-03-09";
        insertRecord(db, yesterday);
        for (auto row : {key("a", K::a, 30, 20), key("b", K::b, 30, 10), key("z", K::z, 5, 1)}) {
            insertRecord(db, row);
        }
        auto german = key("c", K::c, 30, 1);
        german.inputSourceId = "de";
        insertRecord(db, german);
    });
    std::string layout = "us";
    MenuBarFigureStore store({.db = database.manager,
                              .layoutIDProvider = [&] { return layout; },
                              .layoutData = [] { return FakeKeyboardLayout::usQwerty(); },
                              .mainThread = &database.mainThread(),
                              .dayKey = [] { return std::string(test::kToday); },
                              .dayStartMs = [] { return std::int64_t{1'773'100'800'000}; }});
    EXPECT_EQ(store.cleanRate(), "--");
    EXPECT_EQ(store.timeLost(), "--");
    store.restartObservations();
    ASSERT_TRUE(database.drainUntil([&] { return store.weakKeys().size() == 2 && store.cleanRate() != "--"; }));
    EXPECT_EQ(store.cleanRate(), "93.0%");
    EXPECT_EQ(store.timeLost(), "0s");
    EXPECT_EQ(store.weakKeys(), (std::vector<WeakKey>{{K::b, "B", "10%"}, {K::a, "A", "20%"}}));

    layout = "de";
    store.restartObservations();
    ASSERT_TRUE(database.drainUntil([&] { return store.cleanRate() == "10.0%"; }));
    EXPECT_TRUE(database.drainUntil([&] { return store.weakKeys().size() == 1; }));

    store.stopObservations();
    EXPECT_FALSE(store.isObserving());
    EXPECT_TRUE(database.drainUntil([&] { return database.manager->observationCount() == 0; }));
}

// The popover open across midnight: the figures become the new day's, the
// time lost of the day before included no longer.
TEST(MenuBarFigures, StoreTodayFollowsTheClockPastMidnight) {
    constexpr std::int64_t kMidnight = 1'773'100'800'000;  // 2026-03-10 00:00 UTC
    test::MenuBarDatabase database;
    // Ten clean seven-letter words of 800 ms on average and one corrected word
    // `slowBy` ms slower, from `startMs` on.
    const auto typeWords = [&](std::int64_t startMs, std::int64_t slowBy) {
        database.write([&](Connection& db) {
            for (int i = 0; i <= 10; ++i) {
                WordEvent event;
                event.timestamp = startMs + i * 1'000;
                event.finalWord = "letters";
                event.firstAttempt = i == 10 ? "lettres" : "letters";
                event.wasCorrected = i == 10;
                event.durationMs = i == 10 ? 800 + slowBy : (i % 2 ? 700 : 900);
                event.appBundleId = std::string("com.example.editor");
                event.inputSourceId = std::string("us");
                event.isRealWord = 1;
                event.eventSource = std::string("passive");
                event.attemptId = "attempt-" + std::to_string(startMs + i);
                event.typingDomain = std::string("prose");
                word_event_insert_queries::insertWordEvent(event, db);
            }
        });
    };
    auto yesterday = day(20, 20, 0);
    yesterday.date = "2026-03-09";
    database.write([&](Connection& db) { insertRecord(db, yesterday); });
    typeWords(kMidnight - 600'000, 5'000);

    std::atomic<std::int64_t> nowMs = kMidnight - 60'000;
    MenuBarFigureStore store(
        {.db = database.manager,
         .layoutIDProvider = [] { return std::string("us"); },
         .layoutData = [] { return FakeKeyboardLayout::usQwerty(); },
         .mainThread = &database.mainThread(),
         .dayKey = [&] { return std::string(nowMs < kMidnight ? "2026-03-09" : test::kToday); },
         .dayStartMs = [&] { return nowMs < kMidnight ? kMidnight - 86'400'000 : kMidnight; }});
    store.restartObservations();
    ASSERT_TRUE(database.drainUntil([&] { return store.cleanRate() == "100.0%"; }));
    EXPECT_TRUE(database.drainUntil([&] { return store.timeLost() == formatCompactDuration(5.0); }));

    nowMs = kMidnight + 120'000;
    database.write([](Connection& db) {
        auto today = day(200, 190, 4);
        insertRecord(db, today);
    });
    typeWords(kMidnight + 60'000, 2'000);
    ASSERT_TRUE(database.drainUntil([&] { return store.cleanRate() == "93.0%"; }));
    EXPECT_TRUE(database.drainUntil([&] { return store.timeLost() == formatCompactDuration(2.0); }))
        << store.timeLost();
    store.stopObservations();
}

}  // namespace
}  // namespace tarnwick
