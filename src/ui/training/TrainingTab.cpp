#include "ui/training/TrainingTab.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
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
#include "ui/shared/AccessibleRegions.hpp"
#include "ui/shared/Buttons.hpp"
#include "ui/shared/Cards.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/FloatingPanels.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/ShortcutHints.hpp"
#include "ui/shared/Symbols.hpp"
#include "ui/shared/TooltipAnchor.hpp"
#include "ui/training/TrainingFocusDrillHelp.hpp"
#include "ui/training/TrainingFocusViews.hpp"
#include "view_components/AppToastCenter.hpp"

namespace tarnwick {

namespace {

constexpr const char* kMistypeOverflowTooltipId = "training-mistypes-more";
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

// Counts read the same whatever the user's locale.
QString grouped(std::int64_t value) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(qlonglong(value)); }

// The width a header chip of `title` takes: its padding, dot, spacing and upper-cased title.
qreal chipWidth(const QString& title) {
    return std::ceil(QFontMetricsF(tokens::system9Medium()).horizontalAdvance(title.toUpper())) + 9 + 5 + 6 + 9;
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

// "1 day", "2 days": a count with its noun in the singular for one.
QString counted(qint64 count, const QString& one, const QString& many) {
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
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

    // Each key is switched off while it would start nothing (the baseline days among them).
    startAllShortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    startAllShortcut_->setContext(Qt::WindowShortcut);
    connect(startAllShortcut_, &QShortcut::activated, this, [this] { startAll(); });
    for (int n = 1; n <= 5; ++n) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | (Qt::Key_0 + n)), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, n] { startDiagnosis(n - 1); });
        diagnosisShortcuts_.push_back(shortcut);
    }
    syncShortcuts();
}

bool TrainingTab::canStartAll() const { return !targets().empty() || !launchableDiagnoses().empty(); }

