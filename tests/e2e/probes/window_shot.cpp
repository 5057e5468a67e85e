// Saves a picture of one X window as PNG, for end-to-end scripts on a desktop
// without screenshot tools; or saves the PNG image the clipboard holds.
//   window_shot <window id> <file.png>     prints the picture's size
//   window_shot <window id> <file.png> <x> <y> <w> <h>
//                                          only that rectangle of the window
//   window_shot --clipboard <file.png>     prints the size of the clipboard's "image/png"; 1 without one
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 7) {
        std::fputs("usage: window_shot <window id> <file.png> [<x> <y> <w> <h>]\n", stderr);
        return 2;
    }
    QGuiApplication app(argc, argv);
    if (std::strcmp(argv[1], "--clipboard") == 0) {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        const QByteArray png = data ? data->data(QStringLiteral("image/png")) : QByteArray();
        const QImage image = QImage::fromData(png, "PNG");
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (image.isNull() || !file.open(QIODevice::WriteOnly) || file.write(png) != png.size()) {
            std::fputs("no PNG image on the clipboard\n", stderr);
            return 1;
        }
        std::printf("%dx%d\n", image.width(), image.height());
        return 0;
    }
    const auto window = static_cast<WId>(std::strtoull(argv[1], nullptr, 0));
    const auto at = [&](int i) { return std::atoi(argv[i]); };
    const QPixmap picture = argc == 7 ? QGuiApplication::primaryScreen()->grabWindow(window, at(3), at(4), at(5), at(6))
                                      : QGuiApplication::primaryScreen()->grabWindow(window);
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "could not save window %s\n", argv[1]);
        return 1;
    }
    std::printf("%dx%d\n", picture.width(), picture.height());
    return 0;
}
