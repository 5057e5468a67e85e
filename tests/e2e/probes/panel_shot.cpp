// Saves a picture of the whole screen (the root window, as the desktop shows
// it, compositor included) and measures one floating panel in it.
//   panel_shot <x> <y> <width> <height> <file.png>
// prints "panel <w>x<h> background #rrggbb contrast <ratio> edge <n> inside <0|1>":
// the panel's most frequent colour, the highest contrast of any pixel in it
// against that colour (its text), how many pixels of the rim just inside its
// edge (2 to 6 pixels in) differ from the background (content reaching into
// the padding or cut at the edge), and whether the panel lies on the screen.
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

double channel(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QRgb rgb) {
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

bool near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) <= 24;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fputs("usage: panel_shot <x> <y> <width> <height> <file.png>\n", stderr);
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QRect panel(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[5]), "PNG")) {
        std::fprintf(stderr, "could not save %s\n", argv[5]);
        return 1;
    }
    const QRect seen = panel.intersected(shot.rect());
    if (seen.width() < 16 || seen.height() < 16) {
        std::fputs("the panel is not on the screen\n", stderr);
        return 1;
    }
    // The corners are left out: they are rounded, and show what lies under the panel.
    const QRect inner = seen.adjusted(2, 2, -2, -2);
    QHash<QRgb, int> counts;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x) ++counts[shot.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    const double base = luminance(background);
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) best = std::max(best, contrast(luminance(it.key()), base));
    int edge = 0;
    for (int y = seen.top() + 2; y <= seen.bottom() - 2; ++y) {
        for (int x = seen.left() + 2; x <= seen.right() - 2; ++x) {
            const int in = std::min({x - seen.left(), seen.right() - x, y - seen.top(), seen.bottom() - y});
            if (in > 6) continue;
            const bool corner = std::min(x - seen.left(), seen.right() - x) < 8 && std::min(y - seen.top(), seen.bottom() - y) < 8;
            if (!corner && !near(shot.pixel(x, y), background)) ++edge;
        }
    }
    std::printf("panel %dx%d background #%02x%02x%02x contrast %.1f edge %d inside %d\n", panel.width(),
                panel.height(), qRed(background), qGreen(background), qBlue(background), best, edge,
                shot.rect().contains(panel) ? 1 : 0);
    return 0;
}
