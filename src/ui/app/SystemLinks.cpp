#include "ui/app/SystemLinks.hpp"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <thread>

#include "shared/SystemLinks.hpp"

namespace tarnwick {

namespace {

constexpr int kRecheckMs = 250;
constexpr int kRecheckLimit = 40;  // ten seconds after a request

CapturePermissionHelp& registeredHelp() {
    static CapturePermissionHelp help;
    return help;
}

QPointer<AccessibilityHelpWindow>& openHelpWindow() {
    static QPointer<AccessibilityHelpWindow> window;
    return window;
}

}  // namespace

AccessibilityHelpWindow::AccessibilityHelpWindow(CapturePermissionHelp help, QWidget* parent)
    : QWidget(parent, Qt::Window),
      help_(std::move(help)),
      reason_(new QLabel(this)),
      turnOn_(new QPushButton(tr("Turn On Accessibility"), this)),
      recheck_(new QTimer(this)) {
    setObjectName(QStringLiteral("accessibilityHelp"));
    setWindowTitle(tr("Typing Capture"));
    auto* layout = new QVBoxLayout(this);
    auto* explanation = new QLabel(
        tr("Tarnwick records typing through the X11 display server, or in a Wayland session through the desktop's "
           "accessibility bus, and needs that bus to recognise password fields, so that it never records them. In a "
           "Wayland session only programs that report their keys to the bus (GTK 3, Qt) are recorded."),
        this);
    explanation->setWordWrap(true);
    reason_->setObjectName(QStringLiteral("accessibilityHelpReason"));
    reason_->setWordWrap(true);
    reason_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* program = new QLabel(tr("Program: %1").arg(QString::fromStdString(appBundleURL().string())), this);
    program->setTextInteractionFlags(Qt::TextSelectableByMouse);
    turnOn_->setObjectName(QStringLiteral("accessibilityHelpTurnOn"));
    layout->addWidget(explanation);
    layout->addWidget(reason_);
    layout->addWidget(program);
    layout->addWidget(turnOn_, 0, Qt::AlignRight);
    setMinimumWidth(460);
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
    }

    connect(turnOn_, &QPushButton::clicked, this, [this] {
        if (help_.requestAccess) help_.requestAccess();
        // The request returns at once; the bus answers a moment later.
        recheck_->setProperty("remaining", kRecheckLimit);
        recheck_->start(kRecheckMs);
        refresh();
    });
    connect(recheck_, &QTimer::timeout, this, [this] {
        const int remaining = recheck_->property("remaining").toInt() - 1;
        recheck_->setProperty("remaining", remaining);
        refresh();
        if (remaining <= 0 || !turnOn_->isEnabled()) recheck_->stop();
    });
    refresh();
}

QString AccessibilityHelpWindow::reasonText() const { return reason_->text(); }

void AccessibilityHelpWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void AccessibilityHelpWindow::refresh() {
    const std::string problem = help_.problem ? help_.problem() : std::string();
    if (!problem.empty()) {
        hadProblem_ = true;
        grantedNote_.clear();
    } else if (hadProblem_) {
        hadProblem_ = false;
        findGrantedNote();
    }
    QString text = problem.empty() ? tr("Typing can be recorded.") : QString::fromStdString(problem);
    if (problem.empty() && !grantedNote_.isEmpty()) text += QLatin1Char(' ') + grantedNote_;
    reason_->setText(text);
    turnOn_->setEnabled(!problem.empty() && help_.requestAccess);
}

void AccessibilityHelpWindow::findGrantedNote() {
    if (!help_.grantedNote) return;
    QPointer<AccessibilityHelpWindow> self(this);
    std::thread([find = help_.grantedNote, self] {
        const QString note = QString::fromStdString(find());
        QMetaObject::invokeMethod(qApp, [self, note] {
            if (!self || self->hadProblem_) return;
            self->grantedNote_ = note;
            self->refresh();
        });
    }).detach();
}

void setCapturePermissionHelp(CapturePermissionHelp help) { registeredHelp() = std::move(help); }

void openAccessibilitySettings() {
    QPointer<AccessibilityHelpWindow>& window = openHelpWindow();
    if (!window) {
        window = new AccessibilityHelpWindow(registeredHelp());
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

AccessibilityHelpWindow* accessibilityHelpWindow() { return openHelpWindow(); }

}  // namespace tarnwick
