// Compares two pictures of the same screen rectangle, for end-to-end scripts
// on a desktop without image tools.
//   picture_diff <a.png> <b.png> [<x> <y> <w> <h>]
// prints "differ <n> <x>,<y> <w>x<h>": the pixels (of the rectangle, in the
// pictures' coordinates, when given) where a colour channel differs by more
// than 8, and the rectangle that bounds them ("differ 0" when none); 2 when a
// picture cannot be read or the two differ in size.
#include <QGuiApplication>
#include <QImage>
#include <QRect>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 7) {
        std::fputs("usage: picture_diff <a.png> <b.png> [<x> <y> <w> <h>]\n", stderr);
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QImage a = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
    const QImage b = QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_RGB32);
    if (a.isNull() || b.isNull()) {
        std::fputs("a picture cannot be read\n", stderr);
        return 2;
    }
    if (a.size() != b.size()) {
        std::fprintf(stderr, "the pictures differ in size: %dx%d and %dx%d\n", a.width(), a.height(), b.width(),
                     b.height());
        return 2;
    }
    // Anti-aliased edges drawn twice the same way match; a shadow is darker by far more.
    constexpr int tolerance = 8;
    const auto at = [&](int i) { return std::atoi(argv[i]); };
    const QRect region = argc == 7 ? QRect(at(3), at(4), at(5), at(6)) & a.rect() : a.rect();
    int differing = 0;
    QRect bounds;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = region.left(); x <= region.right(); ++x) {
            const QRgb p = rowA[x], q = rowB[x];
            if (std::abs(qRed(p) - qRed(q)) <= tolerance && std::abs(qGreen(p) - qGreen(q)) <= tolerance &&
                std::abs(qBlue(p) - qBlue(q)) <= tolerance)
                continue;
            ++differing;
            bounds |= QRect(x, y, 1, 1);
        }
    }
    if (differing == 0) {
        std::puts("differ 0");
    } else {
        std::printf("differ %d %d,%d %dx%d\n", differing, bounds.x(), bounds.y(), bounds.width(), bounds.height());
    }
    return 0;
}
