// Key statistics of the US layout in the application's own database
// ($TARNWICK_HOME, its key in the keyring), and a look at the screen.
//
//   keyboard_probe seed          adds key rows: e (120 presses), a, s, z, y and the
//                                Shift layer's E; of the German layout y (60
//                                presses) and z (40) on their German keys; two
//                                days of e (80% then 90%);
//                                the same-finger pair d→e missed 10 of 40 times;
//                                the home key k typed without a slip but slowly
//                                (600 ms flights against l's 100 ms); n typed
//                                228 times without a slip, over two days, its one
//                                counted pair a→n slow and still sparse (21 times)
//   keyboard_probe grab <png>    saves the screen and prints "teal <n>": the
//                                pixels in the colour of a selected key's outline
//   keyboard_probe mastery <c>   beside a running program (a read-only
//                                connection of its own): prints "mastery
//                                <value>" of the US rows of character <c>,
//                                "mastery null" when no run scored them, and
//                                "presses <n>" of those rows, "last_run <ms>"
//                                of the last mastery run, and
//                                "weakest <key> <text>" for each of the tray
//                                popup's weakest keys, ranked from the stored rows
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>

#include "menu_bar/MenuBarFigures.hpp"
#include "models/DatabaseManager.hpp"
#include "models/DatabaseOpenSteps.hpp"
#include "models/KeychainStore.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/DiagnosisHistoryQueries.hpp"
#include "models/records/KeyStat.hpp"
#include "models/records/LetterTransition.hpp"
#include "models/records/RecordMapping.hpp"
#include "models/records/SettingsRecords.hpp"
#include "platform/linux/LibsecretSecretStore.hpp"
#include "shared/AppPaths.hpp"

using namespace tarnwick;

namespace {

constexpr const char* kLayout = "com.apple.keylayout.US";
constexpr const char* kGermanLayout = "com.apple.keylayout.German";

KeyStat row(const char* character, std::int64_t keycode, std::int64_t presses, double mastery,
            const char* layout = kLayout) {
    KeyStat stat;
    stat.keyChar = character;
    stat.keycode = keycode;
    stat.totalPresses = presses;
    stat.correctPresses = presses - presses / 10;
    stat.avgPressDurationMs = 90;
    stat.masteryScore = mastery;
    stat.inputSourceId = layout;
    stat.sumFlightMs = 0;
    stat.sumSquaredFlightMs = 0;
    stat.flightCount = 0;
    stat.emaFlightMs = 0;
    stat.recentMastery = mastery;
    stat.lastUpdated = 0;
    stat.lastMasteryCompute = 0;
    return stat;
}

int seed() {
    AppPaths::fromEnvironment().ensureDataDir();
    DatabaseManager::Dependencies deps;
    deps.secretStore = std::make_shared<LibsecretSecretStore>();
    AppMigrations::install(deps);
    auto db = DatabaseManager::create(std::move(deps));
    db->openDatabase(false);
    db->requireWriter()->write([&](Connection& c) {
        // The keys of y and z trade places between the US and German layouts.
        for (KeyStat stat : {row("e", 14, 120, 92), row("a", 0, 80, 70), row("s", 1, 60, 40), row("z", 6, 50, 80),
                             row("y", 16, 50, 80), row("E", 14, 25, 88), row("y", 6, 60, 75, kGermanLayout),
                             row("z", 16, 40, 75, kGermanLayout)})
            insertRecord(c, stat);
        // A hesitation on a home-row key: no reach to drill from its home key.
        for (auto [character, keycode, flightMs] : {std::tuple<const char*, std::int64_t, double>{"k", 40, 600},
                                                   {"l", 37, 100}}) {
            KeyStat stat = row(character, keycode, 60, 90);
            stat.correctPresses = stat.totalPresses;
            stat.flightCount = 60;
            stat.sumFlightMs = 60 * flightMs;
            stat.sumSquaredFlightMs = 60 * flightMs * flightMs;
            stat.emaFlightMs = flightMs;
            insertRecord(c, stat);
        }
        for (auto [date, correct] : {std::pair<const char*, int>{"2026-01-01", 32}, {"2026-01-02", 36}}) {
            KeyStatDaily day;
            day.date = date;
            day.keycode = 14;
            day.inputSourceId = kLayout;
            day.keyChar = "e";
            day.totalPresses = 40;
            day.correctPresses = correct;
            insertRecord(c, day);
        }
        // A key without a slip whose mastery its slow, sparse pair holds low.
        KeyStat clean = row("n", 45, 228, 48);
        clean.correctPresses = clean.totalPresses;
        insertRecord(c, clean);
        for (const char* date : {"2026-01-01", "2026-01-02"}) {
            KeyStatDaily day;
            day.date = date;
            day.keycode = 45;
            day.inputSourceId = kLayout;
            day.keyChar = "n";
            day.totalPresses = 114;
            day.correctPresses = 114;
            insertRecord(c, day);
        }
        LetterTransition reach;
        reach.fromChar = "a";
        reach.toChar = "n";
        reach.inputSourceId = kLayout;
        reach.totalCount = 21;
        reach.flightCount = 21;
        reach.sumFlightMs = 21 * 700.0;
        reach.sumSquaredFlightMs = 2 * 21 * 700.0 * 700.0;  // flights as uneven as they are long
        reach.emaFlightMs = 700;
        insertRecord(c, reach);
        LetterTransition pair;
        pair.fromChar = "d";
        pair.toChar = "e";
        pair.inputSourceId = kLayout;
        pair.totalCount = 40;
        pair.errorCount = 10;
        pair.errorRate = 0.25;
        pair.pathologyClass = PathologyClass::sfb;
        insertRecord(c, pair);
    });
    db->shutdown();
    std::puts("seeded");
    return 0;
}

int grab(int argc, char** argv, const char* path) {
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fputs("no screen\n", stderr);
        return 1;
    }
    const QImage image = screen->grabWindow(0).toImage();
    if (!image.save(QString::fromLocal8Bit(path))) {
        std::fprintf(stderr, "could not save %s\n", path);
        return 1;
    }
    long teal = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - 79) + std::abs(c.green() - 209) + std::abs(c.blue() - 197) < 30) ++teal;
        }
    }
    std::printf("teal %ld\n", teal);
    return 0;
}

