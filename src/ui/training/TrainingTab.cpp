#include "ui/training/TrainingTab.hpp"

#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QShowEvent>

#include <algorithm>

#include "shared/MonotonicClock.hpp"
#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {

namespace {

constexpr qreal kMargin = 24;
constexpr qreal kRailWidth = 240;
constexpr qreal kRailRowHeight = 56;
constexpr qreal kPadding = 24;

// Counts read the same whatever the user's locale.
QString grouped(std::int64_t value) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(qlonglong(value)); }

QString kindTitle(TrainingFocusTarget::Kind kind) {
    switch (kind) {
        case TrainingFocusTarget::Kind::word: return QStringLiteral("Word");
        case TrainingFocusTarget::Kind::key: return QStringLiteral("Key");
        case TrainingFocusTarget::Kind::move: return QStringLiteral("Move");
    }
    return {};
}

void paintCardFrame(QPainter& painter, const QRectF& rect, const QColor& accent, bool dashed) {
    QPainterPath path;
    path.addRoundedRect(rect, 16, 16);
    painter.fillPath(path, tokens::white03());
    QPen pen(dashed ? tokens::withOpacity(accent, 0.5) : tokens::white08(), 1);
    if (dashed) pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    painter.drawPath(path);
}

// A small rounded chip with its title; returns its width.
qreal paintChip(QPainter& painter, QPointF origin, const QString& title, const QColor& color) {
    painter.setFont(tokens::mono10Semibold());
    const qreal width = painter.fontMetrics().horizontalAdvance(title.toUpper()) + 16;
    const QRectF rect(origin, QSizeF(width, 20));
    QPainterPath path;
    path.addRoundedRect(rect, 6, 6);
    painter.fillPath(path, tokens::withOpacity(color, 0.14));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, title.toUpper());
    return width;
}

// Draws wrapped text from `top` within `width`; returns the bottom.
qreal paintWrapped(QPainter& painter, qreal left, qreal top, qreal width, const QString& text, const QFont& font,
                   const QColor& color) {
    painter.setFont(font);
    painter.setPen(color);
    const QRectF bounds = painter.boundingRect(QRectF(left, top, width, 10000), Qt::TextWordWrap, text);
    painter.drawText(QRectF(left, top, width, bounds.height()), Qt::TextWordWrap, text);
    return top + bounds.height();
}

void paintMiniCard(QPainter& painter, const QRectF& rect, const QString& title) {
    QPainterPath path;
    path.addRoundedRect(rect, 10, 10);
    painter.fillPath(path, tokens::white02());
    painter.setPen(QPen(tokens::white08(), 1));
    painter.drawPath(path);
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(rect.adjusted(14, 12, -14, 0), Qt::AlignLeft | Qt::AlignTop, title.toUpper());
}

}  // namespace

TrainingTab::TrainingTab(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(QStringLiteral("trainingTab"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(640, 480);
    storeConnection_ = dependencies_.store->changed.connect([this] { storeChanged(); });
    storeChanged();

    auto* startShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    startShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(startShortcut, &QShortcut::activated, this, [this] { startSelected(); });
    for (int n = 1; n <= 5; ++n) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | (Qt::Key_0 + n)), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, n] { startTarget(n - 1); });
    }
}

TrainingTab::~TrainingTab() = default;

const std::vector<TrainingFocusTarget>& TrainingTab::targets() const {
    static const std::vector<TrainingFocusTarget> none;
    const auto& snapshot = dependencies_.store->snapshot();
    return snapshot ? snapshot->targets : none;
}

TrainingTab::State TrainingTab::state() const {
    const auto& snapshot = dependencies_.store->snapshot();
    if (!snapshot) return State::loading;
    if (snapshot->isColdStart()) return State::baseline;
    return snapshot->targets.empty() ? State::cleared : State::targets;
}

void TrainingTab::storeChanged() {
    const int count = static_cast<int>(targets().size());
    if (selected_ >= count) selected_ = std::max(0, count - 1);
    // The cards are painted: their gist is the tab's accessible name.
    QString summary;
    switch (state()) {
        case State::loading: summary = QStringLiteral("Loading"); break;
        case State::baseline:
            summary = QStringLiteral("Collecting baseline, Day %1 of 5")
                          .arg(dependencies_.store->snapshot()->daysCollected.value_or(0));
            break;
        case State::targets:
            summary = QStringLiteral("%1 focus targets, first %2")
                          .arg(count)
                          .arg(QString::fromStdString(targets().front().glyph));
            break;
        case State::cleared:
            summary = dependencies_.store->snapshot()->graduated.empty() ? QStringLiteral("Queue clear")
                                                                         : QStringLiteral("Mastery held");
            break;
    }
    setAccessibleName(QStringLiteral("Training: ") + summary);
    update();
}

