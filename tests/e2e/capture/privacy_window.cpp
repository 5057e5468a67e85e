// A window of the privacy checks: a text field with the focus and a password
// field after it, accessible on the AT-SPI bus.
//   privacy_window [--title TEXT] [--accessible-name TEXT] [--class NAME] [--block-after-tab MS]
//                  [--advance-after N [--busy-after-advance MS]] [--secret-after N [--busy-after-secret MS]]
//                  [--reveal-after N] [--secret-first]
//                  [other arguments...]
// --accessible-name gives the window an accessible name of its own (else its
// title is its name); --class gives its WM_CLASS (instance and class) from the
// start, as another program's window has it. Other arguments are ignored:
// they only show on the process's command line.
// With --block-after-tab the whole program stays busy for MS milliseconds
// each time Tab arrives, before the focus moves: a slow program that has not
// yet announced its new focus. With --advance-after the program moves the
// focus to the other field by itself once a field holds N characters (as
// code and PIN forms do); with --busy-after-advance it then stays busy for MS
// milliseconds, as a login form that checks the user name does. With --secret-after the text field turns into a
// password field where it is, keeping the focus, once it holds N characters
// (as a login box does after the user name); Return there empties it and
// turns it back. With --busy-after-secret the program then stays busy for MS
// milliseconds: the keys typed meanwhile reach it, and its notices about
// them, only after that. With --reveal-after the password field shows what it
// holds (as a "show password" button does), keeping the focus, once it holds
// N characters, once each time it has the focus; Return there empties it and
// hides it again. With --secret-first the password field has the focus at
// start. A line "name TEXT" on standard input gives the window the accessible
// name TEXT.
#include <unistd.h>

#include <QApplication>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>

#include <string>

#include <utility>

namespace {

class BusyAfterTab : public QObject {
public:
    explicit BusyAfterTab(int milliseconds) : milliseconds_(milliseconds) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab &&
            !static_cast<QKeyEvent*>(event)->isAutoRepeat() && watched->isWidgetType() && !blocked_) {
            blocked_ = true;
            QThread::msleep(static_cast<unsigned long>(milliseconds_));
        }
        if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab) blocked_ = false;
        return false;
    }

private:
    int milliseconds_;
    bool blocked_ = false;  // one delay per Tab, however many widgets see it
};

// Whether the field was revealed since it took the focus.
class RevealOnce : public QObject {
public:
    bool revealed = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) revealed = false;
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString title = QStringLiteral("Tarnwick privacy test");
    QString accessibleName;
    int blockMs = 0;
    int advanceAfter = 0;
    int secretAfter = 0;
    int busyAfterSecretMs = 0;
    int busyAfterAdvanceMs = 0;
    int revealAfter = 0;
    bool secretFirst = false;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--title")) title = args[++i];
        else if (args[i] == QLatin1String("--accessible-name")) accessibleName = args[++i];
        else if (args[i] == QLatin1String("--class")) {
            // Read when the first window is made: its WM_CLASS instance, then its class.
            qputenv("RESOURCE_NAME", args[++i].toLocal8Bit());
            QCoreApplication::setApplicationName(args[i]);
        }
        else if (args[i] == QLatin1String("--block-after-tab")) blockMs = args[++i].toInt();
        else if (args[i] == QLatin1String("--advance-after")) advanceAfter = args[++i].toInt();
        else if (args[i] == QLatin1String("--secret-after")) secretAfter = args[++i].toInt();
        else if (args[i] == QLatin1String("--busy-after-secret")) busyAfterSecretMs = args[++i].toInt();
        else if (args[i] == QLatin1String("--busy-after-advance")) busyAfterAdvanceMs = args[++i].toInt();
        else if (args[i] == QLatin1String("--reveal-after")) revealAfter = args[++i].toInt();
    }
    secretFirst = args.contains(QStringLiteral("--secret-first"));
    BusyAfterTab busy(blockMs);
    if (blockMs > 0) app.installEventFilter(&busy);

    QWidget window;
    window.setWindowTitle(title);
    if (!accessibleName.isEmpty()) window.setAccessibleName(accessibleName);
    auto* layout = new QFormLayout(&window);
    auto* plain = new QLineEdit(&window);
    plain->setAccessibleName(QStringLiteral("Plain field"));
    auto* secret = new QLineEdit(&window);
    secret->setAccessibleName(QStringLiteral("Password field"));
    secret->setEchoMode(QLineEdit::Password);
    layout->addRow(QStringLiteral("Text"), plain);
    layout->addRow(QStringLiteral("Password"), secret);
    if (advanceAfter > 0) {
        for (auto [from, to] : {std::pair{plain, secret}, std::pair{secret, plain}}) {
            QObject::connect(from, &QLineEdit::textChanged, to, [from, to, advanceAfter, busyAfterAdvanceMs](const QString& text) {
                if (text.size() >= advanceAfter) {
                    from->clear();
                    to->setFocus();
                    if (busyAfterAdvanceMs > 0) QThread::msleep(static_cast<unsigned long>(busyAfterAdvanceMs));
                }
            });
        }
    }
    if (secretAfter > 0) {
        QObject::connect(plain, &QLineEdit::textChanged, plain, [plain, secretAfter, busyAfterSecretMs](const QString& text) {
            if (text.size() < secretAfter || plain->echoMode() != QLineEdit::Normal) return;
            plain->setEchoMode(QLineEdit::Password);
            if (busyAfterSecretMs > 0) QThread::msleep(static_cast<unsigned long>(busyAfterSecretMs));
        });
        QObject::connect(plain, &QLineEdit::returnPressed, plain, [plain] {
            plain->clear();
            plain->setEchoMode(QLineEdit::Normal);
        });
    }
    RevealOnce revealOnce;
    if (revealAfter > 0) {
        secret->installEventFilter(&revealOnce);
        QObject::connect(secret, &QLineEdit::textChanged, secret, [secret, revealAfter, &revealOnce](const QString& text) {
            if (text.size() < revealAfter || revealOnce.revealed) return;
            revealOnce.revealed = true;
            secret->setEchoMode(QLineEdit::Normal);
        });
        QObject::connect(secret, &QLineEdit::returnPressed, secret, [secret] {
            secret->clear();
            secret->setEchoMode(QLineEdit::Password);
        });
    }
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&commands, &QSocketNotifier::activated, &window, [&] {
        char buffer[512];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            commands.setEnabled(false);
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const QString line = QString::fromUtf8(pending.data(), static_cast<qsizetype>(end));
            if (line.startsWith(QLatin1String("name "))) window.setAccessibleName(line.mid(5));
        }
    });
    window.resize(400, 120);
    window.show();
    (secretFirst ? secret : plain)->setFocus();
    return app.exec();
}
