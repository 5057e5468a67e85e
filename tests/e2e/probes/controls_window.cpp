// A window holding a text field and a four-segment picker that follows the
// program's Ctrl monitor, for the key test on a real X display. Prints
// "ready", then "badges on" / "badges off" and "selected N" (1-based) as they
// happen, and the field's text as it changes.
#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

#include "ui/shared/ShortcutHints.hpp"
#include "ui/shared/TWSegmentedPicker.hpp"
#include "view_components/ShortcutHintState.hpp"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    auto hints = tarnwick::ShortcutHintState::create();
    tarnwick::installShortcutHintMonitor(*hints);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Controls test window"));
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* picker = new tarnwick::TWSegmentedPicker({"Today", "Week", "Month", "All Time"}, "Dashboard range", &window);
    layout->addWidget(field);
    layout->addWidget(picker);
    tarnwick::provideShortcutHintState(&window, *hints);

    auto following = tarnwick::shortcutHintState(picker).commandHeldChanged.connect([picker](bool held) {
        picker->setShowNumberBadges(held);
        std::printf("badges %s\n", held ? "on" : "off");
        std::fflush(stdout);
    });
    QObject::connect(picker, &tarnwick::TWSegmentedPicker::selectionChanged, [](int index) {
        std::printf("selected %d\n", index + 1);
        std::fflush(stdout);
    });
    QObject::connect(field, &QLineEdit::textChanged, [](const QString& text) {
        std::printf("text %s\n", qPrintable(text));
        std::fflush(stdout);
    });
    window.resize(360, 120);
    window.show();
    field->setFocus();
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