void TrainingTab::syncShortcuts() {
    if (!startAllShortcut_) return;
    startAllShortcut_->setEnabled(canStartAll());
    const auto launchable = launchableDiagnoses().size();
    for (std::size_t i = 0; i < diagnosisShortcuts_.size(); ++i) diagnosisShortcuts_[i]->setEnabled(i < launchable);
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
            summary = counted(qint64(targets().size()), QStringLiteral("focus target"), QStringLiteral("focus targets")) +
                      QStringLiteral(", first ") + QString::fromStdString(targets().front().glyph);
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
    syncShortcuts();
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
    const auto rows = railRows();
    for (std::size_t i = 0; i < rows.size() && i < railWidgets_.size(); ++i) {
        const auto& row = rows[i];
        const bool clickable = row.kind == RailRow::Kind::target || row.kind == RailRow::Kind::watchlist ||
                               row.kind == RailRow::Kind::cleared;
        if (clickable && row.id == id) {
            static_cast<TrainingFocusRailRow*>(railWidgets_[i])->click();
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
    // What the tab offers now is what the user is likely to start next.
    if (dependencies_.prewarmDrillTexts) dependencies_.prewarmDrillTexts();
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
        const double now = dependencies_.nowSeconds ? dependencies_.nowSeconds() : MonotonicClock::nowSeconds();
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
        row.glyph = QString::fromUtf8(title);  // shown upper-cased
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
        row.hiddenCount = budget.hiddenWatchlist;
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
    painter.save();
    painter.setClipRect(QRectF(0, kHeaderHeight, width(), height() - kHeaderHeight));
    paintCard(painter, nullptr);
    painter.restore();
}

void TrainingTab::paintCard(QPainter& painter, TextRegions* regions) {
    const auto& snapshot = dependencies_.store->snapshot();
    const QRectF card = cardRect();
    switch (state()) {
        case State::loading: paintLoading(painter, card, regions); break;
        case State::baseline: paintBaseline(painter, card, snapshot->daysCollected.value_or(0), regions); break;
        case State::targets: paintTarget(painter, card, *selectedTarget(), regions); break;
        case State::watchlist: paintWatchlist(painter, card, *selectedPattern(), regions); break;
        case State::cleared: paintCleared(painter, card, *snapshot, regions); break;
    }
}

// The rail's rows are widgets: kept while the same kinds of rows show, so a
// new selection or text keeps the row under the pointer lit.
void TrainingTab::syncRail() {
    const auto m = metrics();
    const auto rows = railRows();
    const bool loading = state() == State::loading;
    std::vector<int> kinds;
    for (const auto& row : rows) kinds.push_back(static_cast<int>(row.kind) * 2 + (row.isFirst ? 1 : 0));
    if (kinds != railKinds_) {
        for (auto* widget : railWidgets_) delete widget;
        railWidgets_.clear();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto& row = rows[i];
            QWidget* widget = nullptr;
            switch (row.kind) {
                case RailRow::Kind::section:
                    widget = new TrainingFocusRailSection(row.glyph, row.isFirst, this);
                    break;
                case RailRow::Kind::skeleton: widget = new SkeletonRow(row.leading, QStringLiteral("·"), row.isMuted, this); break;
                case RailRow::Kind::overflow: widget = new TrainingFocusRailOverflowRow(0, m, this); break;
                case RailRow::Kind::target:
                case RailRow::Kind::watchlist:
                case RailRow::Kind::cleared:
                    // The row's id is read when clicked: the widget outlives the row it was made for.
                    widget = new TrainingFocusRailRow({}, m, [this, i] {
                        const auto current = railRows();
                        if (i >= current.size()) return;
                        const auto& clicked = current[i];
                        select(clicked.kind == RailRow::Kind::cleared ? std::nullopt : std::optional(clicked.id));
                    }, this);
                    break;
            }
            railWidgets_.push_back(widget);
        }
        railKinds_ = std::move(kinds);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        QWidget* widget = railWidgets_[i];
        switch (row.kind) {
            case RailRow::Kind::section:
            case RailRow::Kind::skeleton: break;
            case RailRow::Kind::overflow: {
                static_cast<TrainingFocusRailOverflowRow*>(widget)->setRow(row.hiddenCount, m);
                break;
            }
            case RailRow::Kind::target:
            case RailRow::Kind::watchlist:
            case RailRow::Kind::cleared: {
                using Kind = TrainingFocusRailRow::Kind;
                const Kind kind = row.kind == RailRow::Kind::target      ? Kind::target
                                  : row.kind == RailRow::Kind::watchlist ? Kind::watchlist
                                                                         : Kind::cleared;
                static_cast<TrainingFocusRailRow*>(widget)->setContent({kind, row.leading, row.glyph, row.trailing,
                                                                        row.isActive},
                                                                       m);
                break;
            }
        }
        // A slot that waits for the baseline is still; only a load shimmers.
        if (row.kind == RailRow::Kind::skeleton) static_cast<SkeletonRow*>(widget)->setShimmers(loading);
        widget->setGeometry(row.rect.toAlignedRect());
        widget->show();
    }
}

void TrainingTab::paintLoading(QPainter& painter, const QRectF& card, TextRegions* regions) {
    const auto m = metrics();
    paintFocusCard(painter, card, tokens::teal(), true);
    const qreal left = card.left() + m.cardHorizontalPadding, width = card.width() - 2 * m.cardHorizontalPadding;
    const qreal top = card.top() + m.cardTopPadding;
    const qreal chip = chipWidth(QStringLiteral("Loading"));
    const QString caption = QStringLiteral("Preparing recommendations");
    const QRectF captionRect(left + chip + 12, top, std::max<qreal>(0, width - chip - 12), 20);
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter, caption.toUpper());
    const QString headline = QStringLiteral("Training is reading your latest typing patterns.");
    const qreal headlineTop = top + 20 + m.cardSpacing;
    qreal y = paintLines(painter, left, headlineTop, width, headline, tokens::system18Regular(), tokens::white95(),
                         m.headlineLineLimit);
    const QString secondary = QStringLiteral("Focus targets will appear here as soon as the current snapshot is ready.");
    const qreal secondaryTop = y + m.cardSpacing;
    y = paintLines(painter, left, secondaryTop, width, secondary, tokens::system14Medium(), tokens::white60(),
                   m.bodyLineLimit, 3);
    // Two loading panels: a titled mini card each, with a short and a long bar.
    const qreal fillTop = y + m.cardSpacing;
    const qreal fillHeight = std::max<qreal>(60, card.bottom() - m.cardBottomPadding - fillTop);
    for (int i = 0; i < 2; ++i) {
        const QRectF panel(left + i * (m.miniCardFrequencyWidth + 12), fillTop, m.miniCardFrequencyWidth, fillHeight);
        if (panel.right() > left + width + 0.5) break;
        paintMiniCard(painter, panel, QStringLiteral("Loading"));
        const qreal barTop = panel.top() + 12 + 9 + 6 + 6;
        painter.fillPath(capsulePath(QRectF(panel.left() + 14, barTop, std::min(0.24 * m.cardWidth, 120.0), 18)),
                         tokens::white06());
        painter.fillPath(capsulePath(QRectF(panel.left() + 14, barTop + 18 + 8, panel.width() - 28, 10)),
                         tokens::white02());
    }
    if (regions) {
        regions->push_back({captionRect, caption});
        regions->push_back({QRectF(left, headlineTop, width, secondaryTop - headlineTop), headline});
        regions->push_back({QRectF(left, secondaryTop, width, y - secondaryTop), secondary});
    }
}

