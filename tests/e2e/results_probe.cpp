// The drill results screen's end-to-end helper: a database to drill from, and
// a look at the rep chart in a picture of the window.
//
//   results_probe seed        adds the figures of the H and A keys of the US
//                             layout (80 presses each, 90% accurate) and the
//                             key pair t→h, missed 14 of 40 times
//   results_probe bars <png>  prints "coral <n> teal <m>": the bars of the rep
//                             chart in the picture, slipped (coral) and clean
//                             (teal), counted along the baseline of the slipped ones
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/records/KeyStat.hpp"
#include "models/records/LetterTransition.hpp"
#include "models/records/RecordMapping.hpp"
#include "platform/linux/LibsecretSecretStore.hpp"
#include "shared/AppPaths.hpp"

using namespace tarnwick;

namespace {

constexpr const char* kLayout = "com.apple.keylayout.US";

int seed() {
    AppPaths::fromEnvironment().ensureDataDir();
    DatabaseManager::Dependencies deps;
    deps.secretStore = std::make_shared<LibsecretSecretStore>();
    AppMigrations::install(deps);
    auto db = DatabaseManager::create(std::move(deps));
    db->openDatabase(false);
    db->requireWriter()->write([&](Connection& c) {
        // The pair into h is h's worst reason; a alone is only inaccurate.
        LetterTransition pair;
        pair.fromChar = "t";
        pair.toChar = "h";
        pair.inputSourceId = kLayout;
        pair.totalCount = 40;
        pair.errorCount = 14;
        pair.errorRate = 0.35;
        insertRecord(c, pair);
        for (auto [character, keycode] : {std::pair<const char*, std::int64_t>{"h", 4}, {"a", 0}}) {
            KeyStat stat;
            stat.keyChar = character;
            stat.keycode = keycode;
            stat.totalPresses = 80;
            stat.correctPresses = 72;
            stat.avgPressDurationMs = 90;
            stat.masteryScore = 70;
            stat.recentMastery = 70;
            stat.inputSourceId = kLayout;
            stat.sumFlightMs = 0;
            stat.sumSquaredFlightMs = 0;
            stat.flightCount = 0;
            stat.emaFlightMs = 0;
            stat.lastUpdated = 0;
            stat.lastMasteryCompute = 0;
            insertRecord(c, stat);
        }
    });
    db->shutdown();
    std::puts("seeded");
    return 0;
}

bool near(QColor pixel, int red, int green, int blue) {
    return std::abs(pixel.red() - red) + std::abs(pixel.green() - green) + std::abs(pixel.blue() - blue) < 45;
}

int bars(const char* path) {
    const QImage image(QString::fromLocal8Bit(path));
    if (image.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    // Columns holding a run of at least 6 coral pixels: the slipped bars.
    int coral = 0, teal = 0, baseline = -1;
    bool inBar = false;
    for (int x = 0; x < image.width(); ++x) {
        int run = 0, best = 0, bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            run = near(image.pixelColor(x, y), 252, 129, 129) ? run + 1 : 0;
            if (run > best) best = run;
            if (run >= 6) bottom = y;
        }
        const bool bar = best >= 6;
        if (bar && !inBar) ++coral;
        if (bar) baseline = std::max(baseline, bottom);
        inBar = bar;
    }
    if (baseline >= 0) {
        inBar = false;
        for (int x = 0; x < image.width(); ++x) {
            const bool bar = near(image.pixelColor(x, baseline - 1), 56, 178, 172);
            if (bar && !inBar) ++teal;
            inBar = bar;
        }
    }
    std::printf("coral %d teal %d\n", coral, teal);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "seed") return seed();
        if (mode == "bars" && argc == 3) {
            QGuiApplication app(argc, argv);
            return bars(argv[2]);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fputs("usage: results_probe seed | bars <png>\n", stderr);
    return 2;
}
