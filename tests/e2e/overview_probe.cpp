// Ten days of typing in the application's own database ($TARNWICK_HOME, its
// key in the keyring), projected into the overview's read model, and a look at
// the screen and the clipboard beside the program.
//
//   overview_probe seed          adds 300 words a day, with bursts, of the US
//                                layout for today and the nine days before,
//                                and prints the words of Today and Week
//   overview_probe grab <png>    saves the screen
//   overview_probe clipboard     prints the clipboard image's size ("2400x1350"),
//                                or "none"
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QScreen>

#include <chrono>
#include <cstdio>
#include <string>

#include "dashboard/OverviewProjectionEngine.hpp"
#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "models/records/RecordMapping.hpp"
#include "models/records/TypingBurst.hpp"
#include "platform/linux/LibsecretSecretStore.hpp"
#include "shared/AppPaths.hpp"
#include "shared/Formatters.hpp"

using namespace tarnwick;

namespace {

constexpr const char* kLayout = "com.apple.keylayout.US";

int seed() {
    AppPaths::fromEnvironment().ensureDataDir();
    DatabaseManager::Dependencies deps;
    deps.secretStore = std::make_shared<LibsecretSecretStore>();
    AppMigrations::install(deps);
    std::shared_ptr<DatabaseManager> db = DatabaseManager::create(std::move(deps));
    db->openDatabase(false);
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

int grab(int argc, char** argv, const char* path) {
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).toImage().save(QString::fromLocal8Bit(path))) {
        std::fprintf(stderr, "could not save %s\n", path);
        return 1;
    }
    return 0;
}

int clipboard(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    const QImage image = mime && mime->hasImage() ? qvariant_cast<QImage>(mime->imageData()) : QImage();
    if (image.isNull()) {
        std::puts("none");
    } else {
        std::printf("%dx%d\n", image.width(), image.height());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "seed") return seed();
        if (mode == "grab" && argc > 2) return grab(argc, argv, argv[2]);
        if (mode == "clipboard") return clipboard(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fputs("usage: overview_probe seed | grab <png> | clipboard\n", stderr);
    return 2;
}
