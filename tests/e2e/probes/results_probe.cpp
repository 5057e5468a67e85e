// The drill screens' and results screen's end-to-end helper: a database to
// drill from, and looks at pictures of the window.
//
//   results_probe seed        adds the figures of the H and A keys of the US
//                             layout (80 presses each, 90% accurate) and the
//                             key pair t→h, missed 14 of 40 times
//   results_probe seed k q 12 the same for the pair k→q and the Q key (key code 12)
//   results_probe bars <png>  prints "coral <n> teal <m>": the bars of the rep
//                             chart in the picture, slipped (coral outline) and
//                             clean (teal foot of the gradient), counted along
//                             the baseline of the slipped ones
//   results_probe changed <a.png> <b.png> <x> <y> <w> <h>
//                             prints how many pixels of that rectangle differ
//   results_probe lines <png> <x> <y> <w> <h>
//                             prints "<left> <right>" for each line of text
//                             drawn in that rectangle (its inked columns,
//                             in the picture's coordinates), top to bottom
#include <QGuiApplication>
#include <QImage>
#include <QRect>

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

int seed(const std::string& from = "t", const std::string& to = "h", std::int64_t toKeycode = 4) {
    AppPaths::fromEnvironment().ensureDataDir();
    DatabaseManager::Dependencies deps;
    deps.secretStore = std::make_shared<LibsecretSecretStore>();
    AppMigrations::install(deps);
    auto db = DatabaseManager::create(std::move(deps));
    db->openDatabase(false);
    db->requireWriter()->write([&](Connection& c) {
        // The pair into h is h's worst reason; a alone is only inaccurate.
        LetterTransition pair;
        pair.fromChar = from;
        pair.toChar = to;
        pair.inputSourceId = kLayout;
        pair.totalCount = 40;
        pair.errorCount = 14;
        pair.errorRate = 0.35;
        insertRecord(c, pair);
        for (auto [character, keycode] : {std::pair<std::string, std::int64_t>{to, toKeycode}, {"a", 0}}) {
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

bool near(QColor pixel, int red, int green, int blue, int tolerance = 45) {
    return std::abs(pixel.red() - red) + std::abs(pixel.green() - green) + std::abs(pixel.blue() - blue) < tolerance;
}

bool slipOutline(QColor pixel) { return near(pixel, 255, 158, 125, 60); }
bool cleanBottom(QColor pixel) { return near(pixel, 56, 178, 172, 60); }

QImage readImage(const char* path) {
    QImage image(QString::fromLocal8Bit(path));
    if (image.isNull()) std::fprintf(stderr, "cannot read %s\n", path);
    return image;
}

// The rep chart's bars stand on one baseline: the lowest row crossed by a
// slipped bar's coral outline. Along it, each slipped bar is a run of coral
// and each clean bar a run of the teal its gradient ends in.
int bars(const char* path) {
    const QImage image = readImage(path);
    if (image.isNull()) return 1;
    int baseline = -1;
    for (int y = image.height() - 1; y >= 0 && baseline < 0; --y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            run = slipOutline(image.pixelColor(x, y)) ? run + 1 : 0;
            if (run >= 8) {
                baseline = y;
                break;
            }
        }
    }
    int coral = 0, teal = 0;
    if (baseline >= 2) {
        bool inCoral = false, inTeal = false;
        for (int x = 0; x < image.width(); ++x) {
            bool isCoral = false;
            for (int y = baseline - 1; y <= baseline; ++y) isCoral = isCoral || slipOutline(image.pixelColor(x, y));
            const bool isTeal = cleanBottom(image.pixelColor(x, baseline - 2));
            if (isCoral && !inCoral) ++coral;
            if (isTeal && !inTeal) ++teal;
            inCoral = isCoral;
            inTeal = isTeal;
        }
    }
    std::printf("coral %d teal %d\n", coral, teal);
    return 0;
}

// How many pixels of the rectangle differ between two pictures of the same size.
int changed(const char* before, const char* after, const QRect& area) {
    const QImage a = readImage(before), b = readImage(after);
    if (a.isNull() || b.isNull() || a.size() != b.size()) return 1;
    const QRect inside = area.intersected(a.rect());
    int count = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) count += a.pixel(x, y) != b.pixel(x, y);
    }
    std::printf("%d\n", count);
    return 0;
}

// Text is lighter than the dark glow behind it; the glow's red never passes 80.
bool ink(QColor pixel) { return pixel.red() > 80; }

int lines(const char* path, const QRect& area) {
    const QImage image = readImage(path);
    if (image.isNull()) return 1;
    const QRect inside = area.intersected(image.rect());
    int left = -1, right = -1, blank = 0;
    const auto endLine = [&] {
        if (left >= 0) std::printf("%d %d\n", left, right);
        left = right = -1;
    };
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        int rowLeft = -1, rowRight = -1;
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (!ink(image.pixelColor(x, y))) continue;
            if (rowLeft < 0) rowLeft = x;
            rowRight = x;
        }
        if (rowLeft < 0) {
            // A line ends after a few rows without ink (the gap between lines is 5).
            if (++blank == 3) endLine();
            continue;
        }
        blank = 0;
        left = left < 0 ? rowLeft : std::min(left, rowLeft);
        right = std::max(right, rowRight);
    }
    endLine();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "seed" && argc == 5) return seed(argv[2], argv[3], std::stoll(argv[4]));
        if (mode == "seed") return seed();
        if (mode == "bars" && argc == 3) {
            QGuiApplication app(argc, argv);
            return bars(argv[2]);
        }
        if (mode == "lines" && argc == 7) {
            QGuiApplication app(argc, argv);
            return lines(argv[2], QRect(std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6])));
        }
        if (mode == "changed" && argc == 8) {
            QGuiApplication app(argc, argv);
            return changed(argv[2], argv[3], QRect(std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7])));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fputs("usage: results_probe seed [<from> <to> <key code>] | bars <png> | changed <png> <png> <x> <y> <w> <h> | "
               "lines <png> <x> <y> <w> <h>\n",
               stderr);
    return 2;
}
