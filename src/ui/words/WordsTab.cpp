#include "ui/words/WordsTab.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "dashboard/ProblemWordPresentation.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/ShortcutHintState.hpp"
#include "shared/TaskPool.hpp"
#include "ui/shared/Cards.hpp"
#include "ui/shared/CountUpNumber.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Interaction.hpp"
#include "ui/shared/MotionPresets.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/ShortcutHints.hpp"
#include "ui/shared/Symbols.hpp"
#include "ui/shared/TrendWithAttribution.hpp"
#include "ui/words/KeystrokeReplayView.hpp"

namespace tarnwick {

namespace P = ProblemWordPresentation;

namespace {

// Column widths of the header and the rows; 0 is flexible.
constexpr int kColumnWidths[7] = {28, 0, 0, 90, 55, 75, 20};
constexpr int kColumnSpacing = 8;
// The rows a switch to the tab builds before its first frame: a screenful at the window's size.
constexpr std::size_t kRowsBeforeFirstFrame = 10;

const QColor kTeal(56, 178, 172);
const QColor kOrange(237, 137, 54);
const QColor kRed(252, 129, 129);
const QColor kYellow(236, 201, 75);

QColor white(qreal opacity) { return QColor::fromRgbF(1, 1, 1, opacity); }

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    if (palette.color(QPalette::WindowText) == color) return;
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// A palette colour rather than a style sheet: a widget with its own style sheet
// costs a style of its own and a polish, which the list pays per cell on a switch.
QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color) {
    auto* label = new QLabel(text);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

void setLabelText(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

// Places `cell` in column `column` of a row or header.
void addCell(QHBoxLayout* row, QWidget* cell, int column) {
    if (kColumnWidths[column] > 0) {
        cell->setFixedWidth(kColumnWidths[column]);
        row->addWidget(cell, 0);
    } else {
        cell->setMinimumWidth(0);
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(cell, 1);
    }
}

QColor errorRateColor(double errorRate) {
    switch (P::errorRateTone(errorRate)) {
        case P::ErrorRateTone::red: return kRed;
        case P::ErrorRateTone::orange: return kOrange;
        case P::ErrorRateTone::yellow: return kYellow;
        case P::ErrorRateTone::plain: return white(0.6);
    }
    return white(0.6);
}

QColor trendColor(P::TrendOutcome outcome) {
    switch (outcome) {
        case P::TrendOutcome::improving: return kTeal;
        case P::TrendOutcome::stable: return white(0.4);
        case P::TrendOutcome::regressing: return kOrange;
    }
    return white(0.4);
}

// The row's chevron: points right, turns down while the row is expanded.
class Chevron final : public QWidget {
public:
    Chevron() {
        setFixedSize(20, 14);
        animation_.setDuration(150);
        animation_.setEasingCurve(easeInOutCurve());
        connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            angle_ = value.toReal();
            update();
        });
    }
    void setExpanded(bool expanded, bool animated) {
        const qreal target = expanded ? 90 : 0;
        animation_.stop();
        if (!animated) {
            angle_ = target;
            update();
            return;
        }
        animation_.setStartValue(angle_);
        animation_.setEndValue(target);
        animation_.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(angle_);
        QPainterPath path;
        path.moveTo(-2, -4);
        path.lineTo(2, 0);
        path.lineTo(-2, 4);
        painter.setPen(QPen(white(0.4), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    }

private:
    qreal angle_ = 0;
    QVariantAnimation animation_;
};

MotionTiming countUpTiming() { return {easeOutCurve(), 300}; }

}  // namespace

// --- row

WordsTabRow::WordsTabRow(int rank, const DatabaseManager::ProblemWord& word,
                         const std::vector<DrillAttribution>& attributions, const ProblemWordsStore::TrendSignals& signals,
                         bool animateValues, DatabaseManager* db,
                         std::function<std::optional<std::vector<KeystrokeReplayStep>>(const std::string&)> replayLoader,
                         QWidget* parent)
    : QWidget(parent), db_(db), replayLoader_(std::move(replayLoader)), cells_(new QWidget), chevron_(new Chevron) {
    setObjectName(QStringLiteral("wordRow"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 1);  // the divider below
    column->setSpacing(0);
    auto* row = new QHBoxLayout(cells_);
    row->setContentsMargins(6, 10, 6, 10);
    row->setSpacing(kColumnSpacing);

    auto* rankLabel = makeLabel({}, tokens::system11Regular(), white(0.4));
    auto* wordLabel = makeLabel({}, tokens::mono11Bold(), white(0.95));
    wordLabel->setObjectName(QStringLiteral("word"));
    QFont struck = tokens::mono11Medium();
    struck.setStrikeOut(true);
    auto* mistype = makeLabel({}, struck, QColor(237, 137, 54, 178));

    auto* rateCell = new QWidget;
    rateRow_ = new QHBoxLayout(rateCell);
    rateRow_->setContentsMargins(0, 0, 0, 0);
    rateRow_->setSpacing(4);
    auto* percent = new QWidget;
    auto* percentRow = new QHBoxLayout(percent);
    percentRow->setContentsMargins(0, 0, 0, 0);
    percentRow->setSpacing(0);
    rate_ = new CountUpNumber(0, 0);
    rate_->setObjectName(QStringLiteral("errorRate"));
    rate_->setFont(tokens::system11Semibold());
    percentRow->addWidget(rate_);
    percentSign_ = makeLabel(QStringLiteral("%"), tokens::system11Semibold(), white(0.6));
    percentRow->addWidget(percentSign_);
    rateRow_->addWidget(percent);
    rateRow_->addStretch(1);

    auto* errorsCell = new QWidget;
    auto* errorsRow = new QHBoxLayout(errorsCell);
    errorsRow->setContentsMargins(0, 0, 0, 0);
    errorsRow->setSpacing(0);
    errorsRow->addWidget(makeLabel(QStringLiteral("\u00d7"), tokens::system11Regular(), white(0.6)));
    errors_ = new CountUpNumber(0, 0);
    errors_->setObjectName(QStringLiteral("errorCount"));
    errors_->setFont(tokens::system11Regular());
    errors_->setColor(white(0.6));
    errorsRow->addWidget(errors_);
    errorsRow->addStretch(1);

    auto* lastSeen = makeLabel({}, tokens::system10Medium(), white(0.4));

    labels_ = {rankLabel, wordLabel, mistype, nullptr, nullptr, lastSeen};
    QWidget* cells[7] = {rankLabel, wordLabel, mistype, rateCell, errorsCell, lastSeen, chevron_};
    for (int i = 0; i < 7; ++i) addCell(row, cells[i], i);
    column->addWidget(cells_);
    setContent(rank, word, attributions, signals, animateValues);
}

void WordsTabRow::setContent(int rank, const DatabaseManager::ProblemWord& word,
                             const std::vector<DrillAttribution>& attributions,
                             const ProblemWordsStore::TrendSignals& signals, bool animateValues) {
    const bool sameWord = hasContent_ && word.finalWord == word_.finalWord;
    // Another word at this place: its own replay, not the one of the word before.
    if (!sameWord && expanded_) setExpanded(false);
    const bool valuesChanged = !hasContent_ || word.errorRate != word_.errorRate || word.totalErrors != word_.totalErrors;
    word_ = word;
    hasContent_ = true;

    const auto display = QString::fromStdString(DatabaseManager::displayWord(word.finalWord));
    setLabelText(labels_[0], QString::number(rank));
    setLabelText(labels_[1], display);
    setLabelText(labels_[2], QString::fromStdString(word.mostCommonMistype));
    setLabelText(labels_[5], QString::fromStdString(P::formatLastSeen(word.lastSeen)));
    const auto rateColor = errorRateColor(word.errorRate);
    rate_->setColor(rateColor);
    setTextColor(percentSign_, rateColor);
    // A refresh moves the numbers without counting up again; the count-up is the tab's showing.
    if (valuesChanged && animateValues) {
        rate_->setValue(word.errorRate * 100, std::nullopt);
        errors_->setValue(static_cast<double>(word.totalErrors), std::nullopt);
    }
    setTrend(P::attribution(word.finalWord, attributions), signals);
    if (accessibleName() != display) setAccessibleName(display);
}

void WordsTabRow::setTrend(const std::optional<DrillAttribution>& attribution,
                           const ProblemWordsStore::TrendSignals& signals) {
    auto trend = P::combinedTrend(word_.finalWord, attribution, signals);
    const QString id = QStringLiteral("word-") + QString::fromStdString(word_.finalWord);
    if (trend == shownTrend_ && (!trendArrow_ || static_cast<TrendWithAttribution*>(trendArrow_)->anchorId() == id)) {
        return;
    }
    delete trendArrow_;
    trendArrow_ = nullptr;
    shownTrend_ = trend;
    if (!trend) return;
    trendArrow_ = new TrendWithAttribution(QString::fromStdString(trend->symbol), trendColor(trend->outcome),
                                           attribution, id, trend->tooltipText);
    trendArrow_->setObjectName(QStringLiteral("trendArrow"));
    rateRow_->insertWidget(1, trendArrow_);  // after the percentage, before the stretch
}

QString WordsTabRow::cellText(int columnIndex) const {
    if (columnIndex == 3) return rate_->text() + QStringLiteral("%");
    if (columnIndex == 4) return QStringLiteral("\u00d7") + errors_->text();
    if (columnIndex < 0 || columnIndex >= static_cast<int>(labels_.size()) || !labels_[columnIndex]) return {};
    return labels_[columnIndex]->text();
}

void WordsTabRow::animateValues() {
    rate_->setValue(word_.errorRate * 100, countUpTiming());
    errors_->setValue(static_cast<double>(word_.totalErrors), countUpTiming());
}

void WordsTabRow::setExpanded(bool expanded) {
    if (expanded_ == expanded) return;
    expanded_ = expanded;
    static_cast<Chevron*>(chevron_)->setExpanded(expanded, isVisible());
    if (expanded) {
        // A fresh view each time: it loads and plays from the start.
        auto* holder = new QWidget;
        holder->setObjectName(QStringLiteral("expandedContent"));
        auto* padding = new QVBoxLayout(holder);
        padding->setContentsMargins(6, 4, 6, 4);
        padding->addWidget(new KeystrokeReplayView(word_.finalWord, db_, replayLoader_));
        replay_ = holder;
        layout()->addWidget(holder);
    } else if (replay_) {
        delete replay_.data();
    }
}

void WordsTabRow::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void WordsTabRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (selected_) painter.fillRect(rect().adjusted(0, 0, 0, -1), white(0.04));
    painter.fillRect(QRect(0, height() - 1, width(), 1), white(0.02));
}

void WordsTabRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && cells_->geometry().contains(event->pos())) {
        Q_EMIT tapped();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// --- tab

WordsTab::WordsTab(Dependencies dependencies, QWidget* parent)
    : QWidget(parent),
      dependencies_(std::move(dependencies)),
      store_(dependencies_.store),
      drillButton_(new QPushButton),
      drillBadge_(new ShortcutHintBadge(QStringLiteral("T"))),
      bodyLayout_(new QVBoxLayout) {
    setObjectName(QStringLiteral("wordsTab"));
    if (!dependencies_.currentLayoutID) dependencies_.currentLayoutID = [] { return std::string(); };
    if (!dependencies_.lastDrilledTimestamps) {
        dependencies_.lastDrilledTimestamps = [db = dependencies_.db](const std::vector<std::string>& words,
                                                                      const std::string& layoutID) {
            return db ? db->fetchLastDrilledTimestamps(words, layoutID) : std::map<std::string, std::int64_t>{};
        };
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 16);
    outer->setSpacing(10);
    auto* card = new GlassCard;
    outer->addWidget(card, 1);
    auto* cardColumn = card->contentLayout();
    cardColumn->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 10);
    auto* caption = makeLabel(QStringLiteral("PROBLEM WORDS"), withLetterSpacing(tokens::system11Medium(), 0.66),
                              white(0.4));
    header->addWidget(caption);
    header->addStretch(1);
    drillButton_->setObjectName(QStringLiteral("practiceWeakWords"));
    drillButton_->setText(QStringLiteral("Practice Weak Words"));
    drillButton_->setAccessibleName(QStringLiteral("Practice Weak Words"));
    drillButton_->setIcon(symbolIcon("bolt.fill", kTeal));
    drillButton_->setIconSize(QSize(11, 11));
    drillButton_->setFont(tokens::system12Semibold());
    drillButton_->setCursor(Qt::PointingHandCursor);
    new HoverBrightenOverlay(drillButton_, 12);
    connect(drillButton_, &QPushButton::clicked, this, [this] { startProblemWordsDrill(); });
    header->addWidget(drillButton_);
    drillBadge_->setParent(card);
    cardColumn->addLayout(header);
    cardColumn->addLayout(bodyLayout_, 1);

    // Window-wide while the tab is shown, so they work wherever the focus is;
    // each is off while its action has nothing to act on.
    auto addShortcut = [this](const QKeySequence& keys, auto action) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
        return shortcut;
    };
    listShortcuts_ = {addShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), [this] { startProblemWordsDrill(); }),
                      addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down), [this] { selectNext(); }),
                      addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up), [this] { selectPrevious(); })};
    returnShortcuts_ = {addShortcut(QKeySequence(Qt::Key_Return), [this] { toggleSelected(); }),
                        addShortcut(QKeySequence(Qt::Key_Enter), [this] { toggleSelected(); })};
    setFocusPolicy(Qt::StrongFocus);

    storeConnection_ = store_->changed.connect([this] { storeChanged(); });
    storeChanged();
}

