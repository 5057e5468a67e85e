// A window of our own for the capture checks: a normal text field and a
// password field, accessible on the AT-SPI bus.
#include <QApplication>
#include <QFormLayout>
#include <QLineEdit>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tarnwick capture test"));
    auto* layout = new QFormLayout(&window);
    auto* plain = new QLineEdit(&window);
    plain->setObjectName(QStringLiteral("plain"));
    plain->setAccessibleName(QStringLiteral("Plain field"));
    auto* secret = new QLineEdit(&window);
    secret->setObjectName(QStringLiteral("secret"));
    secret->setAccessibleName(QStringLiteral("Password field"));
    secret->setEchoMode(QLineEdit::Password);
    layout->addRow(QStringLiteral("Text"), plain);
    layout->addRow(QStringLiteral("Password"), secret);
    window.resize(400, 120);
    window.show();
    plain->setFocus();
    return app.exec();
}
