#include "ui/training/TrainingTab.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPicture>
#include <QPointer>
#include <QShortcut>
#include <QHideEvent>
#include <QResizeEvent>
#include <QShowEvent>

#include <algorithm>

#include "curriculum/GraduationToastText.hpp"
#include "shared/MonotonicClock.hpp"
#include "training/TrainingPrewarm.hpp"
#include "ui/drill/TrainingMistypeViews.hpp"
#include "ui/keyboard/BigramVizCard.hpp"
#include "ui/shared/AccessibleRegions.hpp"
#include "ui/shared/AppToastHost.hpp"
#include "ui/shared/Buttons.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/FloatingPanels.hpp"
#include "ui/shared/ShortcutHints.hpp"
#include "ui/shared/TooltipAnchor.hpp"
#include "ui/training/TrainingBaselineCard.hpp"
#include "ui/training/TrainingClearedCard.hpp"
#include "ui/training/TrainingFocusDrillHelp.hpp"
#include "ui/training/TrainingFocusViews.hpp"
#include "ui/training/TrainingLoadingCard.hpp"
#include "ui/training/TrainingTargetCard.hpp"
#include "ui/training/TrainingWatchlistCard.hpp"
#include "view_components/AppToastCenter.hpp"

namespace tarnwick {

namespace {

constexpr const char* kMistypeOverflowTooltipId = "training-mistypes-more";
constexpr qreal kMargin = 24;

}  // namespace

TrainingTab::TrainingTab(Dependencies dependencies, QWidget* parent)
    : QWidget(parent),
      dependencies_(std::move(dependencies)),
      rail_(this, [this](std::size_t index) { railRowClicked(index); }) {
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
            summary = training_card_paint::counted(qint64(targets().size()), QStringLiteral("focus target"),
                                                   QStringLiteral("focus targets")) +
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

bool TrainingTab::clickRailRow(const std::string& id) { return rail_.click(railRows(), id); }

void TrainingTab::railRowClicked(std::size_t index) {
    const auto rows = railRows();
    if (index >= rows.size()) return;
    const auto& clicked = rows[index];
    select(clicked.kind == TrainingRail::Row::Kind::cleared ? std::nullopt : std::optional(clicked.id));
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
    for (QWidget* button : {static_cast<QWidget*>(clearedWatchlist_), static_cast<QWidget*>(clearedRefresh_)}) {
        if (button) keepToastsClearOf(button);
    }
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
            if (row.kind != TrainingRail::Row::Kind::target && row.kind != TrainingRail::Row::Kind::watchlist) continue;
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
    return QRectF(card.right() - m.cardHorizontalPadding - m.secondaryActionButtonWidth,
                  card.bottom() - m.cardBottomPadding - TrainingClearedCard::kFooterHeight,
                  m.secondaryActionButtonWidth, TrainingClearedCard::kFooterHeight);
}

QRectF TrainingTab::clearedWatchlistButtonRect() const {
    const QFontMetricsF font(tokens::system12Semibold());
    const qreal width = font.horizontalAdvance(QStringLiteral("Drill watchlist")) + 24;
    const auto& snapshot = dependencies_.store->snapshot();
    const bool due = snapshot && trainingGraduatedChips(snapshot->graduated, 0).firstDue.has_value();
    const QRectF refresh = clearedRefreshButtonRect();
    const qreal right = due ? refresh.left() - 10 : refresh.right();
    return QRectF(right - width, refresh.top(), width, TrainingClearedCard::kFooterHeight);
}

std::vector<TrainingRail::Row> TrainingTab::railRows() const {
    const State current = state();
    const TrainingRail::Content content{current == State::loading || current == State::baseline,
                                        current == State::cleared, targets(), watchlist(), selectedId_};
    return TrainingRail::rows(railRect(), metrics(), content);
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
    const auto m = metrics();
    switch (state()) {
        case State::loading: TrainingLoadingCard::paint(painter, card, m, regions); break;
        case State::baseline:
            TrainingBaselineCard::paint(painter, card, m, snapshot->daysCollected.value_or(0), regions);
            break;
        case State::targets: {
            const TrainingFocusTarget& target = *selectedTarget();
            // A key move's movement card, when shown, takes the place of the help column.
            const TrainingTargetCard::Content content{target, targets().size(), mistypePairs(target.id),
                                                      movementCard_ && movementCard_->isVisibleTo(this)};
            TrainingTargetCard::paint(painter, card, m, content, regions);
            break;
        }
        case State::watchlist:
            TrainingWatchlistCard::paint(painter, card, m, *selectedPattern(), drillButtonRect(), regions);
            break;
        case State::cleared: TrainingClearedCard::paint(painter, card, m, *snapshot, regions); break;
    }
}

void TrainingTab::syncRail() { rail_.sync(railRows(), metrics()); }

std::vector<TrainingFocusMistypePair> TrainingTab::mistypePairs(const std::string& targetId) const {
    const auto& snapshot = dependencies_.store->snapshot();
    if (!snapshot) return {};
    const auto found = snapshot->mistypePairsByTargetId.find(targetId);
    return found == snapshot->mistypePairsByTargetId.end() ? std::vector<TrainingFocusMistypePair>{} : found->second;
}

std::optional<TrainingTab::MistypeRows> TrainingTab::mistypeRows() const {
    if (state() != State::targets) return std::nullopt;
    const auto& target = *selectedTarget();
    const std::optional<TrainingTargetCard::MistypeLayout> layout =
        TrainingTargetCard::mistypeLayout(cardRect(), metrics(), target, mistypePairs(target.id));
    if (!layout) return std::nullopt;
    return MistypeRows{layout->rows, layout->overflow};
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
            return {TrainingTargetCard::chipTitle(kind), TrainingTargetCard::chipColor(kind)};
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
        const TrainingCardTextRegion& painted = regions[i];
        region->setText(painted.text);
        region->setGeometry(painted.rect.toAlignedRect());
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
    const QRectF card = cardRect();
    syncRail();
    syncChip(card, m);
    syncTextRegions();
    const TrainingFocusTarget* target = current == State::targets ? selectedTarget() : nullptr;
    const WatchlistPattern* pattern = current == State::watchlist ? selectedPattern() : nullptr;
    syncMovementCard(target, card, m);
    syncDrillButton(target, pattern, card, m);
    placeReturnBadge(false);
    syncMistypeOverflow(target);
    syncClearedButtons(current == State::cleared, card, m);
    raiseInReadingOrder();
}

// The header chip of the card.
void TrainingTab::syncChip(const QRectF& card, const TrainingFocusLayoutMetrics& m) {
    const auto [chipTitle, chipColor] = chipContent();
    if (!chip_) chip_ = new TrainingFocusKindChip(chipTitle, chipColor, this);
    chip_->setChip(chipTitle, chipColor);
    const QSize chipSize = chip_->sizeHint();
    chip_->setGeometry(int(card.left() + m.cardHorizontalPadding), int(card.top() + m.cardTopPadding + (20 - chipSize.height()) / 2.0),
                       chipSize.width(), chipSize.height());
    chip_->show();
}

// A key move whose movement has a type shows it in the help column.
void TrainingTab::syncMovementCard(const TrainingFocusTarget* target, const QRectF& card,
                                   const TrainingFocusLayoutMetrics& m) {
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
        movementCard_->setGeometry(TrainingTargetCard::geometry(card, m, *target).help.toAlignedRect());
        movementCard_->show();
    }
}

// The drill button of the target card ("Drill" and the glyph, the drill's
// length after it) or of the watchlist card ("Drill watchlist", yellow).
void TrainingTab::syncDrillButton(const TrainingFocusTarget* target, const WatchlistPattern* pattern,
                                  const QRectF& card, const TrainingFocusLayoutMetrics& m) {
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
        const QRectF button = target ? TrainingTargetCard::geometry(card, m, *target).button : drillButtonRect();
        const qreal inner = card.width() - 2 * m.cardHorizontalPadding;
        // Wider than the metrics' width when its title and meta need it, never wider than the card.
        const qreal width = std::min(inner, std::max<qreal>(button.width(), drillButton_->sizeHint().width()));
        drillButton_->setGeometry(QRectF(button.right() - width, button.top(), width, button.height()).toAlignedRect());
        drillButton_->show();
        drillButton_->raise();
    }
}