WordsTab::~WordsTab() {
    if (drillTask_) drillTask_->store(true);
}

void WordsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    auto& hints = shortcutHintState(this);
    commandConnection_ = hints.commandHeldChanged.connect([this](bool held) { followCommandKey(held); });
    followCommandKey(hints.isCommandHeld());
    if (!animateValues_) {
        animateValues_ = true;
        for (const auto& row : rows_) {
            if (row) row->animateValues();
        }
    }
    store_->start();
    store_->requestRefresh(ProblemWordsStore::RefreshReason::foreground);
}

void WordsTab::hideEvent(QHideEvent* event) {
    if (!event->spontaneous() && drillTask_) drillTask_->store(true);
    commandConnection_ = {};
    QWidget::hideEvent(event);
}

void WordsTab::followCommandKey(bool held) {
    drillBadge_->setShown(held);
    if (listBadge_) listBadge_->setShown(held);
    drillBadge_->adjustSize();
    const auto corner = drillButton_->mapTo(drillBadge_->parentWidget(), drillButton_->rect().topRight());
    drillBadge_->move(corner.x() - drillBadge_->width() / 2 + 3, corner.y() - drillBadge_->height() / 2 - 3);
    drillBadge_->raise();
}

QString WordsTab::bodyText() const { return bodyLabel_ ? bodyLabel_->text() : QString(); }

