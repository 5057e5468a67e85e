#include "ui/training/TrainingTab.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QShortcut>
#include <QHideEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "curriculum/GraduationToastText.hpp"
#include "shared/Formatters.hpp"
#include "shared/MonotonicClock.hpp"
#include "training/TrainingPrewarm.hpp"
#include "ui/drill/TrainingMistypeViews.hpp"
#include "ui/keyboard/BigramVizCard.hpp"
#include "ui/shared/Buttons.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/FloatingPanels.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/ShortcutHints.hpp"
#include "ui/shared/Symbols.hpp"
#include "ui/training/TrainingFocusDrillHelp.hpp"
#include "view_components/AppToastCenter.hpp"

namespace tarnwick {

namespace {

constexpr qreal kMargin = 24;
constexpr qreal kRailStackSpacing = 6;
constexpr qreal kFooterHeight = 34;  // the cleared card's buttons  // what the rail stacks, whatever the budget counts

QString missRate(double rate) { return QString::asprintf("%.1f", rate) + QStringLiteral("% miss"); }

// Wrapped text in at most `maxLines` lines from `top`, the last one elided; returns the bottom.
qreal paintLines(QPainter& painter, qreal left, qreal top, qreal width, const QString& text, const QFont& font,
                 const QColor& color, int maxLines, qreal lineSpacing = 0) {
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetricsF metrics(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    std::vector<std::pair<int, int>> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    qreal y = top;
    const int shown = std::min<int>(static_cast<int>(lines.size()), std::max(1, maxLines));
    for (int i = 0; i < shown; ++i) {
        QString part = i + 1 == shown ? text.mid(lines[static_cast<std::size_t>(i)].first)
                                      : text.mid(lines[static_cast<std::size_t>(i)].first,
                                                 lines[static_cast<std::size_t>(i)].second);
        part = metrics.elidedText(part.trimmed(), Qt::ElideRight, width);
        painter.drawText(QRectF(left, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, part);
        y += metrics.height() + lineSpacing;
    }
    return y - (shown > 0 ? lineSpacing : 0);
}

// How many lines `text` wraps to in `width`.
int lineCount(const QString& text, const QFont& font, qreal width) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return std::max(1, lines);
}

// A font stepped down until `text` fits `width`, to at most `minimumScale` of its size.
QFont shrunkToFit(QFont font, const QString& text, qreal width, qreal minimumScale) {
    const qreal size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    for (qreal scale = 1.0; scale >= minimumScale - 1e-9; scale -= 0.02) {
        font.setPixelSize(std::max(1, int(size * scale)));
        if (QFontMetricsF(font).horizontalAdvance(text) <= width) break;
    }
    return font;
}

// Counts read the same whatever the user's locale.
QString grouped(std::int64_t value) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(qlonglong(value)); }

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
    lastShowDrillNudge_ = dependencies_.store->showDrillNudge();
    storeConnection_ = dependencies_.store->changed.connect([this] { storeChanged(); });
    storeChanged();

    auto* startShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    startShortcut->setContext(Qt::WindowShortcut);
    connect(startShortcut, &QShortcut::activated, this, [this] { startAll(); });
    for (int n = 1; n <= 5; ++n) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | (Qt::Key_0 + n)), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, n] { startDiagnosis(n - 1); });
    }
}

TrainingTab::~TrainingTab() { qApp->removeEventFilter(this); }

const std::vector<TrainingFocusTarget>& TrainingTab::targets() const {
    static const std::vector<TrainingFocusTarget> none;
    const auto& snapshot = dependencies_.store->snapshot();
    return snapshot ? snapshot->targets : none;
}

const std::vector<WatchlistPattern>& TrainingTab::watchlist() const {
    static const std::vector<WatchlistPattern> none;
    const auto& snapshot = dependencies_.store->snapshot();
    return snapshot ? snapshot->watchlist : none;
}

const WatchlistPattern* TrainingTab::selectedPattern() const {
    if (!selectedId_) return nullptr;
    for (const auto& pattern : watchlist()) {
        if (pattern.id == *selectedId_) return &pattern;
    }
    return nullptr;
}

const TrainingFocusTarget* TrainingTab::selectedTarget() const {
    const auto& list = targets();
    if (list.empty()) return nullptr;
    if (selectedId_) {
        for (const auto& target : list) {
            if (target.id == *selectedId_) return &target;
        }
    }
    return &list.front();
}

TrainingTab::State TrainingTab::state() const {
    const auto& snapshot = dependencies_.store->snapshot();
    if (!snapshot) return State::loading;
    if (snapshot->isColdStart()) return State::baseline;
    if (selectedPattern()) return State::watchlist;
    return snapshot->targets.empty() ? State::cleared : State::targets;
}

void TrainingTab::repairSelection(const std::vector<std::string>& newIds) {
    if (selectedId_ && std::find(newIds.begin(), newIds.end(), *selectedId_) != newIds.end()) return;
    if (selectedPattern()) return;
    selectedId_ = newIds.empty() ? std::nullopt : std::optional(newIds.front());
}

void TrainingTab::storeChanged() {
    if (dependencies_.store->showDrillNudge() != lastShowDrillNudge_) {
        lastShowDrillNudge_ = dependencies_.store->showDrillNudge();
        if (isVisible()) showPracticeMilestoneToastIfNeeded();
    }
    std::vector<std::string> ids;
    for (const auto& target : targets()) ids.push_back(target.id);
    // Only a change of the targets moves the selection; the watchlist alone does not.
    if (ids != targetIds_) {
        repairSelection(ids);
        targetIds_ = std::move(ids);
    }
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
                          .arg(targets().size())
                          .arg(QString::fromStdString(targets().front().glyph));
            break;
        case State::watchlist:
            summary = QStringLiteral("Watchlist pattern %1").arg(QString::fromStdString(selectedPattern()->glyph));
            break;
        case State::cleared:
            summary = dependencies_.store->snapshot()->graduated.empty() ? QStringLiteral("Queue clear")
                                                                         : QStringLiteral("Mastery held");
            break;
    }
    if (!watchlist().empty()) summary += QStringLiteral(", %1 on the watchlist").arg(watchlist().size());
    setAccessibleName(QStringLiteral("Training: ") + summary);
    syncChildren();
    update();
}

void TrainingTab::select(std::optional<std::string> id) {
    // A click on the active row selects it again; nothing toggles off.
    selectedId_ = std::move(id);
    storeChanged();
}

std::vector<DrillDiagnosis> TrainingTab::launchableDiagnoses() const {
    const auto& snapshot = dependencies_.store->snapshot();
    return snapshot ? training_drills::launchableDiagnoses(snapshot->diagnoses) : std::vector<DrillDiagnosis>{};
}

bool TrainingTab::startDiagnosis(int index) {
    const auto launchable = launchableDiagnoses();
    if (index < 0 || index >= static_cast<int>(launchable.size())) return false;
    startDrill(launchable[static_cast<std::size_t>(index)]);
    return true;
}

bool TrainingTab::startAll() {
    const auto launchable = launchableDiagnoses();
    const auto& list = targets();
    if (!list.empty()) {
        startPlan(training_drills::makePlan(list, list.front().id, launchable));
        return true;
    }
    if (launchable.empty()) return false;
    startDrill(launchable.front());
    return true;
}

void TrainingTab::startDrill(const DrillDiagnosis& diagnosis) {
    if (dependencies_.cancelPrewarm) dependencies_.cancelPrewarm();
    std::optional<std::string> text = dependencies_.cachedText ? dependencies_.cachedText(diagnosis) : std::nullopt;
    if (dependencies_.onStartDrill) dependencies_.onStartDrill(diagnosis, std::move(text));
}

void TrainingTab::startPlan(const std::vector<DrillDiagnosis>& plan) {
    if (plan.empty()) return;
    if (dependencies_.cancelPrewarm) dependencies_.cancelPrewarm();
    if (dependencies_.onStartPlanDrill) dependencies_.onStartPlanDrill(plan);
}