void TrainingTab::selectTarget(int index) {
    if (index < 0 || index >= static_cast<int>(targets().size()) || index == selected_) return;
    selected_ = index;
    update();
}

bool TrainingTab::startTarget(int index) {
    if (state() != State::targets) return false;
    const auto& list = targets();
    if (index < 0 || index >= static_cast<int>(list.size()) || !dependencies_.onStartDrill) return false;
    selected_ = index;
    dependencies_.onStartDrill(focusTargetDiagnosis(list[static_cast<std::size_t>(index)]), std::nullopt);
    return true;
}

void TrainingTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    setFocus(Qt::OtherFocusReason);
    if (!dependencies_.store->start()) dependencies_.store->requestRefresh(TrainingStore::RefreshReasonKind::foreground);
}

void TrainingTab::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const auto modifiers = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (enter && modifiers == Qt::NoModifier) {
        if (event->isAutoRepeat()) return;
        const double now = MonotonicClock::nowSeconds();
        if (lastReturnAt_ >= 0 && now - lastReturnAt_ < kReturnDebounceSeconds) return;
        lastReturnAt_ = now;
        startSelected();
        return;
    }
    if (state() == State::targets && modifiers == Qt::NoModifier &&
        (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)) {
        selectTarget(selected_ + (event->key() == Qt::Key_Down ? 1 : -1));
        return;
    }
    QWidget::keyPressEvent(event);
}

void TrainingTab::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || state() != State::targets) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF at = event->position();
    if (drillButtonRect().contains(at)) {
        startSelected();
        return;
    }
    for (int i = 0; i < static_cast<int>(targets().size()); ++i) {
        if (railRowRect(i).contains(at)) {
            selectTarget(i);
            return;
        }
    }
}

QRectF TrainingTab::cardRect() const {
    const QRectF area = QRectF(rect()).adjusted(kMargin, kMargin + 40, -kMargin, -kMargin);
    if (state() != State::targets) return area;
    return area.adjusted(kRailWidth + 16, 0, 0, 0);
}

QRectF TrainingTab::railRowRect(int index) const {
    return QRectF(kMargin, kMargin + 40 + index * (kRailRowHeight + 8), kRailWidth, kRailRowHeight);
}

QRectF TrainingTab::drillButtonRect() const {
    const QRectF card = cardRect();
    return QRectF(card.right() - kPadding - 200, card.bottom() - kPadding - 40, 200, 40);
}

void TrainingTab::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), tokens::backgroundBase());
    painter.setFont(tokens::system22Bold());
    painter.setPen(tokens::white95());
    painter.drawText(QRectF(kMargin, kMargin, width() - 2 * kMargin, 30), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Training"));

    const auto& snapshot = dependencies_.store->snapshot();
    const QRectF card = cardRect();
    switch (state()) {
        case State::loading: paintLoading(painter, card); break;
        case State::baseline: paintBaseline(painter, card, snapshot->daysCollected.value_or(0)); break;
        case State::targets:
            paintRail(painter);
            paintTarget(painter, card, targets()[static_cast<std::size_t>(selected_)]);
            break;
        case State::cleared: paintCleared(painter, card, *snapshot); break;
    }
}