void TrainingTab::paintBaseline(QPainter& painter, const QRectF& card, int daysCollected, TextRegions* regions) {
    const auto m = metrics();
    const auto progress = trainingBaselineProgress(daysCollected);
    paintFocusCard(painter, card, tokens::teal(), true);
    const qreal left = card.left() + m.cardHorizontalPadding, width = card.width() - 2 * m.cardHorizontalPadding;
    const qreal top = card.top() + m.cardTopPadding;
    const qreal chip = chipWidth(QStringLiteral("Collecting baseline"));
    const QString day = QStringLiteral("Day %1 of 5").arg(daysCollected);
    const QRectF dayRect(left + chip + 12, top, std::max<qreal>(0, width - chip - 12), 20);
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(dayRect, Qt::AlignLeft | Qt::AlignVCenter, day.toUpper());
    const QString headline =
        QStringLiteral("We need a few more days of your real typing before we can rank what to fix.");
    const qreal headlineTop = top + 20 + m.cardSpacing;
    qreal y = paintLines(painter, left, headlineTop, width, headline, tokens::system18Regular(), tokens::white95(),
                         m.headlineLineLimit);
    y += m.cardSpacing;
    const qreal progressTop = y;
    painter.fillPath(capsulePath(QRectF(left, y, width, 6)), tokens::white06());
    if (progress.progress > 0) {
        QLinearGradient gradient(left, 0, left + width * progress.progress, 0);
        gradient.setColorAt(0, tokens::teal());
        gradient.setColorAt(1, tokens::tealLight());
        painter.fillPath(capsulePath(QRectF(left, y, width * progress.progress, 6)), gradient);
    }
    y += 6 + 8;
    const QString collected = counted(daysCollected, QStringLiteral("day collected"), QStringLiteral("days collected"));
    const QString remaining =
        counted(progress.daysRemaining, QStringLiteral("day remaining"), QStringLiteral("days remaining"));
    const qreal countHeight = QFontMetricsF(tokens::mono10Medium()).height();
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white95());
    painter.drawText(QRectF(left, y, width, countHeight), Qt::AlignLeft | Qt::AlignVCenter, collected);
    painter.setPen(tokens::white40());
    painter.drawText(QRectF(left, y, width, countHeight), Qt::AlignRight | Qt::AlignVCenter, remaining);
    y += countHeight + m.cardSpacing;

    // The hint pill at the foot: a keyboard and the advice; it is no button.
    const QString hint = QStringLiteral("Keep typing normally");
    const QFontMetricsF hintMetrics(tokens::system12Semibold());
    const qreal symbol = symbolSide(tokens::system10Medium());
    const qreal pillWidth = 12 + symbol + 8 + hintMetrics.horizontalAdvance(hint) + 12;
    const qreal pillHeight = std::ceil(std::max(hintMetrics.height(), symbol) + 16);
    const QRectF pill(left + width - pillWidth, card.bottom() - m.cardBottomPadding - pillHeight, pillWidth, pillHeight);

    const qreal miniHeight = std::max<qreal>(96, pill.top() - m.cardSpacing - y);
    const qreal todayWidth = std::min(width, m.miniCardFrequencyWidth);
    const QRectF today(left, y, todayWidth, miniHeight);
    paintMiniCard(painter, today, QStringLiteral("So far today"));
    const QRectF todayContent = today.adjusted(14, 12 + 9 + 10, -14, -12);
    const QString collecting = QStringLiteral("Collecting");
    const QFont collectingFont = fontShrunkToFit(tokens::mono32Medium(), collecting, todayContent.width(), 0.65);
    const QFontMetricsF collectingMetrics(collectingFont);
    painter.setFont(collectingFont);
    painter.setPen(tokens::white95());
    painter.drawText(QRectF(todayContent.left(), todayContent.top(), todayContent.width(), collectingMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, collecting);
    const QString settling = QStringLiteral("words and accuracy are still settling");
    paintLines(painter, todayContent.left(), todayContent.top() + collectingMetrics.height() + 4, todayContent.width(),
               settling, tokens::mono10Medium(), tokens::white40(), 2);
    const QRectF watching(today.right() + 12, y, std::max<qreal>(0, left + width - today.right() - 12), miniHeight);
    const QString watchingText = QStringLiteral(
        "Patterns that show up often and fail often. Until we see at least five days, anything surfaced here would be "
        "noise from a small sample.");
    if (watching.width() > 40) {
        paintMiniCard(painter, watching, QStringLiteral("What we are watching for"));
        const QRectF body = watching.adjusted(14, 12 + 9 + 10, -14, -12);
        const QFontMetricsF bodyMetrics(tokens::system12p5Regular());
        paintLines(painter, body.left(), body.top(), body.width(), watchingText, tokens::system12p5Regular(),
                   tokens::white60(), std::max(1, int((body.height() + 3) / (bodyMetrics.height() + 3))), 3);
    }

    const QPainterPath pillPath = continuousRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 8);
    painter.fillPath(pillPath, tokens::white02());
    painter.setPen(QPen(tokens::white08(), 1));
    painter.drawPath(pillPath);
    paintSymbol(painter, QRectF(pill.left() + 12, pill.center().y() - symbol / 2, symbol, symbol), "keyboard",
                tokens::white60());
    painter.setFont(tokens::system12Semibold());
    painter.setPen(tokens::white60());
    painter.drawText(QRectF(pill.left() + 12 + symbol + 8, pill.top(), pill.width() - 24 - symbol - 8, pill.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, hint);
    if (regions) {
        regions->push_back({dayRect, day});
        regions->push_back({QRectF(left, headlineTop, width, progressTop - headlineTop), headline});
        regions->push_back({QRectF(left, progressTop, width, today.top() - progressTop),
                            collected + QStringLiteral(", ") + remaining});
        regions->push_back({today, QStringLiteral("So far today: ") + collecting + QStringLiteral(", ") + settling});
        if (watching.width() > 40) {
            regions->push_back({watching, QStringLiteral("What we are watching for: ") + watchingText});
        }
        regions->push_back({pill, hint});
    }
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
    const QFont glyphFont = fontShrunkToFit(tokens::mono38Light(), glyph, width, 0.62);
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

void TrainingTab::paintTarget(QPainter& painter, const QRectF& card, const TrainingFocusTarget& target,
                              TextRegions* regions) {
    const auto m = metrics();
    const auto g = targetCardGeometry(target);
    const QColor accent = kindAccent(target.kind);
    paintFocusCard(painter, card, accent, false);

    // Header: the kind chip (a widget) and the rank.
    const qreal chip = chipWidth(kindChipTitle(target.kind));
    const QString rank = QStringLiteral("Rank %1 of %2").arg(target.rank).arg(targets().size());
    const QRectF rankRect(g.header.left() + chip + 12, g.header.top(), std::max<qreal>(0, g.header.width() - chip - 12), 20);
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(rankRect, Qt::AlignLeft | Qt::AlignVCenter, rank.toUpper());
    if (regions) {
        regions->push_back({rankRect, rank});
        regions->push_back({g.headline, QString::fromStdString(target.glyph) + QStringLiteral(", ") +
                                            QString::fromStdString(trainingEvidenceSummary(target))});
    }

    // Headline: the glyph and how often it goes wrong.
    const QString glyph = QString::fromStdString(target.glyph);
    const QFont glyphFont = fontShrunkToFit(tokens::mono38Light(), glyph, g.headline.width(), 0.62);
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
        painter.setFont(fontShrunkToFit(tokens::system18Regular(), text, figureWidth, 0.8));
        painter.setPen(tokens::white60());
        painter.drawText(QPointF(figureLeft, baseline),
                         QFontMetricsF(painter.font()).elidedText(text, Qt::ElideRight, figureWidth));
    } else {
        const QString verb = QString::fromStdString(trainingEvidenceVerb(target.kind)) + QStringLiteral(" ");
        const QString rate = headlineFigureRate(target.rate);
        const QString rest = QStringLiteral(" of the time");
        const QFont font = fontShrunkToFit(tokens::system18Regular(), verb + rate + rest, figureWidth, 0.8);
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
    if (regions) {
        const QString impact = target.count < 1
                                   ? QStringLiteral("Recent evidence is still loading. Tarnwick will add the 14-day "
                                                    "impact once this target has been observed.")
                                   : QString::fromStdString(trainingEvidenceCountSummary(target)) +
                                         QStringLiteral(", last 14 days");
        regions->push_back({g.impact, QStringLiteral("Real-world impact: ") + impact});
    }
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
        const QFont countFont = fontShrunkToFit(tokens::mono32Medium(), misses, content.width(), 0.62);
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
            if (regions && !rows.shown.empty()) {
                QStringList shown;
                for (const auto& pair : rows.shown) {
                    shown << QString::fromStdString(pair.mistyped) + QStringLiteral(" → ") +
                                 QString::fromStdString(pair.corrected);
                }
                const qreal height = static_cast<qreal>(rows.shown.size()) * (kMistypeRowHeight + kMistypeRowSpacing);
                regions->push_back({QRectF(content.left(), y, content.width(), height - kMistypeRowSpacing),
                                    QStringLiteral("Recent mistypes: ") + shown.join(QStringLiteral(", "))});
            }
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
            // The "+N more" after them is a button of its own (syncChildren).
        }
    }

    // Drill-help column: the movement card of a key move sits here as a child; otherwise what the drill trains.
    if (!movementCard_ || !movementCard_->isVisibleTo(this)) {
        paintMiniCard(painter, g.help, QStringLiteral("Drill helps with"));
        const QRectF help = g.help.adjusted(kMiniInset, kMiniTitleBlock, -kMiniInset, -12);
        const QFontMetricsF fm(tokens::system12p5Regular());
        const int lines = std::max(1, int((help.height() + 3) / (fm.height() + 3)));
        const QString helpText = QString::fromStdString(trainingFocusDrillHelpText(target));
        paintLines(painter, help.left(), help.top(), help.width(), helpText, tokens::system12p5Regular(),
                   tokens::white60(), lines, 3);
        if (regions) regions->push_back({g.help, QStringLiteral("Drill helps with: ") + helpText});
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
    const QFontMetricsF countMetrics(fontShrunkToFit(tokens::mono32Medium(), misses, content.width(), 0.62));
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
    if (state() != State::targets || !mistypeOverflow_) return;
    const auto& target = *selectedTarget();
    const std::string owner = "training-mistypes-" + target.id;
    auto& panels = FloatingPanels::panels();
    if (panels.currentOwner() == owner) {
        panels.dismiss();
        return;
    }
    mistypePanelOwner_ = owner;
    // The list takes the place of the button's tooltip, which would lie under it.
    FloatingPanels::tooltips().hideNow(std::string(kMistypeOverflowTooltipId));
    FloatingPanels::showBelow(new TrainingMistypeExamplesPanel(uniqueMistypePairs(mistypePairs(target.id))), owner,
                              mistypeOverflow_);
}