std::string TrainingTab::layoutID() const {
    if (dependencies_.currentLayoutID) {
        if (auto id = dependencies_.currentLayoutID(); !id.empty()) return id;
    }
    const auto& snapshot = dependencies_.store->snapshot();
    return snapshot ? snapshot->layoutID : std::string();
}

bool TrainingTab::startSelected() {
    const auto request = returnShortcutTarget();
    return request && handleDrill(request->id, request->source);
}

std::optional<TrainingTab::DrillRequest> TrainingTab::returnShortcutTarget() const {
    switch (state()) {
        case State::watchlist: return DrillRequest{selectedPattern()->id, TrainingFocusDrillSource::watchlist};
        case State::targets: return DrillRequest{selectedTarget()->id, TrainingFocusDrillSource::rank};
        default: return std::nullopt;
    }
}

bool TrainingTab::handleDrill(const std::string& id, TrainingFocusDrillSource source) {
    const auto& snapshot = dependencies_.store->snapshot();
    if (!snapshot) return false;
    switch (source) {
        case TrainingFocusDrillSource::rank: {
            const auto it = std::find_if(snapshot->targets.begin(), snapshot->targets.end(),
                                         [&](const TrainingFocusTarget& target) { return target.id == id; });
            if (it == snapshot->targets.end()) return false;
            startPlan(training_drills::makePlan(snapshot->targets, id, launchableDiagnoses()));
            return true;
        }
        case TrainingFocusDrillSource::watchlist: {
            const auto it = std::find_if(snapshot->watchlist.begin(), snapshot->watchlist.end(),
                                         [&](const WatchlistPattern& pattern) { return pattern.id == id; });
            if (it == snapshot->watchlist.end()) return false;
            startDrill(training_drills::makeDiagnosis(*it));
            return true;
        }
        case TrainingFocusDrillSource::refresh:
            // No drill here: the store takes a fresh look at the pattern.
            dependencies_.store->requestRefresh({TrainingStore::RefreshReasonKind::targetGraduated, id});
            return true;
    }
    return false;
}

bool TrainingTab::clickRailRow(const std::string& id) {
    for (const auto& row : railRows()) {
        const bool clickable = row.kind == RailRow::Kind::target || row.kind == RailRow::Kind::watchlist ||
                               row.kind == RailRow::Kind::cleared;
        if (clickable && row.id == id) {
            select(row.kind == RailRow::Kind::cleared ? std::nullopt : std::optional(row.id));
            return true;
        }
    }
    return false;
}

void TrainingTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    setFocus(Qt::OtherFocusReason);
    qApp->installEventFilter(this);
    // The hint state is the window's, known once the tab is in it.
    ShortcutHintState& hints = shortcutHintState(this);
    hintsConnection_ = hints.commandHeldChanged.connect([this](bool) { placeReturnBadge(true); });
    placeReturnBadge(false);
    if (!dependencies_.store->start()) dependencies_.store->requestRefresh(TrainingStore::RefreshReasonKind::foreground);
    showPracticeMilestoneToastIfNeeded();
    if (dependencies_.fetchPendingCelebrations) {
        dependencies_.fetchPendingCelebrations([self = QPointer<TrainingTab>(this)](std::vector<DrillAttribution> rows) {
            // A tab that left the screen meanwhile celebrates on its next appearance.
            if (self && self->isVisible()) self->showGraduationToast(rows);
        });
    }
}

void TrainingTab::showPracticeMilestoneToastIfNeeded() {
    if (!dependencies_.store->showDrillNudge() || !dependencies_.toastCenter) return;
    AppToast toast;
    toast.id = kPracticeMilestoneToastID;
    toast.text = "Nice work! 15 min of focused practice today. Research shows short daily sessions build skill fastest.";
    toast.tone = TWStatusTone::success;
    toast.isDismissible = true;
    toast.autoDismissAfter = std::chrono::seconds(8);
    toast.priority = 30;
    // The store outlives the tab, which is rebuilt on every selection.
    toast.onDismiss = [weak = std::weak_ptr<TrainingStore>(dependencies_.store)] {
        if (auto store = weak.lock()) store->setShowDrillNudge(false);
    };
    dependencies_.toastCenter->show(std::move(toast));
}

void TrainingTab::showGraduationToast(const std::vector<DrillAttribution>& attributions) {
    if (attributions.empty() || !dependencies_.toastCenter) return;
    AppToast toast;
    toast.id = kGraduationToastID;
    // Plain text with monospaced ranges: the typed patterns are never read as markup.
    toast.text = makeGraduationToastText(graduationToastText(attributions), attributions);
    toast.tone = TWStatusTone::celebration;
    toast.isDismissible = true;
    toast.autoDismissAfter = std::chrono::seconds(8);
    toast.priority = 50;
    std::vector<std::int64_t> ids;
    for (const auto& attribution : attributions) {
        if (attribution.id) ids.push_back(*attribution.id);
    }
    toast.onDismiss = [mark = dependencies_.markCelebrated, ids = std::move(ids)] {
        if (mark) mark(ids);
    };
    dependencies_.toastCenter->show(std::move(toast));
}