void TrainingTab::paintLoading(QPainter& painter, const QRectF& card) {
    paintCardFrame(painter, card, tokens::teal(), true);
    const qreal left = card.left() + kPadding, width = card.width() - 2 * kPadding;
    const qreal chip = paintChip(painter, QPointF(left, card.top() + kPadding), QStringLiteral("Loading"), tokens::blue());
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(QRectF(left + chip + 12, card.top() + kPadding, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Preparing recommendations").toUpper());
    qreal y = paintWrapped(painter, left, card.top() + kPadding + 36, width,
                           QStringLiteral("Training is reading your latest typing patterns."), tokens::system18Regular(),
                           tokens::white95());
    y = paintWrapped(painter, left, y + 8, width,
                     QStringLiteral("Focus targets will appear here as soon as the current snapshot is ready."),
                     tokens::system14Medium(), tokens::white60());
    for (int i = 0; i < 2; ++i) {
        const QRectF skeleton(left + i * 192, y + 20, 180, std::max<qreal>(60, card.bottom() - kPadding - y - 20));
        QPainterPath path;
        path.addRoundedRect(skeleton, 10, 10);
        painter.fillPath(path, tokens::white04());
    }
}

void TrainingTab::paintBaseline(QPainter& painter, const QRectF& card, int daysCollected) {
    const auto progress = trainingBaselineProgress(daysCollected);
    paintCardFrame(painter, card, tokens::teal(), true);
    const qreal left = card.left() + kPadding, width = card.width() - 2 * kPadding;
    const qreal chip =
        paintChip(painter, QPointF(left, card.top() + kPadding), QStringLiteral("Collecting baseline"), tokens::blue());
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(QRectF(left + chip + 12, card.top() + kPadding, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Day %1 of 5").arg(daysCollected).toUpper());
    qreal y = paintWrapped(
        painter, left, card.top() + kPadding + 36, width,
        QStringLiteral("We need a few more days of your real typing before we can rank what to fix."),
        tokens::system18Regular(), tokens::white95());
    y += 14;
    QPainterPath track;
    track.addRoundedRect(QRectF(left, y, width, 6), 3, 3);
    painter.fillPath(track, tokens::white06());
    if (progress.progress > 0) {
        QLinearGradient gradient(left, 0, left + width * progress.progress, 0);
        gradient.setColorAt(0, tokens::teal());
        gradient.setColorAt(1, tokens::tealLight());
        QPainterPath fill;
        fill.addRoundedRect(QRectF(left, y, width * progress.progress, 6), 3, 3);
        painter.fillPath(fill, gradient);
    }
    y += 14;
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white95());
    painter.drawText(QRectF(left, y, width, 16), Qt::AlignLeft, QStringLiteral("%1 days collected").arg(daysCollected));
    painter.setPen(tokens::white40());
    painter.drawText(QRectF(left, y, width, 16), Qt::AlignRight,
                     QStringLiteral("%1 days remaining").arg(progress.daysRemaining));
    y += 32;
    const qreal miniHeight = std::max<qreal>(110, card.bottom() - kPadding - 48 - y);
    const QRectF today(left, y, 180, miniHeight);
    paintMiniCard(painter, today, QStringLiteral("So far today"));
    painter.setFont(tokens::mono24Bold());
    painter.setPen(tokens::white95());
    painter.drawText(today.adjusted(14, 34, -14, 0), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Collecting"));
    paintWrapped(painter, today.left() + 14, today.top() + 70, today.width() - 28,
                 QStringLiteral("words and accuracy are still settling"), tokens::mono10Medium(), tokens::white40());
    const QRectF watching(left + 192, y, width - 192, miniHeight);
    paintMiniCard(painter, watching, QStringLiteral("What we are watching for"));
    paintWrapped(painter, watching.left() + 14, watching.top() + 34, watching.width() - 28,
                 QStringLiteral("Patterns that show up often and fail often. Until we see at least five days, anything "
                                "surfaced here would be noise from a small sample."),
                 tokens::system12p5Regular(), tokens::white60());
    painter.setFont(tokens::system12Semibold());
    const QString hint = QStringLiteral("Keep typing normally");
    const qreal pillWidth = painter.fontMetrics().horizontalAdvance(hint) + 24;
    const QRectF pill(card.right() - kPadding - pillWidth, card.bottom() - kPadding - 32, pillWidth, 32);
    QPainterPath pillPath;
    pillPath.addRoundedRect(pill, 8, 8);
    painter.fillPath(pillPath, tokens::white02());
    painter.setPen(QPen(tokens::white08(), 1));
    painter.drawPath(pillPath);
    painter.setPen(tokens::white60());
    painter.drawText(pill, Qt::AlignCenter, hint);
}

void TrainingTab::paintRail(QPainter& painter) {
    const auto& list = targets();
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        const auto& target = list[static_cast<std::size_t>(i)];
        const QRectF row = railRowRect(i);
        if (row.bottom() > height() - kMargin) break;
        QPainterPath path;
        path.addRoundedRect(row, 10, 10);
        painter.fillPath(path, i == selected_ ? tokens::withOpacity(tokens::teal(), 0.16) : tokens::white03());
        if (i == selected_) {
            painter.setPen(QPen(tokens::withOpacity(tokens::teal(), 0.6), 1));
            painter.drawPath(path);
        }
        painter.setFont(tokens::mono12Medium());
        painter.setPen(tokens::white40());
        painter.drawText(row.adjusted(12, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("%1").arg(target.rank));
        painter.setFont(tokens::mono16Semibold());
        painter.setPen(tokens::white95());
        const QString glyph = painter.fontMetrics().elidedText(QString::fromStdString(target.glyph), Qt::ElideRight,
                                                               int(row.width() - 120));
        painter.drawText(row.adjusted(40, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, glyph);
        painter.setFont(tokens::mono10Medium());
        painter.setPen(tokens::white40());
        painter.drawText(row.adjusted(0, 0, -12, 0), Qt::AlignRight | Qt::AlignVCenter,
                         (i < 5 ? QStringLiteral("⌃%1  ").arg(i + 1) : QString()) +
                             QStringLiteral("%1%").arg(target.rate, 0, 'f', 1));
    }
}

void TrainingTab::paintTarget(QPainter& painter, const QRectF& card, const TrainingFocusTarget& target) {
    paintCardFrame(painter, card, tokens::teal(), false);
    const qreal left = card.left() + kPadding, width = card.width() - 2 * kPadding;
    const qreal chip = paintChip(painter, QPointF(left, card.top() + kPadding), kindTitle(target.kind), tokens::tealLight());
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(QRectF(left + chip + 12, card.top() + kPadding, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Focus #%1 · %2 min").arg(target.rank).arg(target.duration).toUpper());
    painter.setFont(tokens::mono46Heavy());
    painter.setPen(tokens::white95());
    painter.drawText(QRectF(left, card.top() + kPadding + 32, width, 60), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(QString::fromStdString(target.glyph), Qt::ElideRight, int(width)));
    qreal y = paintWrapped(painter, left, card.top() + kPadding + 100, width,
                           QString::fromStdString(target.diagnosisPlainLanguage), tokens::system14Medium(),
                           tokens::white60());
    y += 18;
    const QRectF misses(left, y, 200, 96);
    paintMiniCard(painter, misses, QStringLiteral("Last 14 days"));
    painter.setFont(tokens::mono24Bold());
    painter.setPen(tokens::orange());
    painter.drawText(misses.adjusted(14, 30, -14, 0), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("%1%").arg(target.rate, 0, 'f', 1));
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(misses.adjusted(14, 66, -14, 0), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("%1 of %2 missed").arg(grouped(target.errorCount), grouped(target.count)));
    const QRectF gain(left + 212, y, std::max<qreal>(120, width - 212), 96);
    paintMiniCard(painter, gain, QStringLiteral("Projected gain"));
    painter.setFont(tokens::mono24Bold());
    painter.setPen(tokens::tealLight());
    painter.drawText(gain.adjusted(14, 30, -14, 0), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("+%1 WPM").arg(target.gain, 0, 'f', 1));
    y += 112;

    const auto& snapshot = dependencies_.store->snapshot();
    std::vector<TrainingFocusMistypePair> pairs;
    if (snapshot) {
        const auto found = snapshot->mistypePairsByTargetId.find(target.id);
        if (found != snapshot->mistypePairsByTargetId.end()) pairs = uniqueMistypePairs(found->second);
    }
    const QRectF button = drillButtonRect();
    if (!pairs.empty()) {
        painter.setFont(tokens::mono10Medium());
        painter.setPen(tokens::white40());
        painter.drawText(QRectF(left, y, width, 16), Qt::AlignLeft, QStringLiteral("Recent mistypes").toUpper());
        y += 22;
        constexpr qreal kRowHeight = 30;
        constexpr qreal kRowSpacing = 7;
        const int limit = fittingRowCount(button.top() - 12 - y, kRowHeight, kRowSpacing);
        const auto rows = splitVisibleRows(limit, pairs);
        painter.setFont(tokens::mono12Medium());
        for (const auto& pair : rows.shown) {
            const QRectF row(left, y, width, kRowHeight);
            painter.setPen(tokens::coral());
            painter.drawText(row.adjusted(0, 0, -width / 2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             QString::fromStdString(pair.mistyped));
            painter.setPen(tokens::white60());
            painter.drawText(row.adjusted(width / 2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("→ ") + QString::fromStdString(pair.corrected));
            y += kRowHeight + kRowSpacing;
        }
        if (rows.hidden > 0 && limit >= 1) {  // the row kept free for it
            painter.setPen(tokens::white40());
            painter.drawText(QRectF(left, y, width, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("+%1 more").arg(rows.hidden));
        }
    }

    QPainterPath path;
    path.addRoundedRect(button, 10, 10);
    painter.fillPath(path, tokens::teal());
    painter.setFont(tokens::system14Semibold());
    painter.setPen(tokens::white());
    painter.drawText(button, Qt::AlignCenter, QStringLiteral("▶  Start drill   ⌃T"));
}

void TrainingTab::paintCleared(QPainter& painter, const QRectF& card, const TrainingSnapshot& snapshot) {
    const bool hasGraduations = !snapshot.graduated.empty();
    const auto chips = trainingGraduatedChips(snapshot.graduated, kGraduatedChipLimit);
    paintCardFrame(painter, card, tokens::teal(), false);
    const qreal left = card.left() + kPadding, width = card.width() - 2 * kPadding;
    const qreal chip = paintChip(painter, QPointF(left, card.top() + kPadding),
                                 hasGraduations ? QStringLiteral("Mastery held") : QStringLiteral("Queue clear"),
                                 tokens::tealLight());
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(QRectF(left + chip + 12, card.top() + kPadding, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     (hasGraduations ? QStringLiteral("%1 graduations in 14 days").arg(snapshot.graduated.size())
                                     : QStringLiteral("No graduations yet"))
                         .toUpper());
    qreal y = paintWrapped(painter, left, card.top() + kPadding + 36, width,
                           QStringLiteral("No high-impact drills queued right now."), tokens::system18Regular(),
                           tokens::white95());
    y = paintWrapped(painter, left, y + 8, width,
                     hasGraduations
                         ? QStringLiteral("We will surface a new target when a pattern is worth focused practice. Until "
                                          "then, keep what you have already fixed from drifting back.")
                         : QStringLiteral("Training will surface a target when a pattern has enough data and enough "
                                          "projected impact for focused practice."),
                     tokens::system14Medium(), tokens::white60());
    y += 20;
    const qreal miniHeight = std::max<qreal>(110, card.bottom() - kPadding - y);
    const QRectF held(left, y, 180, miniHeight);
    paintMiniCard(painter, held, QStringLiteral("Graduated, holding"));
    painter.setFont(tokens::mono32Medium());
    painter.setPen(tokens::white95());
    painter.drawText(held.adjusted(14, 30, -14, 0), Qt::AlignLeft | Qt::AlignTop, grouped(qlonglong(snapshot.graduated.size())));
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(held.adjusted(14, 74, -14, 0), Qt::AlignLeft | Qt::AlignTop,
                     hasGraduations ? QStringLiteral("patterns mastered") : QStringLiteral("patterns tracked"));

    const QRectF due(left + 192, y, width - 192, miniHeight);
    paintMiniCard(painter, due, QStringLiteral("Due for refresh"));
    painter.setFont(tokens::mono12Medium());
    qreal x = due.left() + 14, rowTop = due.top() + 34;
    const auto placeChip = [&](const QString& text, const QColor& color, const QColor& fill) {
        const qreal w = painter.fontMetrics().horizontalAdvance(text) + 12;
        if (x + w > due.right() - 14 && x > due.left() + 14) {
            x = due.left() + 14;
            rowTop += 26;
        }
        const QRectF rect(x, rowTop, w, 20);
        QPainterPath path;
        path.addRoundedRect(rect, 4, 4);
        painter.fillPath(path, fill);
        painter.setPen(QPen(tokens::white08(), 1));
        painter.drawPath(path);
        painter.setPen(color);
        painter.drawText(rect, Qt::AlignCenter, text);
        x += w + 6;
    };
    for (const auto& pattern : chips.shownDue) {
        placeChip(QString::fromStdString(pattern.glyph), tokens::tealLight(), tokens::withOpacity(tokens::teal(), 0.16));
    }
    for (const auto& pattern : chips.shownHolding) {
        placeChip(QString::fromStdString(pattern.glyph), tokens::white40(), tokens::white02());
    }
    if (chips.hidden > 0) placeChip(QStringLiteral("+%1").arg(chips.hidden), tokens::white40(), tokens::white02());
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white25());
    painter.drawText(QRectF(due.left() + 14, rowTop + 30, due.width() - 28, 16), Qt::AlignLeft,
                     QStringLiteral("%1 due · %2 holding").arg(chips.dueCount).arg(chips.holdingCount));
}

}  // namespace tarnwick