std::pair<QString, QColor> TrainingTab::chipContent() const {
    switch (state()) {
        case State::loading: return {QStringLiteral("Loading"), tokens::blue()};
        case State::baseline: return {QStringLiteral("Collecting baseline"), tokens::blue()};
        case State::targets: {
            const auto kind = selectedTarget()->kind;
            return {kindChipTitle(kind), kindChipColor(kind)};
        }
        case State::watchlist: return {QStringLiteral("Watchlist pattern"), tokens::yellow()};
        case State::cleared: {
            const bool graduated = !dependencies_.store->snapshot()->graduated.empty();
            return {graduated ? QStringLiteral("Mastery held") : QStringLiteral("Queue clear"), tokens::tealLight()};
        }
    }
    return {};
}

// The card's painted texts get invisible labels in reading order, after the
// chip and before the card's buttons.
void TrainingTab::syncTextRegions() {
    TextRegions regions;
    {
        QPicture scratch;
        QPainter painter(&scratch);
        paintCard(painter, &regions);
    }
    while (textRegions_.size() < regions.size()) textRegions_.push_back(new AccessibleTextRegion(this));
    for (std::size_t i = 0; i < textRegions_.size(); ++i) {
        auto* region = textRegions_[i];
        if (i >= regions.size()) {
            region->hide();
            continue;
        }
        region->setText(regions[i].text);
        region->setGeometry(regions[i].rect.toAlignedRect());
        region->show();
    }
}

