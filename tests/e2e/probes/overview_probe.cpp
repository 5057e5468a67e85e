// Ten days of typing in the application's own database ($TARNWICK_HOME, its
// key in the keyring), projected into the overview's read model, and a look at
// the screen and the clipboard beside the program.
//
//   overview_probe seed          adds 300 words a day, with bursts, of the US
//                                layout for today and the nine days before,
//                                and prints the words of Today and Week
//   overview_probe year <words>  adds a year of typing before today: each of
//                                the 365 days before it <words> words over
//                                four applications (the first with a name
//                                longer than a line of its panel), their daily rows and
//                                bursts, made in bulk SQL, then projected;
//                                prints "days <n>" and "words <n>"
//   overview_probe unprojected <words>  the same year, its words graded (real
//                                words, one in 25 corrected: 96.0 % where the
//                                daily rows say 95 %), and nothing projected,
//                                as a history made outside the program meets
//                                its first launch; prints "words <n>"
//   overview_probe languages     adds today's words of the US layout: 60
//                                English and 18 German ones, typed cleanly,
//                                and 5 misspelled ones of no language, then
//                                projected again
//   overview_probe fast          adds today's typing of the US layout: six
//                                20-second bursts of 30 words (90 WPM over
//                                the words) and five short 40-character
//                                spurts at 120 WPM, then projected; prints
//                                "today <words>"
//   overview_probe stage         stores a confirmed stage 55 as the current
//                                stage of this classifier, its accuracy 96 %
//   overview_probe warm          prints "warm <key> <bytes>" for each stored
//                                start-up copy of the overview figures
//   overview_probe bursts        prints "burst <characters> <wpm> <ms>" for each
//                                stored typing burst, oldest first
//   overview_probe grab <png>    saves the screen
//   overview_probe clipboard [<png>]  prints the clipboard image's size
//                                ("2400x1350"), or "none"; saves the image
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QScreen>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "models/records/RecordMapping.hpp"
#include "models/records/StageRecords.hpp"
#include "models/records/TypingBurst.hpp"
#include "models/records/WordEvent.hpp"
#include "overview/OverviewProjectionEngine.hpp"
#include "overview/OverviewStore.hpp"
#include "platform/linux/LibsecretSecretStore.hpp"
#include "shared/AppPaths.hpp"
#include "shared/Formatters.hpp"
#include "stages/RegimeSignalThresholds.hpp"
#include "vocabulary/LanguageCode.hpp"

using namespace tarnwick;

