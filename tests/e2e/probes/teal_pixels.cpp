// Counts the pixels of a screen rectangle drawn in the teal of the key hint
// badges (#38B2AC: their text, and their outline where the text is a thin
// glyph) and prints "teal <n>": the end-to-end scripts see whether a badge is
// drawn there. The dark window and the buttons' dim tints do not count.
// Optionally saves the rectangle as PNG.
//   teal_pixels <x> <y> <w> <h> [<file.png>]     screen coordinates
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fputs("usage: teal_pixels <x> <y> <w> <h> [<file.png>]\n", stderr);
        return 2;
    }
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fputs("no screen\n", stderr);
        return 1;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]), w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    const QImage image = screen->grabWindow(0, x, y, w, h).toImage();
    if (image.isNull()) {
        std::fputs("could not grab the screen\n", stderr);
        return 1;
    }
    if (argc == 6 && !image.save(QString::fromLocal8Bit(argv[5]))) {
        std::fprintf(stderr, "could not save %s\n", argv[5]);
        return 1;
    }
    long teal = 0;
    for (int row = 0; row < image.height(); ++row) {
        for (int column = 0; column < image.width(); ++column) {
            const QColor c = image.pixelColor(column, row);
            if (c.green() >= 80 && c.blue() >= 80 && 2 * c.red() <= c.green() && std::abs(c.green() - c.blue()) < 30)
                ++teal;
        }
    }
    std::printf("teal %ld\n", teal);
    return 0;
}