QStringList TrainingTab::accessibleCardTexts() const {
    QStringList texts;
    if (chip_ && chip_->isVisibleTo(this)) texts << chip_->title();
    for (const auto* region : textRegions_) {
        if (region->isVisibleTo(this)) texts << region->text();
    }
    return texts;
}

void TrainingTab::syncChildren() {
    const auto m = metrics();
    const State current = state();
    syncRail();

    // The header chip of the card.
    const auto [chipTitle, chipColor] = chipContent();
    if (!chip_) chip_ = new TrainingFocusKindChip(chipTitle, chipColor, this);
    chip_->setChip(chipTitle, chipColor);
    const QRectF card = cardRect();
    const QSize chipSize = chip_->sizeHint();
    chip_->setGeometry(int(card.left() + m.cardHorizontalPadding), int(card.top() + m.cardTopPadding + (20 - chipSize.height()) / 2.0),
                       chipSize.width(), chipSize.height());
    chip_->show();
    syncTextRegions();

    const TrainingFocusTarget* target = current == State::targets ? selectedTarget() : nullptr;
    const WatchlistPattern* pattern = current == State::watchlist ? selectedPattern() : nullptr;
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
    // The drill button of the target card ("Drill" and the glyph, the drill's
    // length after it) or of the watchlist card ("Drill watchlist", yellow).
    if (!target && !pattern) {
        if (drillButton_) drillButton_->hide();
        drillButtonFor_.reset();
    } else {
        const std::string id = target ? target->id : pattern->id;
        const auto source = target ? TrainingFocusDrillSource::rank : TrainingFocusDrillSource::watchlist;
        const std::string meta = target ? trainingDrillMetaText(*target) : std::to_string(pattern->duration) + " min";
        const auto key = std::pair(std::string(target ? "rank\x1f" : "watchlist\x1f") + id + "\x1f" +
                                       (target ? target->glyph : pattern->glyph),
                                   meta);
        if (!drillButton_ || drillButtonFor_ != key) {
            delete drillButton_;
            const QString title = target ? QStringLiteral("Drill ") + QString::fromStdString(target->glyph)
                                         : QStringLiteral("Drill watchlist");
            drillButton_ = new ActionButton(
                ActionButton::Content(title, QStringLiteral("play.fill"),
                                      target ? ActionButtonStyle::primary : ActionButtonStyle::yellow,
                                      QString::fromStdString(meta)),
                false, [this, id, source] { handleDrill(id, source); }, this);
            drillButton_->setObjectName(QStringLiteral("trainingDrillButton"));
            drillButton_->setFocusPolicy(Qt::NoFocus);
            drillButtonFor_ = key;
        }
        const QRectF button = target ? targetCardGeometry(*target).button : drillButtonRect();
        const qreal inner = card.width() - 2 * m.cardHorizontalPadding;
        // Wider than the metrics' width when its title and meta need it, never wider than the card.
        const qreal width = std::min(inner, std::max<qreal>(button.width(), drillButton_->sizeHint().width()));
        drillButton_->setGeometry(QRectF(button.right() - width, button.top(), width, button.height()).toAlignedRect());
        drillButton_->show();
        drillButton_->raise();
    }
    placeReturnBadge(false);

    // The "+N more" under the recent mistypes opens the panel of all of them.
    const auto rows = mistypeRows();
    if (!rows || rows->overflow.isEmpty()) {
        if (mistypeOverflow_) mistypeOverflow_->hide();
    } else {
        if (!mistypeOverflow_) {
            mistypeOverflow_ = new TrainingMistypeOverflowButton([this] { toggleMistypePanel(); }, this);
            new TooltipAnchor(mistypeOverflow_, QString::fromUtf8(TrainingMistypeOverflowButton::kTooltip),
                              QString::fromLatin1(kMistypeOverflowTooltipId));
        }
        mistypeOverflow_->setHiddenCount(static_cast<int>(rows->rows.hidden));
        mistypeOverflow_->setGeometry(rows->overflow.toAlignedRect());
        mistypeOverflow_->show();
        mistypeOverflow_->raise();
    }
    // Another target, another card or no card: its panel goes.
    const std::string owner = target ? "training-mistypes-" + target->id : std::string();
    if (!mistypePanelOwner_.empty() && mistypePanelOwner_ != owner) {
        if (auto* panels = FloatingPanels::existingPanels()) panels->hide(mistypePanelOwner_);
        mistypePanelOwner_.clear();
    }

    // The cleared card's footer: "Drill watchlist" opens the first pattern's
    // card; "Refresh …" takes a fresh look at the first graduated pattern due.
    if (current != State::cleared) {
        if (clearedWatchlist_) clearedWatchlist_->hide();
        if (clearedRefresh_) clearedRefresh_->hide();
    } else {
        const auto& snapshot = *dependencies_.store->snapshot();
        if (!clearedWatchlist_) {
            clearedWatchlist_ = new TrainingPlainButton(QStringLiteral("Drill watchlist"), [this] {
                if (!watchlist().empty()) select(watchlist().front().id);
            }, this);
        }
        clearedWatchlist_->setEnabled(!snapshot.watchlist.empty());
        clearedWatchlist_->setGeometry(clearedWatchlistButtonRect().toAlignedRect());
        clearedWatchlist_->show();
        const auto due = trainingGraduatedChips(snapshot.graduated, 0).firstDue;
        if (!due) {
            if (clearedRefresh_) clearedRefresh_->hide();
        } else {
            if (!clearedRefresh_ || clearedRefreshFor_ != due->glyph) {
                delete clearedRefresh_;
                clearedRefresh_ = new ActionButton(
                    ActionButton::Content(QStringLiteral("Refresh ") + QString::fromStdString(due->glyph),
                                          QStringLiteral("play.fill"), ActionButtonStyle::primary, QStringLiteral("2 min")),
                    false, [this] {
                        const auto& shown = dependencies_.store->snapshot();
                        if (!shown) return;
                        const auto first = trainingGraduatedChips(shown->graduated, 0).firstDue;
                        if (first) handleDrill(first->id, TrainingFocusDrillSource::refresh);
                    },
                    this);
                clearedRefresh_->setFocusPolicy(Qt::NoFocus);
                clearedRefreshFor_ = due->glyph;
            }
            // Wider than the metrics' width when its title and meta need it, never wider than the card.
            const QRectF refresh = clearedRefreshButtonRect();
            const qreal inner = card.width() - 2 * m.cardHorizontalPadding - clearedWatchlist_->width() - 10;
            const qreal width = std::min(inner, std::max<qreal>(refresh.width(), clearedRefresh_->sizeHint().width()));
            clearedRefresh_->setGeometry(
                QRectF(refresh.right() - width, refresh.top(), width, refresh.height()).toAlignedRect());
            clearedRefresh_->show();
            clearedWatchlist_->move(clearedRefresh_->x() - 10 - clearedWatchlist_->width(), clearedWatchlist_->y());
        }
    }
    // Screen readers take the children in their order: the rail, then the card
    // from its chip and texts down to its buttons.
    for (auto* widget : railWidgets_) widget->raise();
    chip_->raise();
    for (auto* region : textRegions_) region->raise();
    for (QWidget* widget : std::initializer_list<QWidget*>{movementCard_, mistypeOverflow_, drillButton_,
                                                           clearedWatchlist_, clearedRefresh_, returnBadge_}) {
        if (widget) widget->raise();
    }
}