// Return and keypad Enter, with Shift or without, while the window is active
// and wherever its focus is: they start what the card shows and are consumed;
// a second press within the debounce is consumed and starts nothing. With no
// drill on the card, held down, or with Ctrl, Alt or Meta they pass on.
bool TrainingTab::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !watched->isWidgetType() || !isVisible() ||
        !window()->isActiveWindow() || static_cast<QWidget*>(watched)->window() != window()) {
        return QWidget::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool chord = (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
    if (!enter || chord || key->isAutoRepeat() || !returnShortcutTarget()) return QWidget::eventFilter(watched, event);
    // The override is claimed so that no shortcut takes the key before its press comes here.
    key->accept();
    if (type == QEvent::KeyPress) {
        const double now = MonotonicClock::nowSeconds();
        if (lastReturnAt_ < 0 || now - lastReturnAt_ > kReturnDebounceSeconds) {
            lastReturnAt_ = now;
            startSelected();
        }
    }
    return true;
}

void TrainingTab::keyPressEvent(QKeyEvent* event) {
    const auto modifiers = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (modifiers == Qt::NoModifier && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)) {
        // Up and Down walk the rail's clickable rows.
        std::vector<std::string> ids;
        int current = -1;
        for (const auto& row : railRows()) {
            if (row.kind != RailRow::Kind::target && row.kind != RailRow::Kind::watchlist) continue;
            if (row.isActive) current = static_cast<int>(ids.size());
            ids.push_back(row.id);
        }
        const int next = current + (event->key() == Qt::Key_Down ? 1 : -1);
        if (current >= 0 && next >= 0 && next < static_cast<int>(ids.size())) select(ids[static_cast<std::size_t>(next)]);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TrainingTab::mousePressEvent(QMouseEvent* event) {
    const State current = state();
    if (event->button() != Qt::LeftButton || current == State::loading || current == State::baseline) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF at = event->position();
    if (current == State::targets && mistypeOverflowRect().contains(at)) {
        toggleMistypePanel();
        return;
    }
    if ((current == State::targets || current == State::watchlist) && drillButtonRect().contains(at)) {
        startSelected();
        return;
    }
    if (current == State::cleared && clearedWatchlistButtonRect().contains(at)) {
        if (!watchlist().empty()) select(watchlist().front().id);
        return;
    }
    if (current == State::cleared && clearedRefreshButtonRect().contains(at)) {
        const auto due = trainingGraduatedChips(dependencies_.store->snapshot()->graduated, 0).firstDue;
        if (due) handleDrill(due->id, TrainingFocusDrillSource::refresh);
        return;
    }
    for (const auto& row : railRows()) {
        if (!row.rect.contains(at)) continue;
        if (row.kind == RailRow::Kind::target || row.kind == RailRow::Kind::watchlist) select(row.id);
        if (row.kind == RailRow::Kind::cleared) select(std::nullopt);
        return;
    }
}

TrainingFocusLayoutMetrics TrainingTab::metrics() const {
    return TrainingFocusLayoutMetrics::make(width(), height() - kHeaderHeight);
}

QRectF TrainingTab::railRect() const {
    const auto m = metrics();
    return QRectF(m.outerHorizontalPadding, kHeaderHeight + m.outerTopPadding, m.railWidth, m.bodyHeight);
}

QRectF TrainingTab::cardRect() const {
    const auto m = metrics();
    return QRectF(m.outerHorizontalPadding + m.railWidth + m.splitSpacing, kHeaderHeight + m.outerTopPadding,
                  m.cardWidth, m.bodyHeight);
}

QRectF TrainingTab::drillButtonRect() const {
    const auto m = metrics();
    const QRectF card = cardRect();
    const qreal inner = card.width() - 2 * m.cardHorizontalPadding;
    // The watchlist's button takes the card's width, as do stacked actions.
    const qreal width = state() == State::watchlist || m.usesStackedActions ? inner : std::min(inner, m.actionButtonWidth);
    return QRectF(card.right() - m.cardHorizontalPadding - width, card.bottom() - m.cardBottomPadding - 40, width, 40);
}

QRectF TrainingTab::clearedRefreshButtonRect() const {
    const auto m = metrics();
    const QRectF card = cardRect();
    return QRectF(card.right() - m.cardHorizontalPadding - m.secondaryActionButtonWidth, card.bottom() - m.cardBottomPadding - kFooterHeight,
                  m.secondaryActionButtonWidth, kFooterHeight);
}

QRectF TrainingTab::clearedWatchlistButtonRect() const {
    const QFontMetricsF font(tokens::system12Semibold());
    const qreal width = font.horizontalAdvance(QStringLiteral("Drill watchlist")) + 24;
    const auto& snapshot = dependencies_.store->snapshot();
    const bool due = snapshot && trainingGraduatedChips(snapshot->graduated, 0).firstDue.has_value();
    const QRectF refresh = clearedRefreshButtonRect();
    const qreal right = due ? refresh.left() - 10 : refresh.right();
    return QRectF(right - width, refresh.top(), width, kFooterHeight);
}

std::vector<TrainingTab::RailRow> TrainingTab::railRows() const {
    const auto m = metrics();
    const QRectF rail = railRect();
    std::vector<RailRow> rows;
    qreal y = rail.top();
    const auto add = [&](RailRow row, qreal height) {
        row.rect = QRectF(rail.left(), y, rail.width(), height);
        y += height + kRailStackSpacing;
        rows.push_back(std::move(row));
    };
    const auto section = [&](const char* title, bool first) {
        RailRow row;
        row.kind = RailRow::Kind::section;
        row.glyph = QString::fromUtf8(title).toUpper();
        row.isFirst = first;
        add(std::move(row), m.railSectionHeight);
    };
    const State current = state();
    if (current == State::loading || current == State::baseline) {
        // The same two sections, filled with placeholders.
        const auto budget = railRowBudget(5, 3, false, m);
        section("Focus targets", true);
        for (int i = 1; i <= std::max(1, budget.targetRows); ++i) {
            RailRow row;
            row.kind = RailRow::Kind::skeleton;
            row.leading = QString::number(i);
            add(std::move(row), m.railRowHeight);
        }
        section("Watchlist", false);
        for (int i = 1; i <= std::max(1, budget.watchlistRows); ++i) {
            RailRow row;
            row.kind = RailRow::Kind::skeleton;
            row.leading = QStringLiteral("·");
            row.isMuted = true;
            add(std::move(row), m.railRowHeight);
        }
        return rows;
    }
    const bool showsClearedRow = current == State::cleared;
    const auto& list = targets();
    const auto& patterns = watchlist();
    const auto budget =
        railRowBudget(static_cast<int>(list.size()), static_cast<int>(patterns.size()), showsClearedRow, m);
    // With no selection the first target is marked, without being stored.
    const std::optional<std::string> activeId =
        selectedId_ ? selectedId_ : (list.empty() ? std::nullopt : std::optional(list.front().id));
    section("Focus targets", true);
    if (showsClearedRow) {
        RailRow row;
        row.kind = RailRow::Kind::cleared;
        row.glyph = QStringLiteral("Nothing to fix");
        add(std::move(row), m.railRowHeight);
    } else {
        for (int i = 0; i < budget.targetRows; ++i) {
            const auto& target = list[static_cast<std::size_t>(i)];
            RailRow row;
            row.kind = RailRow::Kind::target;
            row.id = target.id;
            row.leading = QString::number(target.rank);
            row.glyph = QString::fromStdString(target.glyph);
            row.trailing = missRate(target.rate);
            row.isActive = activeId == target.id;
            add(std::move(row), m.railRowHeight);
        }
    }
    section("Watchlist", false);
    for (int i = 0; i < budget.watchlistRows; ++i) {
        const auto& pattern = patterns[static_cast<std::size_t>(i)];
        RailRow row;
        row.kind = RailRow::Kind::watchlist;
        row.id = pattern.id;
        row.leading = QStringLiteral("·");
        row.glyph = QString::fromStdString(pattern.glyph);
        row.trailing = missRate(pattern.rate);
        row.isActive = activeId == pattern.id;
        add(std::move(row), m.railRowHeight);
    }
    if (budget.hiddenWatchlist > 0) {
        RailRow row;
        row.kind = RailRow::Kind::overflow;
        row.leading = QStringLiteral("+");
        row.glyph = QStringLiteral("%1 more to watch").arg(budget.hiddenWatchlist);
        add(std::move(row), m.railRowHeight);
    }
    return rows;
}

void TrainingTab::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), tokens::backgroundBase());
    painter.setFont(tokens::system22Bold());
    painter.setPen(tokens::white95());
    painter.drawText(QRectF(kMargin, 8, width() - 2 * kMargin, kHeaderHeight - 8), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Training"));

    const auto& snapshot = dependencies_.store->snapshot();
    const QRectF card = cardRect();
    painter.save();
    painter.setClipRect(QRectF(0, kHeaderHeight, width(), height() - kHeaderHeight));
    paintRail(painter);
    switch (state()) {
        case State::loading: paintLoading(painter, card); break;
        case State::baseline: paintBaseline(painter, card, snapshot->daysCollected.value_or(0)); break;
        case State::targets: paintTarget(painter, card, *selectedTarget()); break;
        case State::watchlist: paintWatchlist(painter, card, *selectedPattern()); break;
        case State::cleared: paintCleared(painter, card, *snapshot); break;
    }
    painter.restore();
}