// The "+N more" under the recent mistypes opens the panel of all of them.
void TrainingTab::syncMistypeOverflow(const TrainingFocusTarget* target) {
    const auto rows = mistypeRows();
    if (!rows || rows->overflow.isEmpty()) {
        if (mistypeOverflow_) mistypeOverflow_->hide();
    } else {
        if (!mistypeOverflow_) {
            mistypeOverflow_ = new TrainingMistypeOverflowButton([this] { toggleMistypePanel(); }, this);
            // Below the button: above it the tooltip would cover the mistypes it speaks of.
            auto* tooltip = new TooltipAnchor(mistypeOverflow_, QString::fromUtf8(TrainingMistypeOverflowButton::kTooltip),
                                              QString::fromLatin1(kMistypeOverflowTooltipId));
            tooltip->setSide(TooltipSide::below);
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
}

// A toast rises above the cleared card's buttons instead of covering them.
void TrainingTab::keepToastsClearOf(QWidget* button) {
    if (auto* toasts = window()->findChild<AppToastHost*>()) toasts->addClearanceRegion(button);
}

// The cleared card's footer: "Drill watchlist" opens the first pattern's
// card; "Refresh …" takes a fresh look at the first graduated pattern due.
void TrainingTab::syncClearedButtons(bool cleared, const QRectF& card, const TrainingFocusLayoutMetrics& m) {
    if (!cleared) {
        if (clearedWatchlist_) clearedWatchlist_->hide();
        if (clearedRefresh_) clearedRefresh_->hide();
    } else {
        const auto& snapshot = *dependencies_.store->snapshot();
        if (!clearedWatchlist_) {
            clearedWatchlist_ = new TrainingPlainButton(QStringLiteral("Drill watchlist"), [this] {
                if (!watchlist().empty()) select(watchlist().front().id);
            }, this);
            keepToastsClearOf(clearedWatchlist_);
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
                keepToastsClearOf(clearedRefresh_);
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
}

// Screen readers take the children in their order: the rail, then the card
// from its chip and texts down to its buttons.
void TrainingTab::raiseInReadingOrder() {
    for (auto* widget : rail_.widgets()) widget->raise();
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

}  // namespace tarnwick