int mastery(const std::string& character) {
    LibsecretSecretStore secrets;
    const auto key = KeychainStore(secrets).read(KeychainStore::kService, KeychainStore::kDatabaseKeyAccount);
    if (!key) {
        std::fputs("no database key in the keyring\n", stderr);
        return 1;
    }
    Connection db(DatabaseManager::databaseFilePath().string(), Connection::OpenMode::readOnly);
    SecretText keyText = "x'";
    keyText += database_open::hexEncodeKey(*key);
    keyText += "'";
    database_open::applyCipherKey(db, keyText);
    db.setBusyTimeout(std::chrono::seconds(5));
    const auto rows = diagnosis_history_queries::fetchKeyStats(db, kLayout);
    std::optional<double> score;
    for (const auto& row : rows) {
        if (row.keyChar == character && row.masteryScore) score = row.masteryScore;
    }
    if (score) std::printf("mastery %.2f\n", *score);
    else std::puts("mastery null");
    std::int64_t presses = 0;
    for (const auto& row : rows) {
        if (row.keyChar == character) presses += row.totalPresses;
    }
    std::printf("presses %lld\n", static_cast<long long>(presses));
    std::printf("last_run %s\n", fetchSettingValue(db, "last_mastery_compute_ms").value_or("none").c_str());
    auto bursts = db.prepare("SELECT COALESCE(input_source_id, '?'), date, char_count, wpm FROM typing_bursts");
    while (bursts.step()) {
        std::printf("burst %s %s %lld %.1f\n", bursts.template column<std::string>(0).c_str(),
                    bursts.template column<std::string>(1).c_str(), static_cast<long long>(bursts.columnInt64(2)),
                    bursts.columnDouble(3));
    }
    for (const auto& weak : MenuBarFigures::rankWeakKeys(rows, nullptr)) {
        std::printf("weakest %s %s\n", weak.key.c_str(), weak.accuracy.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "seed") return seed();
        if (mode == "grab" && argc > 2) return grab(argc, argv, argv[2]);
        if (mode == "mastery" && argc > 2) return mastery(argv[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fputs("usage: keyboard_probe seed | grab <png> | mastery <character>\n", stderr);
    return 2;
}
