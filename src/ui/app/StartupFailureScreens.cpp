#include "ui/app/StartupFailureScreens.hpp"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadialGradient>
#include <QVBoxLayout>

#include "shared/Formatters.hpp"

namespace tarnwick {
namespace {

QColor srgb(double r, double g, double b, double alpha = 1.0) {
    QColor color;
    color.setRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(alpha));
    return color;
}

QLabel* failureText(const QString& text, int pointSize, QFont::Weight weight, double opacity, bool monospaced = false) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    if (monospaced) font.setFamily(QStringLiteral("monospace")), font.setStyleHint(QFont::Monospace);
    font.setPointSize(pointSize);
    font.setWeight(weight);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, srgb(1, 1, 1, opacity));
    label->setPalette(palette);
    return label;
}

}  // namespace

StartupFailurePage::StartupFailurePage(const QString& title, const QString& message, QWidget* parent)
    : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(32, 32, 32, 32);
    layout_->setSpacing(18);
    layout_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* titleLabel = failureText(title, 28, QFont::DemiBold, 0.95);
    titleLabel->setObjectName(QStringLiteral("failureTitle"));
    layout_->addWidget(titleLabel);
    auto* messageLabel = failureText(message, 14, QFont::Normal, 0.68);
    messageLabel->setObjectName(QStringLiteral("failureMessage"));
    layout_->addWidget(messageLabel);
}

void StartupFailurePage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient base(rect().topLeft(), rect().bottomRight());
    base.setColorAt(0, srgb(0.0196, 0.0314, 0.0392));
    base.setColorAt(1, srgb(0.0510, 0.1216, 0.1333));
    painter.fillRect(rect(), base);
    QRadialGradient glow(rect().bottomRight(), 520);
    glow.setColorAt(20.0 / 520.0, srgb(0.2196, 0.6980, 0.6745, 0.22));
    glow.setColorAt(1, srgb(0.2196, 0.6980, 0.6745, 0.0));
    painter.fillRect(rect(), glow);
}

void StartupFailurePage::addCard(const std::vector<Row>& rows) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("failureCard"));
    card->setStyleSheet(QStringLiteral("#failureCard { background: rgba(255,255,255,15); border: 1px solid "
                                       "rgba(255,255,255,20); border-radius: 16px; }"));
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(8);
    int line = 0;
    for (const auto& [label, value] : rows) {
        auto* name = failureText(label, 12, QFont::Medium, 0.50);
        name->setFixedWidth(90);
        name->setWordWrap(false);
        auto* text = failureText(value, 13, QFont::Normal, 0.88, /*monospaced=*/true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setObjectName(QStringLiteral("value:") + label);
        grid->addWidget(name, line, 0, Qt::AlignLeft | Qt::AlignBaseline);
        grid->addWidget(text, line, 1, Qt::AlignBaseline);  // the full column: long values wrap in it
        ++line;
    }
    grid->setColumnStretch(1, 1);
    layout_->addWidget(card);
}

void StartupFailurePage::addWidget(QWidget* widget) { layout_->addWidget(widget, 0, Qt::AlignLeft); }

void StartupFailurePage::finish() { layout_->addStretch(1); }

std::vector<StartupFailurePage::Row> StartupFailurePage::snapshotRows(const DatabaseReadOnlyDiagnosticsSnapshot& snapshot) {
    std::vector<Row> rows;
    rows.emplace_back(QStringLiteral("Quick check"), QString::fromStdString(snapshot.quickCheck));
    rows.emplace_back(QStringLiteral("User version"), QString::number(snapshot.userVersion));
    rows.emplace_back(QStringLiteral("Tables"), QString::number(snapshot.tableCount));
    if (snapshot.wordEventCount) rows.emplace_back(QStringLiteral("Word events"), QString::number(*snapshot.wordEventCount));
    if (snapshot.dataRepairRequiresReviewCount > 0) {
        rows.emplace_back(QStringLiteral("Repairs"),
                          QString::number(snapshot.dataRepairRequiresReviewCount) + QStringLiteral(" require review"));
    }
    return rows;
}