std::vector<WordsTabRow*> WordsTab::rows() const {
    std::vector<WordsTabRow*> result;
    for (const auto& row : rows_) result.push_back(row.data());
    return result;
}

void WordsTab::storeChanged() {
    const auto& words = store_->words();
    const bool sequenceChanged =
        !std::equal(words.begin(), words.end(), shownWords_.begin(), shownWords_.end(),
                    [](const auto& a, const auto& b) { return a.finalWord == b.finalWord; });
    if (sequenceChanged && shownLoaded_) {
        if (selectedIndex_ && *selectedIndex_ >= static_cast<int>(words.size())) selectedIndex_.reset();
        if (expandedWord_ && std::none_of(words.begin(), words.end(), [this](const auto& w) {
                return w.finalWord == *expandedWord_;
            })) {
            expandedWord_.reset();
        }
    }
    if (shownLoaded_ != store_->hasLoaded() || words != shownWords_ || store_->attributions().size() != shownAttributions_.size() ||
        store_->trendSignals() != shownSignals_ ||
        !std::equal(store_->attributions().begin(), store_->attributions().end(), shownAttributions_.begin(),
                    shownAttributions_.end(), [](const auto& a, const auto& b) {
                        return a.pattern == b.pattern && a.improvementPct == b.improvementPct;
                    })) {
        showBody();
    }
    updateRows();
    updateDrillButton();
}