void TrainingTab::paintRail(QPainter& painter) {
    const auto m = metrics();
    const QColor targetAccent = tokens::teal(), watchAccent = tokens::yellow();
    for (const auto& row : railRows()) {
        const QRectF& r = row.rect;
        const QRectF inner = r.adjusted(m.railHorizontalPadding, 0, -m.railHorizontalPadding, 0);
        const QRectF leadingRect(inner.left(), r.top(), m.railLeadingWidth, r.height());
        const QPainterPath shape = continuousRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8);
        switch (row.kind) {
            case RailRow::Kind::section: {
                painter.setFont(tokens::system9Medium());
                painter.setPen(tokens::white25());
                painter.drawText(r, Qt::AlignLeft | Qt::AlignBottom, row.glyph);
                if (!row.isFirst) {
                    QPen dashed(tokens::white06(), 1);
                    dashed.setDashPattern({4, 4});
                    painter.setPen(dashed);
                    painter.drawLine(QPointF(r.left(), r.top() + 0.5), QPointF(r.right(), r.top() + 0.5));
                }
                break;
            }
            case RailRow::Kind::target:
            case RailRow::Kind::watchlist: {
                const QColor accent = row.kind == RailRow::Kind::target ? targetAccent : watchAccent;
                painter.fillPath(shape, row.isActive ? tokens::withOpacity(accent, 0.12) : tokens::white02());
                painter.setPen(QPen(row.isActive ? tokens::withOpacity(accent, 0.35) : tokens::white08(), 1));
                painter.drawPath(shape);
                const QColor side = row.isActive ? accent : tokens::white40();
                painter.setFont(tokens::mono10Medium());
                painter.setPen(side);
                painter.drawText(leadingRect, Qt::AlignCenter, row.leading);
                const QFont trailingFont =
                    shrunkToFit(tokens::mono10Medium(), row.trailing, std::max<qreal>(40, inner.width() * 0.4), 0.8);
                const qreal trailingWidth = QFontMetricsF(trailingFont).horizontalAdvance(row.trailing);
                painter.setFont(trailingFont);
                painter.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, row.trailing);
                const qreal glyphLeft = leadingRect.right() + 10;
                const qreal glyphWidth = std::max<qreal>(0, inner.right() - trailingWidth - 6 - glyphLeft);
                painter.setFont(tokens::mono12Medium());
                painter.setPen(tokens::white95());
                painter.drawText(QRectF(glyphLeft, r.top(), glyphWidth, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                                 painter.fontMetrics().elidedText(row.glyph, Qt::ElideMiddle, int(glyphWidth)));
                break;
            }
            case RailRow::Kind::cleared: {
                painter.fillPath(shape, tokens::withOpacity(targetAccent, 0.06));
                painter.setPen(QPen(tokens::withOpacity(targetAccent, 0.2), 1));
                painter.drawPath(shape);
                const QFont check = tokens::system11Semibold();
                const qreal side = symbolSide(check);
                paintSymbol(painter, QRectF(inner.left(), r.center().y() - side / 2, side, side), "checkmark",
                            tokens::tealLight());
                painter.setFont(tokens::mono10Medium());
                painter.setPen(tokens::tealLight());
                painter.drawText(QRectF(inner.left() + side + 8, r.top(), inner.width() - side - 8, r.height()),
                                 Qt::AlignLeft | Qt::AlignVCenter, row.glyph);
                break;
            }
            case RailRow::Kind::overflow: {
                painter.save();
                painter.setOpacity(0.72);
                painter.fillPath(shape, tokens::white02());
                painter.restore();
                QPen dashed(tokens::white08(), 1);
                dashed.setDashPattern({4, 4});
                painter.setPen(dashed);
                painter.drawPath(shape);
                painter.setFont(tokens::mono10Medium());
                painter.setPen(tokens::white25());
                painter.drawText(leadingRect, Qt::AlignCenter, row.leading);
                painter.setFont(tokens::mono12Medium());
                painter.setPen(tokens::white40());
                painter.drawText(QRectF(leadingRect.right() + 10, r.top(), inner.right() - leadingRect.right() - 10,
                                        r.height()),
                                 Qt::AlignLeft | Qt::AlignVCenter, row.glyph);
                break;
            }
            case RailRow::Kind::skeleton: {
                painter.fillPath(shape, tokens::white02());
                painter.setPen(QPen(tokens::white06(), 1));
                painter.drawPath(shape);
                painter.setFont(tokens::mono10Medium());
                painter.setPen(row.isMuted ? tokens::white25() : tokens::white40());
                painter.drawText(leadingRect, Qt::AlignCenter, row.leading);
                const qreal barLeft = leadingRect.right() + 10;
                const QRectF bar(barLeft, r.center().y() - 5, std::max<qreal>(0, (inner.right() - barLeft) * 0.55), 10);
                painter.fillPath(capsulePath(bar), row.isMuted ? tokens::white04() : tokens::white06());
                painter.setPen(tokens::white25());
                painter.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("·"));
                break;
            }
        }
    }
}

