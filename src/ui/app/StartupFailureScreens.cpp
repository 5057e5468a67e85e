#include "ui/app/StartupFailureScreens.hpp"

#include <QFontMetricsF>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMainWindow>
#include <QPainter>
#include <QScrollArea>
#include <QHBoxLayout>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "shared/Formatters.hpp"
#include "ui/shared/Buttons.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/WrappingLabel.hpp"

namespace tarnwick {
namespace {

// The screen's three sizes that the token set lacks, built once from the token
// fonts' families (and, like the tokens, never torn down after the application).
const QFont& startupTitleFont() {
    static const QFont* font = new QFont([] {
        QFont title = tokens::system28Bold();
        title.setWeight(QFont::DemiBold);
        return title;
    }());
    return *font;
}

const QFont& startupRowLabelFont() {
    static const QFont* font = new QFont([] {
        QFont label = tokens::system12Regular();
        label.setWeight(QFont::Medium);
        return label;
    }());
    return *font;
}

const QFont& startupRowValueFont() {
    static const QFont* font = new QFont([] {
        QFont value = tokens::mono12Medium();
        value.setPixelSize(13);
        value.setWeight(QFont::Normal);
        return value;
    }());
    return *font;
}

QLabel* failureText(const QString& text, const QFont& font, const QColor& color) {
    auto* label = new QLabel(text);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A card of rows on the thin material, 16-point continuous corners, outlined in white08.
class StartupFailureCard final : public QFrame {
public:
    StartupFailureCard() { setObjectName(QStringLiteral("failureCard")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        surface_.draw(painter, size(), devicePixelRatioF(), 0, [this](QPainter& surface) {
            paintMaterial(surface, continuousRoundedRect(rect(), 16));
            surface.setPen(QPen(tokens::white08(), 1.0));
            surface.drawPath(insetContinuousRoundedRect(rect(), 16, 1.0));
        });
    }

private:
    PaintCache surface_;
};

}  // namespace

StartupFailurePage::StartupFailurePage(const QString& title, const QString& message, QWidget* parent)
    : QWidget(parent) {
    // A page longer than the window scrolls; the background stays put behind it.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("failureScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Scrolled by wheel, touchpad and keys, without indicators, as the Settings tab.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea#failureScroll, QWidget#failureContent { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("failureContent"));
    layout_ = new QVBoxLayout(content);
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    layout_->setContentsMargins(32, 32, 32, 32);
    layout_->setSpacing(18);
    layout_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* titleLabel = failureText(title, startupTitleFont(), tokens::white95());
    titleLabel->setObjectName(QStringLiteral("failureTitle"));
    layout_->addWidget(titleLabel);
    auto* messageLabel = failureText(message, tokens::system14Regular(), tokens::white68());
    messageLabel->setObjectName(QStringLiteral("failureMessage"));
    layout_->addWidget(messageLabel);
}

void StartupFailurePage::paintBackground(QPainter& painter, const QRectF& area) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient base(area.topLeft(), area.bottomRight());
    base.setColorAt(0, tokens::backgroundBase());
    base.setColorAt(1, tokens::backgroundDeep());
    painter.fillRect(area, base);
    QRadialGradient glow(area.bottomRight(), 520);
    glow.setColorAt(20.0 / 520.0, tokens::withOpacity(tokens::teal(), 0.22));
    glow.setColorAt(1, tokens::withOpacity(tokens::teal(), 0.0));
    painter.fillRect(area, glow);
    painter.restore();
}

void StartupFailurePage::paintEvent(QPaintEvent*) {
    // Laid out over the window's whole surface (the toolbar's strip above it
    // too, which the window paints alike), so the two meet without a seam.
    QRectF area(rect());
    if (const auto* window = qobject_cast<const QMainWindow*>(this->window()); window && window->centralWidget()) {
        area = QRectF(mapFrom(window->centralWidget(), QPoint(0, 0)), QSizeF(window->centralWidget()->size()));
    }
    QPainter painter(this);
    paintBackground(painter, area);
}

void StartupFailurePage::addCard(const std::vector<Row>& rows) {
    auto* card = new StartupFailureCard;
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(8);
    int line = 0;
    for (const auto& [label, value] : rows) {
        // A label wider than its column (a table's name among the counts) wraps in it, never cut.
        auto* name = new WrappingLabel(label);
        name->setFont(startupRowLabelFont());
        QPalette palette = name->palette();
        palette.setColor(QPalette::WindowText, tokens::white50());
        name->setPalette(palette);
        name->setObjectName(QStringLiteral("label:") + label);
        name->setFixedWidth(90);
        // Both top-aligned, the label lowered so that the two first lines share their baseline.
        const qreal ascentGap = QFontMetricsF(startupRowValueFont()).ascent() - QFontMetricsF(startupRowLabelFont()).ascent();
        name->setContentsMargins(0, std::max(0, int(std::lround(ascentGap))), 0, 0);
        auto* text = failureText(value, startupRowValueFont(), tokens::white88());
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setObjectName(QStringLiteral("value:") + label);
        grid->addWidget(name, line, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(text, line, 1, Qt::AlignTop);  // the full column: long values wrap in it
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
    auto* confirm = new ActionButton(ActionButton::Content(QStringLiteral("This database is mine")), false,
                                     [onConfirm = std::move(onConfirm)] {
                                         if (onConfirm) onConfirm();
                                     });
    confirm->setObjectName(QStringLiteral("confirmIdentityButton"));
    confirm->setFocus();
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
    row->setSpacing(10);
    // The program's own button look: the way forward in teal, Quit in white.
    const auto addButton = [&](const QString& text, const char* name, std::function<void()> action, bool primary) {
        if (!action) return;
        auto* button = new ActionButton(
            ActionButton::Content(text, std::nullopt,
                                  primary ? ActionButtonStyle::primary : ActionButtonStyle::secondary),
            false, std::move(action));
        button->setObjectName(QString::fromLatin1(name));
        row->addWidget(button);
    };
    addButton(QStringLiteral("Try Again"), "tryAgainButton", std::move(actions.tryAgain), true);
    addButton(QStringLiteral("Start a New History"), "startNewHistoryButton", std::move(actions.startNewHistory), true);
    addButton(QStringLiteral("Quit"), "quitButton", std::move(actions.quit), false);
    addWidget(buttons);
    finish();
}

}  // namespace tarnwick
