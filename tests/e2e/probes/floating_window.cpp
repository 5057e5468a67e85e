// A window of our own for the floating panels on a real X server: a text
// field with the keyboard focus, an info icon with a tooltip over it, a row
// that opens an anchored panel, a button elsewhere and a chart whose pointer
// tracking shows a chart tooltip. It reports on standard output what the
// panels and the field do, and takes commands on standard input:
//   where            prints the global geometry of each part
//   late-hide OWNER  a hide request from OWNER, as a late exit would send
//   quit
// With --read-clipboard it prints the clipboard's formats and text instead
// (run as a second process, it reads the clipboard through the X server);
// with --other-window it only shows a window of another program.
#include <unistd.h>

#include <cstdio>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include "ui/shared/ChartTooltipAnchor.hpp"
#include "ui/shared/FloatingPanel.hpp"
#include "ui/shared/FloatingPanels.hpp"
#include "ui/shared/InfoTooltip.hpp"

using namespace tarnwick;

namespace {

QElapsedTimer sinceStart;

void report(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString geometryText(const QRect& r) { return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

QRect globalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// Reports the shows, hides and moves of a floating window, and for the
// tooltip how long after the pointer left it the window hid.
class PanelWatcher final : public QObject {
public:
    PanelWatcher(FloatingPanel& panel, QString name) : panel_(panel), name_(std::move(name)) {
        panel.installEventFilter(this);
        connect(&panel, &FloatingPanel::hoverChanged, this, [this](bool hovering) {
            report(name_ + (hovering ? QStringLiteral(" pointer-in") : QStringLiteral(" pointer-out")));
            if (!hovering) leftAt_ = sinceStart.elapsed();
        });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show: report(name_ + QStringLiteral(" shown ") + geometryText(panel_.geometry())); break;
            case QEvent::Hide:
                report(name_ + QStringLiteral(" hidden ms-after-pointer-out=") +
                       QString::number(leftAt_ < 0 ? -1 : sinceStart.elapsed() - leftAt_));
                leftAt_ = -1;
                break;
            case QEvent::Move:
                if (panel_.isVisible()) report(name_ + QStringLiteral(" moved ") + geometryText(panel_.geometry()));
                break;
            default: break;
        }
        return false;
    }

private:
    FloatingPanel& panel_;
    QString name_;
    qint64 leftAt_ = -1;
};

int readClipboard(QApplication& app) {
    // The clipboard owner answers through the X server; give it a moment.
    QTimer::singleShot(300, &app, [] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        QStringList formats = data ? data->formats() : QStringList();
        formats.removeIf([](const QString& f) { return !f.contains(QLatin1Char('/')); });
        report(QStringLiteral("formats ") + formats.join(QLatin1Char(',')));
        report(QStringLiteral("text ") + (data ? data->text() : QString()));
        QCoreApplication::quit();
    });
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--read-clipboard") return readClipboard(app);
    if (argc > 1 && std::string(argv[1]) == "--other-window") {
        QLabel other(QStringLiteral("another program"));
        other.setWindowTitle(QStringLiteral("Tarnwick other program"));
        other.resize(200, 100);
        other.show();
        return app.exec();
    }
    sinceStart.start();

    QWidget window;
    window.setWindowTitle(QStringLiteral("Tarnwick floating test"));
    auto* layout = new QGridLayout(&window);
    auto* field = new QLineEdit(&window);
    field->setObjectName(QStringLiteral("field"));
    auto* info = new InfoTooltip(QStringLiteral("Capture needs this program's path in the desktop's settings."),
                                 QStringLiteral("/opt/tarnwick/bin/tarnwick"), &window);
    auto* details = new QPushButton(QStringLiteral("Details"), &window);
    details->setObjectName(QStringLiteral("details"));
    details->setFocusPolicy(Qt::NoFocus);
    auto* target = new QPushButton(QStringLiteral("Elsewhere"), &window);
    target->setObjectName(QStringLiteral("target"));
    target->setFocusPolicy(Qt::NoFocus);
    auto* chart = new QLabel(QStringLiteral("chart"), &window);
    chart->setFixedSize(300, 60);
    chart->setStyleSheet(QStringLiteral("background: #335"));
    layout->addWidget(info, 0, 0, Qt::AlignCenter);
    layout->addWidget(field, 0, 1);
    layout->addWidget(details, 1, 0);
    layout->addWidget(target, 1, 1);
    layout->addWidget(chart, 2, 0, 1, 2, Qt::AlignLeft);
    layout->setVerticalSpacing(40);
    window.resize(420, 260);

    int targetClicks = 0;
    QObject::connect(target, &QPushButton::clicked, [&] { report(QStringLiteral("target clicked %1").arg(++targetClicks)); });
    QObject::connect(details, &QPushButton::clicked, [&] {
        auto* content = new QLabel(QStringLiteral("Application details"));
        content->setFixedSize(220, 90);
        FloatingPanels::showBelow(content, std::string("app-row"), details);
    });
    QObject::connect(field, &QLineEdit::textChanged, [](const QString& text) { report(QStringLiteral("field ") + text); });
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState state) {
        report(QStringLiteral("application %1").arg(state == Qt::ApplicationActive ? QStringLiteral("active")
                                                                                   : QStringLiteral("inactive")));
    });
    QObject::connect(&app, &QApplication::focusChanged, [](QWidget*, QWidget* now) {
        report(QStringLiteral("focus ") + (now ? now->objectName() : QStringLiteral("none")));
    });
    new ChartTooltipAnchor(
        chart, QStringLiteral("wpm-chart"),
        [](QPointF local, QRectF bounds) -> std::optional<int> {
            if (local.x() >= bounds.width() - 100) return std::nullopt;
            return int(local.x() / 50);
        },
        [](int index) {
            report(QStringLiteral("built %1").arg(index));
            auto* content = new QLabel(QStringLiteral("Day %1").arg(index));
            content->setFixedSize(120, 40);
            return content;
        });

    PanelWatcher tooltipWatcher(FloatingPanels::tooltipPanel(), QStringLiteral("tooltip"));
    PanelWatcher panelWatcher(FloatingPanels::hoverPanel(), QStringLiteral("panel"));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QTextStream in(stdin);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        const QString line = in.readLine();
        if (line.isNull() || line == QLatin1String("quit")) {
            input.setEnabled(false);
            QCoreApplication::quit();
        } else if (line == QLatin1String("where")) {
            report(QStringLiteral("where info ") + geometryText(globalRect(info)));
            report(QStringLiteral("where field ") + geometryText(globalRect(field)));
            report(QStringLiteral("where details ") + geometryText(globalRect(details)));
            report(QStringLiteral("where target ") + geometryText(globalRect(target)));
            report(QStringLiteral("where chart ") + geometryText(globalRect(chart)));
            report(QStringLiteral("where blank ") + geometryText(QRect(window.mapToGlobal(QPoint(window.width() - 20, window.height() - 20)), QSize(1, 1))));
            report(QStringLiteral("where focus ") + (app.focusWidget() ? app.focusWidget()->objectName() : QStringLiteral("none")));
            report(QStringLiteral("where active %1").arg(window.isActiveWindow() ? 1 : 0));
        } else if (line.startsWith(QLatin1String("late-hide "))) {
            FloatingPanels::panels().hide(line.mid(10).toStdString());
            report(QStringLiteral("late-hide done visible=%1").arg(FloatingPanels::hoverPanel().isVisible() ? 1 : 0));
        }
    });

    window.show();
    field->setFocus();
    QTimer::singleShot(0, [] { report(QStringLiteral("ready")); });
    return app.exec();
}
