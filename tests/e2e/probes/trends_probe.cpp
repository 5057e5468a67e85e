// Ten days of typing in the application's own database ($TARNWICK_HOME, its
// key in the keyring), and a look at the screen beside the program.
//
//   trends_probe seed [<days> <bursts>]  adds daily statistics and bursts
//                              of the US layout for today and the days
//                              before, ten days of six bursts unless told
//   trends_probe grab <png>    saves the screen and prints "accuracy <n>": the
//                              pixels in the accuracy chart's colour
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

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

int seed(int days, int burstsADay) {
    AppPaths::fromEnvironment().ensureDataDir();
    DatabaseManager::Dependencies deps;
    deps.secretStore = std::make_shared<LibsecretSecretStore>();
    AppMigrations::install(deps);
    auto db = DatabaseManager::create(std::move(deps));
    db->openDatabase(false);
    const auto now = std::chrono::system_clock::now();
    db->requireWriter()->write([&](Connection& c) {
        for (int back = days - 1; back >= 0; --back) {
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
            for (int i = 0; i < burstsADay; ++i) {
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
    long accuracy = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - 56) + std::abs(c.green() - 178) + std::abs(c.blue() - 172) < 30) ++accuracy;
        }
    }
    std::printf("accuracy %ld\n", accuracy);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "seed") return argc > 3 ? seed(std::stoi(argv[2]), std::stoi(argv[3])) : seed(10, 6);
        if (mode == "grab" && argc > 2) return grab(argc, argv, argv[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fputs("usage: trends_probe seed [<days> <bursts>] | grab <png>\n", stderr);
    return 2;
}