void WordsTab::showBody() {
    shownWords_ = store_->words();
    shownAttributions_ = store_->attributions();
    shownSignals_ = store_->trendSignals();
    shownLoaded_ = store_->hasLoaded();

    if (shownWords_.empty()) {
        if (list_) delete list_.data();
        rows_.clear();
        listBadge_ = nullptr;
        const auto text = QString::fromUtf8(shownLoaded_.value_or(false) ? kEmptyText : kLoadingText);
        if (!bodyLabel_) {
            bodyLabel_ = makeLabel(text, tokens::system13Regular(), white(0.6));
            bodyLabel_->setObjectName(QStringLiteral("wordsBodyText"));
            bodyLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            bodyLabel_->setContentsMargins(0, 40, 0, 40);
            bodyLayout_->addWidget(bodyLabel_, 1, Qt::AlignTop);
        }
        setLabelText(bodyLabel_, text);
        bodyLabel_->setAccessibleName(text);
        return;
    }
    if (bodyLabel_) delete bodyLabel_.data();
    if (!list_) buildList();
    showRows();
}

void WordsTab::buildList() {
    list_ = new QWidget;
    list_->setObjectName(QStringLiteral("problemWordsList"));
    auto* column = new QVBoxLayout(list_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("columnHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(6, 8, 6, 8);
    headerRow->setSpacing(kColumnSpacing);
    const char* captions[7] = {"#", "WORD", "MISTYPE", "ERROR RATE", "ERRORS", "LAST SEEN", ""};
    for (int i = 0; i < 7; ++i) {
        addCell(headerRow, makeLabel(QString::fromUtf8(captions[i]), withLetterSpacing(tokens::system10Medium(), 0.45),
                                     white(0.4)),
                i);
    }
    listBadge_ = new ShortcutHintBadge(QStringLiteral("\u2191\u2193"), header);
    column->addWidget(header);
    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, white(0.04));
    divider->setPalette(dividerPalette);
    column->addWidget(divider);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rowsHost = new QWidget;
    rowsColumn_ = new QVBoxLayout(rowsHost);
    rowsColumn_->setContentsMargins(0, 0, 0, 0);
    rowsColumn_->setSpacing(0);
    rowsColumn_->addStretch(1);
    scroll->setWidget(rowsHost);
    // The card shows through; no style sheet, which every row below would inherit.
    scroll->viewport()->setAutoFillBackground(false);
    rowsHost->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    bodyLayout_->addWidget(list_, 1);
    followCommandKey(shortcutHintState(this).isCommandHeld());
    listBadge_->adjustSize();
    listBadge_->move(header->width() - listBadge_->width(), (header->sizeHint().height() - listBadge_->height()) / 2);
}

// Row i shows word i: a refresh updates the rows in place, so an expanded row
// whose word stayed keeps playing and only what changed is laid out again.
// Before the tab's first frame only a screenful of rows is built; the rest
// follow right after it (see paintEvent).
void WordsTab::showRows() {
    while (rows_.size() > shownWords_.size()) {
        delete rows_.back().data();
        rows_.pop_back();
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i]->setContent(static_cast<int>(i) + 1, shownWords_[i], shownAttributions_, shownSignals_,
                             animateValues_);
    }
    const auto wanted = hasPainted_ ? shownWords_.size() : std::min(shownWords_.size(), kRowsBeforeFirstFrame);
    for (std::size_t i = rows_.size(); i < wanted; ++i) {
        auto* row = new WordsTabRow(static_cast<int>(i) + 1, shownWords_[i], shownAttributions_, shownSignals_,
                                    animateValues_, dependencies_.db, dependencies_.replayLoader);
        connect(row, &WordsTabRow::tapped, this, [this, row] { toggleExpanded(row->finalWord()); });
        rowsColumn_->insertWidget(static_cast<int>(i), row);
        rows_.emplace_back(row);
    }
}

