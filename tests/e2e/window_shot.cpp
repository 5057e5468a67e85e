// Saves a picture of one X window as PNG, for end-to-end scripts on a desktop
// without screenshot tools.
//   window_shot <window id> <file.png>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: window_shot <window id> <file.png>\n", stderr);
        return 2;
    }
    QGuiApplication app(argc, argv);
    const auto window = static_cast<WId>(std::strtoull(argv[1], nullptr, 0));
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(window);
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "could not save window %s\n", argv[1]);
        return 1;
    }
    std::printf("%dx%d\n", picture.width(), picture.height());
    return 0;
}