namespace {

constexpr const char* kLayout = "com.apple.keylayout.US";

std::shared_ptr<DatabaseManager> openDatabase() {
    AppPaths::fromEnvironment().ensureDataDir();
    DatabaseManager::Dependencies deps;
    deps.secretStore = std::make_shared<LibsecretSecretStore>();
    AppMigrations::install(deps);
    std::shared_ptr<DatabaseManager> db = DatabaseManager::create(std::move(deps));
    db->openDatabase(false);
    return db;
}

int seed() {
    auto db = openDatabase();
    const auto now = std::chrono::system_clock::now();
    db->requireWriter()->write([&](Connection& c) {
        for (int back = 9; back >= 0; --back) {
            const auto day = now - std::chrono::hours(24) * back;
            DailyStat row;
            row.date = formatDayKey(day);
            row.inputSourceId = kLayout;
            row.totalWords = 300;
            row.correctWords = 280;
            row.accuracyPct = 93;
            row.totalKeystrokes = 1500;
            row.correctionKeystrokes = 60 + back * 5;
            row.backspaceCount = 40 + back * 3;
            row.longestStreak = 20 + back;
            insertRecord(c, row);
            const std::int64_t endMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(day.time_since_epoch()).count();
            for (int i = 0; i < 6; ++i) {
                TypingBurst burst;
                burst.date = row.date;
                burst.startTs = endMs - 600'000 + i * 60'000;
                burst.endTs = burst.startTs + 20'000;
                burst.charCount = 60;
                burst.wpm = 55 + i + (9 - back);
                burst.inputSourceId = kLayout;
                insertRecord(c, burst);
            }
        }
    });
    OverviewProjectionEngine::Dependencies projection;
    projection.database = db;
    OverviewProjectionEngine engine(std::move(projection));
    const auto result = engine.rebuild(kLayout, std::nullopt);
    const auto words = [&](OverviewTimeRange range) {
        const auto it = result.snapshot.byRange.find(range);
        return it == result.snapshot.byRange.end() ? 0.0 : it->second.words;
    };
    std::printf("today %.0f\nweek %.0f\n", words(OverviewTimeRange::today), words(OverviewTimeRange::week));
    db->shutdown();
    return 0;
}

int languages() {
    auto db = openDatabase();
    const std::int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
    struct Words {
        const char* word;
        const char* language;  // none: no language accepts it
        int count;
    };
    const Words words[] = {{"house", "en", 60}, {"haus", "de", 18}, {"hosue", nullptr, 5}};
    db->requireWriter()->write([&](Connection& c) {
        int attempt = 0;
        for (const auto& w : words) {
            for (int i = 0; i < w.count; ++i) {
                WordEvent event;
                event.timestamp = nowMs - 120'000 + attempt * 100;
                event.inputSourceId.emplace(kLayout);
                event.appBundleId.emplace("org.example.Editor");
                event.finalWord = event.firstAttempt = w.word;
                event.isRealWord = w.language ? 1 : 0;
                event.wasMisspelled = !w.language;
                if (w.language) event.matchedLanguage = LanguageCode::make(w.language);
                event.eventSource.emplace("passive");
                event.attemptId.emplace("overview-probe-" + std::to_string(++attempt));
                word_event_insert_queries::insertWordEvent(event, c);
            }
        }
        // With an average speed the day's row is not rebuilt from these words at start-up: it keeps the seeded
        // day. The spelling repairs are done: the words keep the verdicts capture gave them.
        c.run("UPDATE daily_stats SET avg_wpm = 60 WHERE date = ? AND input_source_id = ?",
              formatDayKey(std::chrono::system_clock::now()), std::string(kLayout));
        for (const std::string marker : {"spell_backfill_v1_done", "spell_backfill_v2_done", "spell_backfill_v3_done"}) {
            c.run("INSERT OR REPLACE INTO settings (key, value) VALUES (?, '1')", marker);
        }
    });
    OverviewProjectionEngine::Dependencies projection;
    projection.database = db;
    OverviewProjectionEngine engine(std::move(projection));
    engine.rebuild(kLayout, std::nullopt);
    db->shutdown();
    return 0;
}

int fast() {
    auto db = openDatabase();
    const auto now = std::chrono::system_clock::now();
    const std::int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    db->requireWriter()->write([&](Connection& c) {
        DailyStat row;
        row.date = formatDayKey(now);
        row.inputSourceId = kLayout;
        row.totalWords = 180;
        row.correctWords = 178;
        row.accuracyPct = 98;
        row.totalKeystrokes = 1100;
        row.correctionKeystrokes = 20;
        row.backspaceCount = 15;
        row.longestStreak = 60;
        row.avgWpm = 90;
        insertRecord(c, row);
        const auto burstAt = [&](std::int64_t startMs, std::int64_t lengthMs, std::int64_t chars, double wpm) {
            TypingBurst burst;
            burst.date = row.date;
            burst.startTs = startMs;
            burst.endTs = startMs + lengthMs;
            burst.charCount = chars;
            burst.wpm = wpm;
            burst.inputSourceId = kLayout;
            insertRecord(c, burst);
        };
        int attempt = 0;
        for (int i = 0; i < 6; ++i) {
            const std::int64_t start = nowMs - 1'800'000 + i * 120'000;
            burstAt(start, 20'000, 150, 90);
            for (int w = 0; w < 30; ++w) {
                WordEvent event;
                event.timestamp = start + 300 + w * 650;
                event.inputSourceId.emplace(kLayout);
                event.appBundleId.emplace("org.example.Editor");
                event.finalWord = event.firstAttempt = "house";
                event.isRealWord = 1;
                event.matchedLanguage = LanguageCode::make("en");
                event.eventSource.emplace("passive");
                event.attemptId.emplace("overview-probe-fast-" + std::to_string(++attempt));
                word_event_insert_queries::insertWordEvent(event, c);
            }
        }
        for (int i = 0; i < 5; ++i) burstAt(nowMs - 600'000 + i * 60'000, 4'000, 40, 120);
        for (const std::string marker : {"spell_backfill_v1_done", "spell_backfill_v2_done", "spell_backfill_v3_done"}) {
            c.run("INSERT OR REPLACE INTO settings (key, value) VALUES (?, '1')", marker);
        }
    });
    OverviewProjectionEngine::Dependencies projection;
    projection.database = db;
    OverviewProjectionEngine engine(std::move(projection));
    const auto result = engine.rebuild(kLayout, std::nullopt);
    const auto& today = result.snapshot.byRange.at(OverviewTimeRange::today);
    std::printf("today %.0f\nflow %.0f\npeak %.0f\n", today.words, today.flowWpm.value_or(0), today.peakWpm);
    db->shutdown();
    return 0;
}

// The year of `year`; with `graded` its words are real words, every 25th
// corrected.
void storeYear(DatabaseManager& database, std::int64_t wordsADay, bool graded) {
    auto* db = &database;
    const auto now = std::chrono::system_clock::now();
    const std::int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    db->requireWriter()->write([&](Connection& c) {
        for (int back = 365; back >= 1; --back) {
            // Noon of the calendar day `back` days before today: a day of 23
            // or 25 hours (a change of summer time) is one day all the same.
            const std::time_t nowSeconds = std::chrono::system_clock::to_time_t(now);
            std::tm noon{};
            localtime_r(&nowSeconds, &noon);
            noon.tm_mday -= back;
            noon.tm_hour = 12;
            noon.tm_min = noon.tm_sec = 0;
            noon.tm_isdst = -1;
            const auto day = std::chrono::system_clock::from_time_t(std::mktime(&noon));
            DailyStat row;
            row.date = formatDayKey(day);
            row.inputSourceId = kLayout;
            row.totalWords = wordsADay;
            row.correctWords = wordsADay * 95 / 100;
            row.accuracyPct = 95;
            row.totalKeystrokes = wordsADay * 6;
            row.correctionKeystrokes = wordsADay / 10;
            row.backspaceCount = wordsADay / 15;
            row.longestStreak = 40;
            insertRecord(c, row);
            const std::int64_t dayMs = std::chrono::duration_cast<std::chrono::milliseconds>(day.time_since_epoch()).count();
            for (int i = 0; i < 8; ++i) {
                TypingBurst burst;
                burst.date = row.date;
                burst.startTs = dayMs - 8 * 3'600'000 + i * 3'600'000;
                burst.endTs = burst.startTs + 60'000;
                burst.charCount = 300;
                burst.wpm = 50 + (back + i) % 30;
                burst.inputSourceId = kLayout;
                insertRecord(c, burst);
            }
        }
        // The words themselves, in time order over the same days, already
        // matched to English and through the spelling repairs, so that the
        // launch starts no repair of them.
        // The last of them a day before now: none falls on today. Graded,
        // they fill the 365 days before today, as their daily rows count them.
        std::int64_t start = nowMs - 366LL * 86'400'000;
        if (graded) {
            const std::time_t nowSeconds = std::chrono::system_clock::to_time_t(now);
            std::tm midnight{};
            localtime_r(&nowSeconds, &midnight);
            midnight.tm_mday -= 365;
            midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
            midnight.tm_isdst = -1;
            start = static_cast<std::int64_t>(std::mktime(&midnight)) * 1000;
        }
        c.run("WITH RECURSIVE seq(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM seq WHERE i + 1 < ?)\n"
              "INSERT INTO word_events (timestamp, app_bundle_id, input_source_id, first_attempt, final_word,\n"
              "  duration_ms, typing_domain, event_source, attempt_id, was_misspelled, matched_language,\n"
              "  is_real_word, was_corrected)\n"
              "SELECT ? + i * ?, 'org.example.App' || (i % 4) || CASE i % 4 WHEN 0 THEN '_with_a_name_longer_than_its_panel'\n"
              "  ELSE '' END, ?, 'garden', 'garden', 400, 'prose', 'passive',\n"
              "  'year-' || i, 0, 'en', CASE WHEN ? THEN 1 END, CASE WHEN ? AND i % 25 = 0 THEN 1 ELSE 0 END\n"
              "FROM seq",
              wordsADay * 365, start, std::int64_t(86'400'000) / wordsADay, std::string(kLayout),
              std::int64_t(graded), std::int64_t(graded));
        for (const std::string marker : {"spell_backfill_v1_done", "spell_backfill_v2_done", "spell_backfill_v3_done"}) {
            c.run("INSERT OR REPLACE INTO settings (key, value) VALUES (?, '1')", marker);
        }
    });
}

int year(std::int64_t wordsADay) {
    auto db = openDatabase();
    storeYear(*db, wordsADay, false);
    OverviewProjectionEngine::Dependencies projection;
    projection.database = db;
    OverviewProjectionEngine engine(std::move(projection));
    const auto result = engine.rebuild(kLayout, std::nullopt);
    const auto all = result.snapshot.byRange.find(OverviewTimeRange::allTime);
    std::printf("days 365\nwords %.0f\n", all == result.snapshot.byRange.end() ? 0.0 : all->second.words);
    db->shutdown();
    return 0;
}

int unprojected(std::int64_t wordsADay) {
    auto db = openDatabase();
    storeYear(*db, wordsADay, true);
    const auto words = db->requireReader()->read(
        [](Connection& c) { return c.fetchOne<std::int64_t>("SELECT COUNT(*) FROM word_events").value_or(0); });
    std::printf("words %lld\n", static_cast<long long>(words));
    db->shutdown();
    return 0;
}

int stage() {
    auto db = openDatabase();
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::int64_t version = RegimeSignalThresholds::current().version;
    db->requireWriter()->write([&](Connection& c) {
        StageSnapshot s;
        s.classifierVersion = version;
        s.computedAt = now;
        s.stage = 55;
        s.regime = "motorConsolidation";
        s.state = "confirmed";
        s.confidence = 0.9;
        s.dialAvgWpmMet = true;
        s.dialAvgWpmValue = 58;
        s.dialAccuracyMet = true;
        s.dialAccuracyValue = 0.96;
        s.dialRhythmMet = true;
        s.dialRhythmValue = 0.2;
        s.dialWindowMet = true;
        s.dialWindowDays = 14;
        s.dialWindowSessions = 12;
        s.dialCraterMet = true;
        s.dialCraterMinWpm = 48;
        s.inputFingerprint = "probe";
        insertRecord(c, s);
        c.run("INSERT INTO current_stage (id, snapshot_id, updated_at) VALUES (1, ?, ?)\n"
              "ON CONFLICT(id) DO UPDATE SET snapshot_id = excluded.snapshot_id, updated_at = excluded.updated_at",
              *s.id, now);
        // Nothing to replay at the next start: this classifier's history is done.
        writeClassifierVersionState(c, ClassifierVersionState{1, version, now});
    });
    db->shutdown();
    std::puts("stage 55");
    return 0;
}

int warm() {
    auto db = openDatabase();
    db->requireReader()->read([](Connection& c) {
        auto rows = c.prepare("SELECT key, length(value) FROM settings WHERE key LIKE ? ORDER BY key");
        rows.bind(1, std::string(OverviewStore::kStartupCacheKeyPrefix) + "%");
        while (rows.step()) std::printf("warm %s %lld\n", rows.columnText(0).c_str(), (long long)rows.columnInt64(1));
    });
    db->shutdown();
    return 0;
}

int bursts() {
    auto db = openDatabase();
    db->requireReader()->read([](Connection& c) {
        auto rows = c.prepare("SELECT char_count, wpm, end_ts - start_ts FROM typing_bursts ORDER BY id");
        while (rows.step()) {
            std::printf("burst %lld %.1f %lld\n", (long long)rows.columnInt64(0), rows.columnDouble(1),
                        (long long)rows.columnInt64(2));
        }
    });
    db->shutdown();
    return 0;
}

int grab(int argc, char** argv, const char* path) {
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).toImage().save(QString::fromLocal8Bit(path))) {
        std::fprintf(stderr, "could not save %s\n", path);
        return 1;
    }
    return 0;
}

int clipboard(int argc, char** argv, const char* path) {
    QGuiApplication app(argc, argv);
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    const QImage image = mime && mime->hasImage() ? qvariant_cast<QImage>(mime->imageData()) : QImage();
    if (image.isNull()) {
        std::puts("none");
    } else {
        std::printf("%dx%d\n", image.width(), image.height());
        if (path && !image.save(QString::fromLocal8Bit(path))) {
            std::fprintf(stderr, "could not save %s\n", path);
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "seed") return seed();
        if (mode == "fast") return fast();
        if (mode == "year" && argc > 2) return year(std::stoll(argv[2]));
        if (mode == "unprojected" && argc > 2) return unprojected(std::stoll(argv[2]));
        if (mode == "languages") return languages();
        if (mode == "stage") return stage();
        if (mode == "warm") return warm();
        if (mode == "bursts") return bursts();
        if (mode == "grab" && argc > 2) return grab(argc, argv, argv[2]);
        if (mode == "clipboard") return clipboard(argc, argv, argc > 2 ? argv[2] : nullptr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fputs("usage: overview_probe seed | languages | year <words> | unprojected <words> | stage | warm | grab <png> | clipboard [<png>]\n",
               stderr);
    return 2;
}