void WordsTab::paintEvent(QPaintEvent*) {
    if (hasPainted_) return;
    hasPainted_ = true;
    if (rows_.size() >= shownWords_.size()) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!list_) return;
            showRows();
            updateRows();
        },
        Qt::QueuedConnection);
}

void WordsTab::updateRows() {
    for (auto* shortcut : listShortcuts_) shortcut->setEnabled(!store_->words().empty());
    for (auto* shortcut : returnShortcuts_) shortcut->setEnabled(selectedIndex_.has_value());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (!rows_[i]) continue;
        rows_[i]->setSelected(selectedIndex_ == static_cast<int>(i));
        rows_[i]->setExpanded(expandedWord_ == rows_[i]->finalWord());
    }
}

void WordsTab::updateDrillButton() {
    const bool disabled = store_->words().empty() || isLoadingDrill_;
    drillButton_->setEnabled(!disabled);
    // Drawn at 0.4 opacity while disabled: every colour of the button scaled.
    const double opacity = disabled ? 0.4 : 1.0;
    drillButton_->setStyleSheet(
        QStringLiteral("QPushButton { color: rgba(56,178,172,%1); padding: 6px 12px; border-radius: 12px;"
                       " border: 1px solid rgba(56,178,172,%2);"
                       " background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 rgba(56,178,172,%3),"
                       " stop:1 rgba(56,178,172,%4)); }")
            .arg(opacity)
            .arg(0.3 * opacity)
            .arg(0.2 * opacity)
            .arg(0.05 * opacity));
    drillButton_->setIcon(symbolIcon("bolt.fill", tokens::withOpacity(kTeal, opacity)));
}