void TrainingTab::paintLoading(QPainter& painter, const QRectF& card) {
    const auto m = metrics();
    paintCardFrame(painter, card, tokens::teal(), true);
    const qreal left = card.left() + m.cardHorizontalPadding, width = card.width() - 2 * m.cardHorizontalPadding;
    const qreal chip = paintChip(painter, QPointF(left, card.top() + m.cardTopPadding), QStringLiteral("Loading"), tokens::blue());
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(QRectF(left + chip + 12, card.top() + m.cardTopPadding, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Preparing recommendations").toUpper());
    qreal y = paintWrapped(painter, left, card.top() + m.cardTopPadding + 36, width,
                           QStringLiteral("Training is reading your latest typing patterns."), tokens::system18Regular(),
                           tokens::white95());
    y = paintWrapped(painter, left, y + 8, width,
                     QStringLiteral("Focus targets will appear here as soon as the current snapshot is ready."),
                     tokens::system14Medium(), tokens::white60());
    for (int i = 0; i < 2; ++i) {
        const QRectF skeleton(left + i * 192, y + 20, 180, std::max<qreal>(60, card.bottom() - m.cardBottomPadding - y - 20));
        QPainterPath path;
        path.addRoundedRect(skeleton, 10, 10);
        painter.fillPath(path, tokens::white04());
    }
}

void TrainingTab::paintBaseline(QPainter& painter, const QRectF& card, int daysCollected) {
    const auto m = metrics();
    const auto progress = trainingBaselineProgress(daysCollected);
    paintCardFrame(painter, card, tokens::teal(), true);
    const qreal left = card.left() + m.cardHorizontalPadding, width = card.width() - 2 * m.cardHorizontalPadding;
    const qreal chip =
        paintChip(painter, QPointF(left, card.top() + m.cardTopPadding), QStringLiteral("Collecting baseline"), tokens::blue());
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(QRectF(left + chip + 12, card.top() + m.cardTopPadding, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Day %1 of 5").arg(daysCollected).toUpper());
    qreal y = paintWrapped(
        painter, left, card.top() + m.cardTopPadding + 36, width,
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
    const qreal miniHeight = std::max<qreal>(110, card.bottom() - m.cardBottomPadding - 48 - y);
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
    const QRectF pill(card.right() - m.cardHorizontalPadding - pillWidth, card.bottom() - m.cardBottomPadding - 32, pillWidth, 32);
    QPainterPath pillPath;
    pillPath.addRoundedRect(pill, 8, 8);
    painter.fillPath(pillPath, tokens::white02());
    painter.setPen(QPen(tokens::white08(), 1));
    painter.drawPath(pillPath);
    painter.setPen(tokens::white60());
    painter.drawText(pill, Qt::AlignCenter, hint);
}

namespace {

constexpr qreal kActionButtonHeight = 40;
constexpr qreal kMistypeRowHeight = 30;
constexpr qreal kMistypeRowSpacing = 7;
constexpr qreal kMiniInset = 14;
constexpr qreal kMiniTitleBlock = 12 + 9 + 10;  // top inset, title, gap to the content

QColor rgb(int r, int g, int b) { return QColor(r, g, b); }

QColor kindChipColor(TrainingFocusTarget::Kind kind) {
    switch (kind) {
        case TrainingFocusTarget::Kind::key: return rgb(79, 209, 197);
        case TrainingFocusTarget::Kind::move: return rgb(66, 153, 225);
        case TrainingFocusTarget::Kind::word: return rgb(237, 137, 54);
    }
    return rgb(79, 209, 197);
}

QColor kindAccent(TrainingFocusTarget::Kind kind) {
    return kind == TrainingFocusTarget::Kind::move ? rgb(66, 153, 225) : rgb(56, 178, 172);
}

QString kindChipTitle(TrainingFocusTarget::Kind kind) {
    switch (kind) {
        case TrainingFocusTarget::Kind::key: return QStringLiteral("Key");
        case TrainingFocusTarget::Kind::move: return QStringLiteral("Key move");
        case TrainingFocusTarget::Kind::word: return QStringLiteral("Word");
    }
    return {};
}

// The focus card: a tinted fill, a glow of the accent from the top-right corner and a thin outline.
void paintFocusCard(QPainter& painter, const QRectF& rect, const QColor& accent, bool dashed) {
    const QPainterPath shape = continuousRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 14);
    painter.fillPath(shape, QColor(30, 40, 45, int(0.45 * 255)));
    QRadialGradient glow(rect.topRight(), 380);
    glow.setColorAt(0, tokens::withOpacity(accent, 0.08));
    glow.setColorAt(1, Qt::transparent);
    painter.fillPath(shape, glow);
    QPen pen(tokens::withOpacity(accent, 0.18), 1);
    if (dashed) pen.setDashPattern({5, 4});
    painter.setPen(pen);
    painter.drawPath(shape);
}

QFont semibold(QFont font) {
    font.setWeight(QFont::DemiBold);
    return font;
}

QString headlineFigureRate(double rate) { return QString::asprintf("%.1f", rate) + QStringLiteral("%"); }

}  // namespace

TrainingTab::TargetCardGeometry TrainingTab::targetCardGeometry(const TrainingFocusTarget& target) const {
    const auto m = metrics();
    const QRectF card = cardRect();
    const qreal left = card.left() + m.cardHorizontalPadding, width = card.width() - 2 * m.cardHorizontalPadding;
    TargetCardGeometry g;
    qreal y = card.top() + m.cardTopPadding;
    g.header = QRectF(left, y, width, 20);
    y += 20 + m.cardSpacing;

    // The glyph beside its figure when both fit, else above it.
    const QString glyph = QString::fromStdString(target.glyph);
    const QFont glyphFont = shrunkToFit(tokens::mono38Light(), glyph, width, 0.62);
    const QFontMetricsF glyphMetrics(glyphFont);
    const QString figure = QString::fromStdString(trainingEvidenceSummary(target));
    const qreal figureWidth = QFontMetricsF(tokens::system18Regular()).horizontalAdvance(figure) * 0.8;
    g.stackedHeadline = glyphMetrics.horizontalAdvance(glyph) + 16 + figureWidth > width;
    const qreal figureHeight = QFontMetricsF(tokens::system18Regular()).height();
    const qreal headlineHeight =
        g.stackedHeadline ? glyphMetrics.height() + 8 + figureHeight * std::max(1, m.headlineLineLimit)
                          : glyphMetrics.height();
    g.headline = QRectF(left, y, width, headlineHeight);
    y += headlineHeight + m.cardSpacing;

    const qreal buttonWidth = m.usesStackedActions ? width : std::min(width, m.actionButtonWidth);
    g.button = QRectF(left + width - buttonWidth, card.bottom() - m.cardBottomPadding - kActionButtonHeight, buttonWidth,
                      kActionButtonHeight);
    const qreal bottom = g.button.top() - 2 - m.cardSpacing;
    const qreal rowHeight = std::max<qreal>(0, bottom - y);
    const qreal impactWidth = std::min(width, m.miniCardFrequencyWidth);
    g.impact = QRectF(left, y, impactWidth, rowHeight);
    g.help = QRectF(left + impactWidth + 12, y, std::max<qreal>(0, width - impactWidth - 12), rowHeight);
    return g;
}

void TrainingTab::paintTarget(QPainter& painter, const QRectF& card, const TrainingFocusTarget& target) {
    const auto m = metrics();
    const auto g = targetCardGeometry(target);
    const QColor accent = kindAccent(target.kind);
    paintFocusCard(painter, card, accent, false);

    // Header: the kind chip and the rank.
    const qreal chip = paintChip(painter, g.header.topLeft(), kindChipTitle(target.kind), kindChipColor(target.kind));
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(QRectF(g.header.left() + chip + 12, g.header.top(), std::max<qreal>(0, g.header.width() - chip - 12), 20),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Rank %1 of %2").arg(target.rank).arg(targets().size()).toUpper());

    // Headline: the glyph and how often it goes wrong.
    const QString glyph = QString::fromStdString(target.glyph);
    const QFont glyphFont = shrunkToFit(tokens::mono38Light(), glyph, g.headline.width(), 0.62);
    const QFontMetricsF glyphMetrics(glyphFont);
    painter.setFont(glyphFont);
    painter.setPen(rgb(111, 255, 233));
    const qreal glyphWidth = std::min(glyphMetrics.horizontalAdvance(glyph), g.headline.width());
    painter.drawText(QRectF(g.headline.left(), g.headline.top(), g.headline.width(), glyphMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, glyphMetrics.elidedText(glyph, Qt::ElideRight, g.headline.width()));
    const qreal figureLeft = g.stackedHeadline ? g.headline.left() : g.headline.left() + glyphWidth + 16;
    const qreal figureWidth = std::max<qreal>(1, g.headline.right() - figureLeft);
    const qreal baseline = g.stackedHeadline
                               ? g.headline.top() + glyphMetrics.height() + 8 + QFontMetricsF(tokens::system18Regular()).ascent()
                               : g.headline.top() + (glyphMetrics.height() + glyphMetrics.ascent() - glyphMetrics.descent()) / 2;
    if (target.count < 1) {
        const QString text = QString::fromStdString(trainingEvidenceSummary(target));
        painter.setFont(shrunkToFit(tokens::system18Regular(), text, figureWidth, 0.8));
        painter.setPen(tokens::white60());
        painter.drawText(QPointF(figureLeft, baseline),
                         QFontMetricsF(painter.font()).elidedText(text, Qt::ElideRight, figureWidth));
    } else {
        const QString verb = QString::fromStdString(trainingEvidenceVerb(target.kind)) + QStringLiteral(" ");
        const QString rate = headlineFigureRate(target.rate);
        const QString rest = QStringLiteral(" of the time");
        const QFont font = shrunkToFit(tokens::system18Regular(), verb + rate + rest, figureWidth, 0.8);
        const QFontMetricsF fm(font);
        painter.setFont(font);
        qreal x = figureLeft;
        painter.setPen(tokens::white95());
        painter.drawText(QPointF(x, baseline), verb);
        x += fm.horizontalAdvance(verb);
        painter.setPen(tokens::orange());
        painter.drawText(QPointF(x, baseline), rate);
        x += fm.horizontalAdvance(rate);
        painter.setPen(tokens::white95());
        painter.drawText(QPointF(x, baseline), fm.elidedText(rest, Qt::ElideRight, std::max<qreal>(0, figureLeft + figureWidth - x)));
    }

    // Impact column: the 14-day misses and the recent mistypes.
    paintMiniCard(painter, g.impact, QStringLiteral("Real-world impact"));
    const QRectF content = g.impact.adjusted(kMiniInset, kMiniTitleBlock, -kMiniInset, -12);
    if (target.count < 1) {
        qreal y = paintLines(painter, content.left(), content.top(), content.width(),
                             QStringLiteral("Recent evidence is still loading."), tokens::system12p5Regular(),
                             tokens::white60(), 3);
        paintLines(painter, content.left(), y + 8, content.width(),
                   QStringLiteral("Tarnwick will add the 14-day impact once this target has been observed."),
                   tokens::mono10Medium(), tokens::white40(), 8);
    } else {
        qreal y = content.top();
        const QString misses = grouped(target.errorCount);
        const QString word = target.errorCount == 1 ? QStringLiteral("miss") : QStringLiteral("misses");
        const QFont wordFont = semibold(tokens::system12p5Regular());
        const qreal wordWidth = QFontMetricsF(wordFont).horizontalAdvance(word);
        const QFont countFont = shrunkToFit(tokens::mono32Medium(), misses, content.width(), 0.62);
        const QFontMetricsF countMetrics(countFont);
        painter.setFont(countFont);
        painter.setPen(tokens::white95());
        painter.drawText(QRectF(content.left(), y, content.width(), countMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         misses);
        painter.setFont(wordFont);
        if (countMetrics.horizontalAdvance(misses) + 7 + wordWidth <= content.width()) {
            const qreal countBaseline = y + (countMetrics.height() + countMetrics.ascent() - countMetrics.descent()) / 2;
            painter.drawText(QPointF(content.left() + countMetrics.horizontalAdvance(misses) + 7, countBaseline), word);
            y += countMetrics.height();
        } else {
            y += countMetrics.height() + 2;
            painter.drawText(QRectF(content.left(), y, content.width(), QFontMetricsF(wordFont).height()),
                             Qt::AlignLeft | Qt::AlignVCenter, word);
            y += QFontMetricsF(wordFont).height();
        }
        y = paintLines(painter, content.left(), y + 10, content.width(),
                       QStringLiteral("out of ") + grouped(target.count) + QStringLiteral(" times typed"),
                       tokens::system12p5Regular(), tokens::white60(), 2);
        const QFontMetricsF small(tokens::mono10Medium());
        const qreal clockSide = small.height() * 0.9;
        paintSymbol(painter, QRectF(content.left(), y + 10 + (small.height() - clockSide) / 2, clockSide, clockSide),
                    "clock", tokens::white40());
        painter.setFont(tokens::mono10Medium());
        painter.setPen(tokens::white40());
        painter.drawText(QRectF(content.left() + clockSide + 5, y + 10, content.width() - clockSide - 5, small.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("last 14 days"));
        y += 10 + small.height();

        const auto pairs = uniqueMistypePairs(mistypePairs(target.id));
        if (!pairs.empty()) {
            y += 10;
            painter.setFont(tokens::system9Medium());
            painter.setPen(tokens::white25());
            const qreal headingHeight = QFontMetricsF(tokens::system9Medium()).height();
            painter.drawText(QRectF(content.left(), y, content.width(), headingHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("Recent mistypes").toUpper());
            y += headingHeight + kMistypeRowSpacing;
            const int limit = fittingRowCount(content.bottom() - y, kMistypeRowHeight, kMistypeRowSpacing);
            const auto rows = splitVisibleRows(limit, pairs);
            for (const auto& pair : rows.shown) {
                const QRectF row(content.left(), y, content.width(), kMistypeRowHeight);
                const QPainterPath path = continuousRoundedRect(row, 7);
                painter.fillPath(path, tokens::white04());
                painter.setFont(tokens::mono12Medium());
                const QFontMetricsF fm(tokens::mono12Medium());
                const QString typed = QString::fromStdString(pair.mistyped);
                const QString fixed = QString::fromStdString(pair.corrected);
                const qreal half = (row.width() - 14 - 20) / 2;
                painter.setPen(tokens::coral());
                painter.drawText(QRectF(row.left() + 7, row.top(), half, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                                 fm.elidedText(typed, Qt::ElideRight, half));
                painter.setPen(tokens::white40());
                painter.drawText(QRectF(row.left() + 7 + half, row.top(), 20, row.height()), Qt::AlignCenter,
                                 QStringLiteral("→"));
                painter.setPen(tokens::white95());
                painter.drawText(QRectF(row.left() + 27 + half, row.top(), half, row.height()),
                                 Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(fixed, Qt::ElideRight, half));
                y += kMistypeRowHeight + kMistypeRowSpacing;
            }
            if (rows.hidden > 0) {
                const QRectF more(content.left(), y, content.width(), kMistypeRowHeight);
                const QPainterPath path = continuousRoundedRect(more, 7);
                painter.fillPath(path, tokens::white06());
                painter.setPen(QPen(tokens::white08(), 1));
                painter.drawPath(path);
                painter.setFont(tokens::mono10Medium());
                painter.setPen(tokens::white40());
                painter.drawText(more, Qt::AlignCenter, QStringLiteral("+%1 more").arg(rows.hidden));
            }
        }
    }

    // Drill-help column: the movement card of a key move sits here as a child; otherwise what the drill trains.
    if (!movementCard_ || !movementCard_->isVisibleTo(this)) {
        paintMiniCard(painter, g.help, QStringLiteral("Drill helps with"));
        const QRectF help = g.help.adjusted(kMiniInset, kMiniTitleBlock, -kMiniInset, -12);
        const QFontMetricsF fm(tokens::system12p5Regular());
        const int lines = std::max(1, int((help.height() + 3) / (fm.height() + 3)));
        paintLines(painter, help.left(), help.top(), help.width(),
                   QString::fromStdString(trainingFocusDrillHelpText(target)), tokens::system12p5Regular(),
                   tokens::white60(), lines, 3);
    }

    // The action row's drill button is a child (syncChildren).
    (void)m;
}

std::vector<TrainingFocusMistypePair> TrainingTab::mistypePairs(const std::string& targetId) const {
    const auto& snapshot = dependencies_.store->snapshot();
    if (!snapshot) return {};
    const auto found = snapshot->mistypePairsByTargetId.find(targetId);
    return found == snapshot->mistypePairsByTargetId.end() ? std::vector<TrainingFocusMistypePair>{} : found->second;
}

std::optional<TrainingTab::MistypeRows> TrainingTab::mistypeRows() const {
    if (state() != State::targets) return std::nullopt;
    const auto& target = *selectedTarget();
    if (target.count < 1) return std::nullopt;
    const auto pairs = uniqueMistypePairs(mistypePairs(target.id));
    if (pairs.empty()) return std::nullopt;
    // The same walk down the impact column as the paint.
    const auto g = targetCardGeometry(target);
    const QRectF content = g.impact.adjusted(kMiniInset, kMiniTitleBlock, -kMiniInset, -12);
    const QString misses = grouped(target.errorCount);
    const QFontMetricsF countMetrics(shrunkToFit(tokens::mono32Medium(), misses, content.width(), 0.62));
    const QFont wordFont = semibold(tokens::system12p5Regular());
    const QString word = target.errorCount == 1 ? QStringLiteral("miss") : QStringLiteral("misses");
    qreal y = content.top();
    if (countMetrics.horizontalAdvance(misses) + 7 + QFontMetricsF(wordFont).horizontalAdvance(word) <= content.width()) {
        y += countMetrics.height();
    } else {
        y += countMetrics.height() + 2 + QFontMetricsF(wordFont).height();
    }
    y += 10 + std::min(2, lineCount(QStringLiteral("out of ") + grouped(target.count) + QStringLiteral(" times typed"),
                                    tokens::system12p5Regular(), content.width())) *
                  QFontMetricsF(tokens::system12p5Regular()).height();
    y += 10 + QFontMetricsF(tokens::mono10Medium()).height();
    y += 10 + QFontMetricsF(tokens::system9Medium()).height() + kMistypeRowSpacing;
    MistypeRows result;
    result.rows = splitVisibleRows(fittingRowCount(content.bottom() - y, kMistypeRowHeight, kMistypeRowSpacing), pairs);
    if (result.rows.hidden > 0) {
        y += static_cast<qreal>(result.rows.shown.size()) * (kMistypeRowHeight + kMistypeRowSpacing);
        result.overflow = QRectF(content.left(), y, content.width(), kMistypeRowHeight);
    }
    return result;
}

QRectF TrainingTab::mistypeOverflowRect() const {
    const auto rows = mistypeRows();
    return rows ? rows->overflow : QRectF();
}

void TrainingTab::toggleMistypePanel() {
    if (state() != State::targets || !mistypeAnchor_) return;
    const auto& target = *selectedTarget();
    const std::string owner = "training-mistypes-" + target.id;
    auto& panels = FloatingPanels::panels();
    if (panels.currentOwner() == owner) {
        panels.dismiss();
        return;
    }
    mistypePanelOwner_ = owner;
    FloatingPanels::showBelow(new TrainingMistypeExamplesPanel(uniqueMistypePairs(mistypePairs(target.id))), owner,
                              mistypeAnchor_);
}

void TrainingTab::syncChildren() {
    const TrainingFocusTarget* target = state() == State::targets ? selectedTarget() : nullptr;
    std::optional<TrainingFocusDrillHelpContent> help;
    const std::string layout = target ? layoutID() : std::string();
    if (target && target->kind == TrainingFocusTarget::Kind::move) help = trainingFocusDrillHelp(*target, layout);
    if (!help || !help->vizInput) {
        if (movementCard_) movementCard_->hide();
        movementCardFor_.reset();
    } else {
        const auto key = std::pair(target->id + "\x1f" + target->glyph, layout);
        if (!movementCard_ || movementCardFor_ != key) {
            delete movementCard_;
            movementCard_ = new BigramVizCard(*help->vizInput, this);
            movementCardFor_ = key;
        }
        movementCard_->setGeometry(targetCardGeometry(*target).help.toAlignedRect());
        movementCard_->show();
    }
    // The drill button of the target card: "Drill" and the glyph, the drill's length after it.
    if (!target) {
        if (drillButton_) drillButton_->hide();
        drillButtonFor_.reset();
    } else {
        const auto key = std::pair(target->id + "\x1f" + target->glyph, trainingDrillMetaText(*target));
        if (!drillButton_ || drillButtonFor_ != key) {
            delete drillButton_;
            const std::string id = target->id;
            drillButton_ = new ActionButton(
                ActionButton::Content(QStringLiteral("Drill ") + QString::fromStdString(target->glyph),
                                      QStringLiteral("play.fill"), ActionButtonStyle::primary,
                                      QString::fromStdString(key.second)),
                false, [this, id] { handleDrill(id, TrainingFocusDrillSource::rank); }, this);
            drillButton_->setObjectName(QStringLiteral("trainingDrillButton"));
            drillButton_->setFocusPolicy(Qt::NoFocus);
            drillButtonFor_ = key;
        }
        // Wider than the metrics' width when its title and meta need it, never wider than the card.
        const QRectF button = targetCardGeometry(*target).button;
        const auto m = metrics();
        const qreal inner = cardRect().width() - 2 * m.cardHorizontalPadding;
        const qreal width = std::min(inner, std::max<qreal>(button.width(), drillButton_->sizeHint().width()));
        drillButton_->setGeometry(QRectF(button.right() - width, button.top(), width, button.height()).toAlignedRect());
        drillButton_->show();
    }
    placeReturnBadge(false);
    // The mistype panel opens below an anchor where the overflow button is painted.
    const QRectF overflow = mistypeOverflowRect();
    if (overflow.isEmpty()) {
        if (mistypeAnchor_) mistypeAnchor_->hide();
    } else {
        if (!mistypeAnchor_) {
            mistypeAnchor_ = new QWidget(this);
            mistypeAnchor_->setObjectName(QStringLiteral("trainingMistypeOverflow"));
            mistypeAnchor_->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        mistypeAnchor_->setGeometry(overflow.toAlignedRect());
        mistypeAnchor_->show();
    }
    // Another target, another card or no card: its panel goes.
    const std::string owner = target ? "training-mistypes-" + target->id : std::string();
    if (!mistypePanelOwner_.empty() && mistypePanelOwner_ != owner) {
        if (auto* panels = FloatingPanels::existingPanels()) panels->hide(mistypePanelOwner_);
        mistypePanelOwner_.clear();
    }
}

void TrainingTab::placeReturnBadge(bool animated) {
    const State current = state();
    const bool hasButton = current == State::targets || current == State::watchlist;
    if (!returnBadge_) {
        if (!hasButton) return;
        returnBadge_ = new ShortcutHintBadge(QStringLiteral("\u23CE"), this);
    }
    // At the top-right corner of the card's drill button, 3 right and 3 up.
    const QRect button = current == State::targets && drillButton_ ? drillButton_->geometry()
                                                                   : drillButtonRect().toAlignedRect();
    returnBadge_->adjustSize();
    returnBadge_->move(button.right() + 1 + 3 - returnBadge_->width(), button.top() - 3);
    returnBadge_->raise();
    returnBadge_->setShown(hasButton && isVisible() && shortcutHintState(this).isCommandHeld(), animated);
}

const ShortcutHintBadge* TrainingTab::returnBadge() const { return returnBadge_; }

QWidget* TrainingTab::movementCard() const {
    return movementCard_ && movementCard_->isVisibleTo(this) ? movementCard_ : nullptr;
}

ActionButton* TrainingTab::drillButton() const {
    return drillButton_ && drillButton_->isVisibleTo(this) ? drillButton_ : nullptr;
}

void TrainingTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    syncChildren();
}

void TrainingTab::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    qApp->removeEventFilter(this);
    hintsConnection_.disconnect();
    if (!mistypePanelOwner_.empty()) {
        if (auto* panels = FloatingPanels::existingPanels()) panels->hide(mistypePanelOwner_);
        mistypePanelOwner_.clear();
    }
}

void TrainingTab::paintWatchlist(QPainter& painter, const QRectF& card, const WatchlistPattern& pattern) {
    const auto m = metrics();
    const QColor accent = tokens::yellow();
    paintCardFrame(painter, card, accent, false);
    const qreal left = card.left() + m.cardHorizontalPadding, width = card.width() - 2 * m.cardHorizontalPadding;
    qreal y = card.top() + m.cardTopPadding;
    const qreal chip = paintChip(painter, QPointF(left, y), QStringLiteral("Watchlist pattern"), accent);
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(QRectF(left + chip + 12, y, std::max<qreal>(0, width - chip - 12), 20),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Not today's main focus").toUpper());
    y += 20 + m.cardSpacing;

    // The glyph beside its verdict when both fit on one line, else above it.
    const QString glyph = QString::fromStdString(pattern.glyph);
    const QString verdict = QString::fromStdString(watchlistVerdict(pattern.rate));
    const QFont glyphFont = shrunkToFit(tokens::mono38Light(), glyph, width, 0.62);
    const QFontMetricsF glyphMetrics(glyphFont);
    const qreal glyphWidth = glyphMetrics.horizontalAdvance(glyph);
    const qreal verdictRoom = width - glyphWidth - 16;
    const QFont verdictFont = shrunkToFit(tokens::system18Regular(), verdict, std::max<qreal>(1, verdictRoom), 0.8);
    painter.setFont(glyphFont);
    painter.setPen(accent);
    if (QFontMetricsF(verdictFont).horizontalAdvance(verdict) <= verdictRoom) {
        painter.drawText(QRectF(left, y, glyphWidth, glyphMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, glyph);
        const QFontMetricsF verdictMetrics(verdictFont);
        // On the glyph's baseline.
        const qreal baseline = y + (glyphMetrics.height() + glyphMetrics.ascent() - glyphMetrics.descent()) / 2;
        painter.setFont(verdictFont);
        painter.setPen(tokens::white95());
        painter.drawText(QPointF(left + glyphWidth + 16, baseline), verdict);
        y += glyphMetrics.height();
    } else {
        painter.drawText(QRectF(left, y, width, glyphMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         glyphMetrics.elidedText(glyph, Qt::ElideMiddle, width));
        y += glyphMetrics.height() + 8;
        y = paintLines(painter, left, y, width, verdict, tokens::system18Regular(), tokens::white95(),
                       m.headlineLineLimit);
    }
    y += m.cardSpacing;

    const QString count = QString::fromStdString(formatCompactCount(static_cast<double>(pattern.count)));
    const QString sentence = glyph + QStringLiteral(" shows up ") + count +
                             QStringLiteral(" times in 14 days with a ") + QString::asprintf("%.0f", pattern.rate) +
                             QStringLiteral("% error rate. It is too rare to drag overall speed, common enough to "
                                            "feel distracting.");
    y = paintLines(painter, left, y, width, sentence, tokens::system14Medium(), tokens::white60(), m.bodyLineLimit, 3);
    y += m.cardSpacing;

    const QRectF button = drillButtonRect();
    const qreal fillHeight = std::max<qreal>(96, button.top() - m.cardSpacing - y);
    const QRectF frequency(left, y, std::min(width, m.miniCardFrequencyWidth), fillHeight);
    paintMiniCard(painter, frequency, QStringLiteral("Frequency"));
    const QRectF content = frequency.adjusted(14, 12 + 9 + 6, -14, -12);
    const QFont countFont = shrunkToFit(tokens::mono32Medium(), count, content.width(), 0.65);
    painter.setFont(countFont);
    painter.setPen(accent);
    const qreal countHeight = QFontMetricsF(countFont).height();
    painter.drawText(QRectF(content.left(), content.top(), content.width(), countHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     count);
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    const qreal small = QFontMetricsF(tokens::mono10Medium()).height();
    painter.drawText(QRectF(content.left(), content.top() + countHeight + 4, content.width(), small),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("last 14 days"));
    // Truncated here, rounded in the sentence; a rate that is not a number shows as 0.
    const double truncated = std::isfinite(pattern.rate) ? std::trunc(std::clamp(pattern.rate, -1e9, 1e9)) : 0;
    const QString missText = QString::number(static_cast<long long>(truncated)) + QStringLiteral("% miss rate");
    painter.setFont(shrunkToFit(tokens::mono10Medium(), missText, content.width(), 0.8));
    painter.setPen(accent);
    painter.drawText(QRectF(content.left(), content.top() + countHeight + 4 + small + 6, content.width(), small),
                     Qt::AlignLeft | Qt::AlignVCenter, missText);

    const QRectF why(frequency.right() + 12, y, std::max<qreal>(0, left + width - frequency.right() - 12), fillHeight);
    if (why.width() > 40) {
        paintMiniCard(painter, why, QStringLiteral("Why it is watchlisted"));
        const QFontMetricsF reasonMetrics(tokens::system12p5Regular());
        const int lines = std::max(1, int((why.height() - 12 - 9 - 6 - 12) / (reasonMetrics.height() + 3)));
        paintLines(painter, why.left() + 14, why.top() + 12 + 9 + 6 + 6, why.width() - 28,
                   QString::fromStdString(pattern.watchlistReason), tokens::system12p5Regular(), tokens::white60(), lines,
                   3);
    }

    const QPainterPath path = continuousRoundedRect(button, 10);
    painter.fillPath(path, accent);
    const QString title = QStringLiteral("Drill watchlist");
    const QString meta = QStringLiteral("%1 min").arg(pattern.duration);
    painter.setFont(tokens::system14Semibold());
    const qreal titleWidth = painter.fontMetrics().horizontalAdvance(title);
    const qreal iconSide = 12;
    const qreal start = button.center().x() - (iconSide + 8 + titleWidth) / 2;
    paintSymbol(painter, QRectF(start, button.center().y() - iconSide / 2, iconSide, iconSide), "play.fill",
                tokens::backgroundBase());
    painter.setPen(tokens::backgroundBase());
    painter.drawText(QRectF(start + iconSide + 8, button.top(), titleWidth + 2, button.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::withOpacity(tokens::backgroundBase(), 0.7));
    painter.drawText(button.adjusted(0, 0, -14, 0), Qt::AlignRight | Qt::AlignVCenter, meta);
}

void TrainingTab::paintCleared(QPainter& painter, const QRectF& card, const TrainingSnapshot& snapshot) {
    const auto m = metrics();
    const bool hasGraduations = !snapshot.graduated.empty();
    const auto chips = trainingGraduatedChips(snapshot.graduated, m.graduatedChipLimit);
    paintCardFrame(painter, card, tokens::teal(), false);
    const qreal left = card.left() + m.cardHorizontalPadding, width = card.width() - 2 * m.cardHorizontalPadding;
    const qreal chip = paintChip(painter, QPointF(left, card.top() + m.cardTopPadding),
                                 hasGraduations ? QStringLiteral("Mastery held") : QStringLiteral("Queue clear"),
                                 tokens::tealLight());
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(QRectF(left + chip + 12, card.top() + m.cardTopPadding, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     (hasGraduations ? QStringLiteral("%1 graduations in 14 days").arg(snapshot.graduated.size())
                                     : QStringLiteral("No graduations yet"))
                         .toUpper());
    qreal y = paintWrapped(painter, left, card.top() + m.cardTopPadding + 36, width,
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
    const qreal miniHeight = std::max<qreal>(110, card.bottom() - m.cardBottomPadding - kFooterHeight - 12 - y);
    constexpr qreal kFillSpacing = 12, kMiniInset = 14, kMiniContentTop = 34, kChipSpacing = 6;
    const qreal heldWidth = std::min(m.miniCardFrequencyWidth, width);
    const QRectF held(left, y, heldWidth, miniHeight);
    paintMiniCard(painter, held, QStringLiteral("Graduated, holding"));
    painter.setFont(tokens::mono32Medium());
    painter.setPen(tokens::white95());
    painter.drawText(held.adjusted(kMiniInset, 30, -kMiniInset, 0), Qt::AlignLeft | Qt::AlignTop,
                     grouped(qlonglong(snapshot.graduated.size())));
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(held.adjusted(kMiniInset, 74, -kMiniInset, 0), Qt::AlignLeft | Qt::AlignTop,
                     hasGraduations ? QStringLiteral("patterns mastered") : QStringLiteral("patterns tracked"));

    const qreal dueLeft = left + heldWidth + kFillSpacing;
    const QRectF due(dueLeft, y, std::max<qreal>(0, left + width - dueLeft), miniHeight);
    paintMiniCard(painter, due, QStringLiteral("Due for refresh"));

    // The chips wrap in a flow of lines: due first, then holding, then the overflow tag.
    struct Chip {
        QString text;
        QColor color, fill;
    };
    std::vector<Chip> flow;
    for (const auto& pattern : chips.shownDue) {
        flow.push_back({QString::fromStdString(pattern.glyph), tokens::tealLight(), tokens::withOpacity(tokens::teal(), 0.16)});
    }
    for (const auto& pattern : chips.shownHolding) {
        flow.push_back({QString::fromStdString(pattern.glyph), tokens::white40(), tokens::white02()});
    }
    if (chips.hidden > 0) flow.push_back({QStringLiteral("+%1").arg(chips.hidden), tokens::white40(), tokens::white02()});
    painter.setFont(tokens::mono12Medium());
    const QFontMetricsF chipFont(tokens::mono12Medium());
    std::vector<TrainingFlowLayout::Item> items;
    for (const auto& chip : flow) items.push_back({chipFont.horizontalAdvance(chip.text) + 12, chipFont.height() + 4});
    const qreal flowWidth = std::max<qreal>(0, due.width() - 2 * kMiniInset);
    const auto placements = TrainingFlowLayout::place(items, flowWidth, kChipSpacing);
    const qreal flowTop = due.top() + kMiniContentTop;
    for (std::size_t i = 0; i < flow.size(); ++i) {
        const QRectF rect(due.left() + kMiniInset + placements[i].x, flowTop + placements[i].y, items[i].width,
                          items[i].height);
        QPainterPath path;
        path.addRoundedRect(rect, 4, 4);
        painter.fillPath(path, flow[i].fill);
        painter.setPen(QPen(tokens::white08(), 1));
        painter.drawPath(path);
        painter.setPen(flow[i].color);
        painter.drawText(rect, Qt::AlignCenter, flow[i].text);
    }
    const qreal flowHeight = TrainingFlowLayout::sizeThatFits(items, flowWidth, kChipSpacing).height;
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white25());
    painter.drawText(QRectF(due.left() + kMiniInset, flowTop + flowHeight + (items.empty() ? 0 : 8), flowWidth, 16),
                     Qt::AlignLeft, QStringLiteral("%1 due · %2 holding").arg(chips.dueCount).arg(chips.holdingCount));

    // Opens the first watchlist pattern, whose card offers its drill.
    const QRectF watch = clearedWatchlistButtonRect();
    painter.save();
    if (snapshot.watchlist.empty()) painter.setOpacity(0.45);
    const QPainterPath watchPath = continuousRoundedRect(watch.adjusted(0.5, 0.5, -0.5, -0.5), 8);
    painter.fillPath(watchPath, tokens::white02());
    painter.setPen(QPen(tokens::white08(), 1));
    painter.drawPath(watchPath);
    painter.setFont(tokens::system12Semibold());
    painter.setPen(tokens::white60());
    painter.drawText(watch, Qt::AlignCenter, QStringLiteral("Drill watchlist"));
    painter.restore();
    // Asks for a fresh look at the first graduated pattern that is due.
    if (chips.firstDue) {
        const QRectF refresh = clearedRefreshButtonRect();
        painter.fillPath(continuousRoundedRect(refresh, 10), tokens::teal());
        painter.setFont(tokens::system12Semibold());
        const QString title = QStringLiteral("Refresh ") + QString::fromStdString(chips.firstDue->glyph);
        const qreal iconSide = 10;
        const qreal metaWidth = QFontMetricsF(tokens::mono10Medium()).horizontalAdvance(QStringLiteral("2 min"));
        const QRectF titleRect(refresh.left() + 12 + iconSide + 6, refresh.top(),
                               std::max<qreal>(0, refresh.width() - 24 - iconSide - 6 - metaWidth - 8), refresh.height());
        paintSymbol(painter, QRectF(refresh.left() + 12, refresh.center().y() - iconSide / 2, iconSide, iconSide),
                    "play.fill", tokens::white());
        painter.setPen(tokens::white());
        painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(title, Qt::ElideRight, int(titleRect.width())));
        painter.setFont(tokens::mono10Medium());
        painter.setPen(tokens::white70());
        painter.drawText(refresh.adjusted(0, 0, -12, 0), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("2 min"));
    }
}

}  // namespace tarnwick