CWEDiagnosticsView::CWEDiagnosticsView(const CWEQuarantineFlag& flag,
                                       const std::optional<DatabaseReadOnlyDiagnosticsSnapshot>& snapshot, QWidget* parent)
    : StartupFailurePage(QStringLiteral("Database Diagnostics"),
                         QStringLiteral("Tarnwick paused capture because a database migration contract failed. Your "
                                        "data remains local; this mode avoids retrying the same migration until a "
                                        "repaired build or an explicit diagnostic reset is available."),
                         parent) {
    setObjectName(QStringLiteral("cweDiagnosticsView"));
    const auto created = std::chrono::system_clock::time_point(std::chrono::milliseconds(flag.createdMs));
    addCard({{QStringLiteral("Migration"), QString::fromStdString(flag.migrationID)},
             {QStringLiteral("Reason"), QString::fromStdString(flag.reasonCode)},
             {QStringLiteral("SQLite"), QString::fromStdString(flag.sqliteVersion)},
             {QStringLiteral("Created"), QString::fromStdString(formatIso8601UtcSeconds(created))}});
    if (!flag.counts.empty()) {
        std::vector<Row> counts;
        for (const auto& [key, count] : flag.counts) counts.emplace_back(QString::fromStdString(key), QString::number(count));
        addCard(counts);  // std::map keeps the keys in ascending order
    }
    if (snapshot) addCard(snapshotRows(*snapshot));
    finish();
}

DatabaseInstallIdentityRecoveryView::DatabaseInstallIdentityRecoveryView(
    const QString& reason, const std::optional<std::string>& detail,
    const std::optional<DatabaseReadOnlyDiagnosticsSnapshot>& snapshot, std::function<void()> onConfirm, QWidget* parent)
    : StartupFailurePage(QStringLiteral("Database Restore Check"),
                         QStringLiteral("Tarnwick found a database whose local install identity does not match this "
                                        "installation. Confirm only if this is your local database and you want "
                                        "Tarnwick to bind it to this computer again."),
                         parent) {
    setObjectName(QStringLiteral("databaseInstallIdentityRecoveryView"));
    std::vector<Row> rows{{QStringLiteral("Reason"), reason}};
    if (detail) rows.emplace_back(QStringLiteral("Recovery"), QString::fromStdString(*detail));
    if (snapshot) {
        for (auto& row : snapshotRows(*snapshot)) rows.push_back(std::move(row));
    }
    addCard(rows);
    auto* confirm = new QPushButton(QStringLiteral("This database is mine"));
    confirm->setObjectName(QStringLiteral("confirmIdentityButton"));
    confirm->setDefault(true);
    connect(confirm, &QPushButton::clicked, this, [onConfirm = std::move(onConfirm)] {
        if (onConfirm) onConfirm();
    });
    addWidget(confirm);
    finish();
}

StartupProblemView::StartupProblemView(const QString& title, const QString& message, const QString& detail,
                                       Actions actions, QWidget* parent)
    : StartupFailurePage(title, message, parent) {
    setObjectName(QStringLiteral("startupProblemView"));
    if (!detail.isEmpty()) addCard({{QStringLiteral("Detail"), detail}});
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    const auto addButton = [&](const QString& text, const char* name, std::function<void()> action, bool primary) {
        if (!action) return;
        auto* button = new QPushButton(text);
        button->setObjectName(QString::fromLatin1(name));
        button->setDefault(primary);
        connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
        row->addWidget(button);
    };
    addButton(QStringLiteral("Try Again"), "tryAgainButton", std::move(actions.tryAgain), true);
    addButton(QStringLiteral("Start a New History"), "startNewHistoryButton", std::move(actions.startNewHistory), true);
    addButton(QStringLiteral("Quit"), "quitButton", std::move(actions.quit), false);
    addWidget(buttons);
    finish();
}

}  // namespace tarnwick