void WordsTab::toggleExpanded(const std::string& finalWord) {
    if (expandedWord_ == finalWord) expandedWord_.reset();
    else expandedWord_ = finalWord;
    updateRows();
}

void WordsTab::selectNext() {
    const int count = static_cast<int>(store_->words().size());
    if (count == 0) return;
    selectedIndex_ = selectedIndex_ ? std::min(*selectedIndex_ + 1, count - 1) : 0;
    updateRows();
}

void WordsTab::selectPrevious() {
    if (store_->words().empty()) return;
    selectedIndex_ = selectedIndex_ ? std::max(*selectedIndex_ - 1, 0) : 0;
    updateRows();
}

void WordsTab::toggleSelected() {
    const auto& words = store_->words();
    if (!selectedIndex_ || *selectedIndex_ < 0 || *selectedIndex_ >= static_cast<int>(words.size())) return;
    toggleExpanded(words[static_cast<std::size_t>(*selectedIndex_)].finalWord);
}

void WordsTab::startProblemWordsDrill() {
    if (isLoadingDrill_) return;
    isLoadingDrill_ = true;
    updateDrillButton();
    auto words = store_->words();
    const auto layoutID = dependencies_.currentLayoutID();
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    drillTask_ = cancelled;
    QPointer<WordsTab> guard(this);
    auto& main = MainThreadExecutor::current();
    TaskPool::shared().submit(TaskPriority::userInitiated, [guard, &main, cancelled, words = std::move(words), layoutID,
                                                            read = dependencies_.lastDrilledTimestamps]() mutable {
        std::vector<std::string> finalWords;
        for (const auto& word : words) finalWords.push_back(word.finalWord);
        std::map<std::string, std::int64_t> lastDrilled;
        try {
            if (!cancelled->load()) lastDrilled = read(finalWords, layoutID);
        } catch (...) {
            lastDrilled.clear();  // built from the store's order, as if nothing was drilled yet
        }
        auto ordered = P::orderByLastDrilled(std::move(words), lastDrilled);
        main.post([guard, cancelled, ordered = std::move(ordered)] {
            if (!guard) return;
            guard->isLoadingDrill_ = false;
            guard->updateDrillButton();
            if (cancelled->load()) return;
            if (guard->dependencies_.onStartDrill) guard->dependencies_.onStartDrill(P::makeProblemWordsDiagnosis(ordered));
        });
    });
}

}  // namespace tarnwick