void TrainingTab::placeReturnBadge(bool animated) {
    const State current = state();
    const bool hasButton = (current == State::targets || current == State::watchlist) && drillButton_;
    if (!returnBadge_) {
        if (!hasButton) return;
        returnBadge_ = new ShortcutHintBadge(QStringLiteral("\u23CE"), this);
    }
    // At the top-right corner of the card's drill button, 3 right and 3 up.
    const QRect button = drillButton_ ? drillButton_->geometry() : drillButtonRect().toAlignedRect();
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

QWidget* TrainingTab::clearedWatchlistButton() const {
    return clearedWatchlist_ && clearedWatchlist_->isVisibleTo(this) ? clearedWatchlist_ : nullptr;
}

ActionButton* TrainingTab::clearedRefreshButton() const {
    return clearedRefresh_ && clearedRefresh_->isVisibleTo(this) ? clearedRefresh_ : nullptr;
}

TrainingMistypeOverflowButton* TrainingTab::mistypeOverflowButton() const {
    return mistypeOverflow_ && mistypeOverflow_->isVisibleTo(this) ? mistypeOverflow_ : nullptr;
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

void TrainingTab::paintWatchlist(QPainter& painter, const QRectF& card, const WatchlistPattern& pattern,
                                 TextRegions* regions) {
    const auto m = metrics();
    const QColor accent = tokens::yellow();
    paintFocusCard(painter, card, accent, false);
    const qreal left = card.left() + m.cardHorizontalPadding, width = card.width() - 2 * m.cardHorizontalPadding;
    qreal y = card.top() + m.cardTopPadding;
    const qreal chip = chipWidth(QStringLiteral("Watchlist pattern"));
    const QString caption = QStringLiteral("Not today's main focus");
    const QRectF captionRect(left + chip + 12, y, std::max<qreal>(0, width - chip - 12), 20);
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter, caption.toUpper());
    y += 20 + m.cardSpacing;

    // The glyph beside its verdict when both fit on one line, else above it.
    const qreal headlineTop = y;
    const QString glyph = QString::fromStdString(pattern.glyph);
    const QString verdict = QString::fromStdString(watchlistVerdict(pattern.rate));
    const QFont glyphFont = fontShrunkToFit(tokens::mono38Light(), glyph, width, 0.62);
    const QFontMetricsF glyphMetrics(glyphFont);
    const qreal glyphWidth = glyphMetrics.horizontalAdvance(glyph);
    const qreal verdictRoom = width - glyphWidth - 16;
    const QFont verdictFont = fontShrunkToFit(tokens::system18Regular(), verdict, std::max<qreal>(1, verdictRoom), 0.8);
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

    const qreal sentenceTop = y;
    const QString count = QString::fromStdString(formatCompactCount(static_cast<double>(pattern.count)));
    const QString sentence = glyph + QStringLiteral(" shows up ") + count +
                             QStringLiteral(" times in 14 days with a ") + QString::asprintf("%.0f", pattern.rate) +
                             QStringLiteral("% error rate. It is too rare to drag overall speed, common enough to "
                                            "feel distracting.");
    y = paintLines(painter, left, y, width, sentence, tokens::system14Medium(), tokens::white60(), m.bodyLineLimit, 3);
    const qreal sentenceBottom = y;
    y += m.cardSpacing;

    const QRectF button = drillButtonRect();
    const qreal fillHeight = std::max<qreal>(96, button.top() - m.cardSpacing - y);
    const QRectF frequency(left, y, std::min(width, m.miniCardFrequencyWidth), fillHeight);
    paintMiniCard(painter, frequency, QStringLiteral("Frequency"));
    const QRectF content = frequency.adjusted(14, 12 + 9 + 6, -14, -12);
    const QFont countFont = fontShrunkToFit(tokens::mono32Medium(), count, content.width(), 0.65);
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
    painter.setFont(fontShrunkToFit(tokens::mono10Medium(), missText, content.width(), 0.8));
    painter.setPen(accent);
    painter.drawText(QRectF(content.left(), content.top() + countHeight + 4 + small + 6, content.width(), small),
                     Qt::AlignLeft | Qt::AlignVCenter, missText);

    const QRectF why(frequency.right() + 12, y, std::max<qreal>(0, left + width - frequency.right() - 12), fillHeight);
    const QString reason = QString::fromStdString(pattern.watchlistReason);
    if (why.width() > 40) {
        paintMiniCard(painter, why, QStringLiteral("Why it is watchlisted"));
        const QFontMetricsF reasonMetrics(tokens::system12p5Regular());
        const int lines = std::max(1, int((why.height() - 12 - 9 - 6 - 12) / (reasonMetrics.height() + 3)));
        paintLines(painter, why.left() + 14, why.top() + 12 + 9 + 6 + 6, why.width() - 28, reason,
                   tokens::system12p5Regular(), tokens::white60(), lines, 3);
    }
    // The drill button is a child (syncChildren).
    if (regions) {
        regions->push_back({captionRect, caption});
        regions->push_back({QRectF(left, headlineTop, width, sentenceTop - headlineTop),
                            glyph + QStringLiteral(", ") + verdict});
        regions->push_back({QRectF(left, sentenceTop, width, sentenceBottom - sentenceTop), sentence});
        regions->push_back({frequency, QStringLiteral("Frequency: ") + count + QStringLiteral(", last 14 days, ") +
                                           missText});
        if (why.width() > 40) regions->push_back({why, QStringLiteral("Why it is watchlisted: ") + reason});
    }
}

void TrainingTab::paintCleared(QPainter& painter, const QRectF& card, const TrainingSnapshot& snapshot,
                               TextRegions* regions) {
    const auto m = metrics();
    const bool hasGraduations = !snapshot.graduated.empty();
    const auto chips = trainingGraduatedChips(snapshot.graduated, m.graduatedChipLimit);
    paintFocusCard(painter, card, tokens::teal(), false);
    const qreal left = card.left() + m.cardHorizontalPadding, width = card.width() - 2 * m.cardHorizontalPadding;
    const qreal top = card.top() + m.cardTopPadding;
    const qreal chip = chipWidth(hasGraduations ? QStringLiteral("Mastery held") : QStringLiteral("Queue clear"));
    const QString caption =
        hasGraduations ? counted(qint64(snapshot.graduated.size()), QStringLiteral("graduation in 14 days"),
                                 QStringLiteral("graduations in 14 days"))
                       : QStringLiteral("No graduations yet");
    const QRectF captionRect(left + chip + 12, top, std::max<qreal>(0, width - chip - 12), 20);
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter, caption.toUpper());
    const QString headline = QStringLiteral("No high-impact drills queued right now.");
    const qreal headlineTop = top + 20 + m.cardSpacing;
    qreal y = paintLines(painter, left, headlineTop, width, headline, tokens::system18Regular(), tokens::white95(),
                         m.headlineLineLimit);
    const QString explanation =
        hasGraduations ? QStringLiteral("We will surface a new target when a pattern is worth focused practice. Until "
                                        "then, keep what you have already fixed from drifting back.")
                       : QStringLiteral("Training will surface a target when a pattern has enough data and enough "
                                        "projected impact for focused practice.");
    const qreal explanationTop = y + 8;
    y = paintLines(painter, left, explanationTop, width, explanation, tokens::system14Medium(), tokens::white60(),
                   m.bodyLineLimit, 3);
    const qreal explanationBottom = y;
    y += m.cardSpacing;
    const qreal miniHeight = std::max<qreal>(110, card.bottom() - m.cardBottomPadding - kFooterHeight - 12 - y);
    constexpr qreal kFillSpacing = 12, kMiniInset = 14, kMiniContentTop = 34, kChipSpacing = 6;
    const qreal heldWidth = std::min(m.miniCardFrequencyWidth, width);
    const QRectF held(left, y, heldWidth, miniHeight);
    paintMiniCard(painter, held, QStringLiteral("Graduated, holding"));
    painter.setFont(tokens::mono32Medium());
    painter.setPen(tokens::white95());
    const QString heldCount = grouped(qlonglong(snapshot.graduated.size()));
    painter.drawText(held.adjusted(kMiniInset, 30, -kMiniInset, 0), Qt::AlignLeft | Qt::AlignTop, heldCount);
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    const QString heldText = hasGraduations ? QStringLiteral("patterns mastered") : QStringLiteral("patterns tracked");
    painter.drawText(held.adjusted(kMiniInset, 74, -kMiniInset, 0), Qt::AlignLeft | Qt::AlignTop, heldText);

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
    const QString tally = QStringLiteral("%1 due · %2 holding").arg(chips.dueCount).arg(chips.holdingCount);
    painter.drawText(QRectF(due.left() + kMiniInset, flowTop + flowHeight + (items.empty() ? 0 : 8), flowWidth, 16),
                     Qt::AlignLeft, tally);
    // The watchlist and refresh buttons are children (syncChildren).
    if (regions) {
        QStringList chipTexts;
        for (const auto& chip : flow) chipTexts << chip.text;
        regions->push_back({captionRect, caption});
        regions->push_back({QRectF(left, headlineTop, width, explanationTop - headlineTop), headline});
        regions->push_back({QRectF(left, explanationTop, width, explanationBottom - explanationTop), explanation});
        regions->push_back({held, QStringLiteral("Graduated, holding: ") + heldCount + QLatin1Char(' ') + heldText});
        regions->push_back({due, QStringLiteral("Due for refresh: ") +
                                     (chipTexts.isEmpty() ? QString() : chipTexts.join(QStringLiteral(", ")) +
                                                                            QStringLiteral(", ")) +
                                     tally});
    }
}

}  // namespace tarnwick
