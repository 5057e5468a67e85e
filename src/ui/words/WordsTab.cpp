#include "ui/words/WordsTab.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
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
#include <QtMath>
#include <QVBoxLayout>

#include <array>
#include <cmath>

#include "diagnostics/CaughtError.hpp"
#include "models/queries/ProblemWordQueries.hpp"
#include "models/queries/SpellingQueries.hpp"
#include "models/queries/WordHistoryQueries.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/TaskPool.hpp"
#include "ui/shared/Cards.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Interaction.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/MotionPresets.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/ShortcutHints.hpp"
#include "ui/shared/Symbols.hpp"
#include "ui/shared/TrendWithAttribution.hpp"
#include "ui/words/KeystrokeReplayView.hpp"
#include "view_components/CountUpText.hpp"
#include "view_components/ShortcutHintState.hpp"
#include "words/ProblemWordPresentation.hpp"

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

MotionTiming countUpTiming() { return {easeOutCurve(), 300}; }

}  // namespace

// --- row

namespace {

// The row's paddings around its cells and the height of its chevron.
constexpr int kRowPaddingX = 6;
constexpr int kRowPaddingY = 10;
constexpr int kChevronHeight = 14;
// Columns of the cells that are texts, as `cellText` numbers them.
enum WordsRowColumn { rankColumn, wordColumn, mistypeColumn, rateColumn, errorsColumn, lastSeenColumn, chevronColumn };

const QFont& wordsRowRankFont() { return tokens::system11Regular(); }
const QFont& wordsRowWordFont() { return tokens::mono11Bold(); }
const QFont& wordsRowMistypeFont() {
    static const QFont font = [] {
        QFont struck = tokens::mono11Medium();
        struck.setStrikeOut(true);
        return struck;
    }();
    return font;
}
const QFont& wordsRowRateFont() { return tokens::system11Semibold(); }
const QFont& wordsRowErrorsFont() { return tokens::system11Regular(); }
const QFont& wordsRowLastSeenFont() { return tokens::system10Medium(); }

// The cells' band without an arrow: the tallest line of the row's fonts, or the chevron.
int wordsRowTextHeight() {
    static const int height = [] {
        int tallest = kChevronHeight;
        for (const QFont* font : {&wordsRowRankFont(), &wordsRowWordFont(), &wordsRowMistypeFont(),
                                  &wordsRowRateFont(), &wordsRowErrorsFont(), &wordsRowLastSeenFont()}) {
            tallest = std::max(tallest, QFontMetrics(*font).height());
        }
        return tallest;
    }();
    return height;
}

// The width a label of `text` takes: its text's bounds.
int wordsRowLabelWidth(const QFont& font, const QString& text) {
    return QFontMetrics(font).boundingRect(0, 0, 2000, 2000, Qt::AlignLeft | Qt::AlignVCenter, text).width();
}

// A number cell's text for `value`, as the count shows it.
QString wordsRowNumber(double value) { return QString::fromStdString(countUpNumberText(value, 0)); }

// The width of the error rate's number: that of the value it counts to, so the
// "%" and the arrow after it stand still while it counts.
int wordsRowRateNumberWidth(double errorRate) {
    return qCeil(QFontMetricsF(wordsRowRateFont()).horizontalAdvance(wordsRowNumber(errorRate * 100))) + 2;
}

// The accessible stand-in for one painted cell: static text named by the cell's text.
class WordsTabCellAccessible final : public QAccessibleInterface {
public:
    WordsTabCellAccessible(WordsTabRow* row, int column) : row_(row), column_(column) {}
    bool isValid() const override { return row_; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return row_ ? row_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(row_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name && row_ ? row_->cellText(column_) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!row_) return {};
        const QRect cell = row_->cellRect(column_);
        return {row_->mapToGlobal(cell.topLeft()), cell.size()};
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        if (!row_ || !row_->isVisible()) state.invisible = true;
        return state;
    }

private:
    QPointer<WordsTabRow> row_;
    int column_;
};

// The row's accessible object: its text cells first, then its child widgets.
class WordsTabRowAccessible final : public QAccessibleWidget {
public:
    explicit WordsTabRowAccessible(WordsTabRow* row) : QAccessibleWidget(row) {}
    ~WordsTabRowAccessible() override {
        for (const auto id : cellIds_) {
            if (id) QAccessible::deleteAccessibleInterface(id);
        }
    }
    int childCount() const override { return kTextCells + QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0) return nullptr;
        if (index < kTextCells) return cell(index);
        return QAccessibleWidget::child(index - kTextCells);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < kTextCells; ++i) {
            if (cellIds_[i] && QAccessible::accessibleInterface(cellIds_[i]) == child) return i;
        }
        const int index = QAccessibleWidget::indexOfChild(child);
        return index < 0 ? -1 : index + kTextCells;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (auto* widgetChild = QAccessibleWidget::childAt(x, y)) return widgetChild;
        auto* row = static_cast<WordsTabRow*>(widget());
        const QPoint local = row->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < kTextCells; ++i) {
            if (row->cellRect(i).contains(local)) return cell(i);
        }
        return nullptr;
    }

private:
    static constexpr int kTextCells = lastSeenColumn + 1;
    QAccessibleInterface* cell(int column) const {
        if (!cellIds_[column]) {
            cellIds_[column] = QAccessible::registerAccessibleInterface(
                new WordsTabCellAccessible(static_cast<WordsTabRow*>(widget()), column));
        }
        return QAccessible::accessibleInterface(cellIds_[column]);
    }
    mutable std::array<QAccessible::Id, kTextCells> cellIds_{};
};

QAccessibleInterface* wordsTabRowAccessibleFactory(const QString&, QObject* object) {
    if (auto* row = qobject_cast<WordsTabRow*>(object)) return new WordsTabRowAccessible(row);
    return nullptr;
}

}  // namespace

WordsTabRow::WordsTabRow(int rank, const problem_word_queries::ProblemWord& word,
                         const std::vector<DrillAttribution>& attributions, const ProblemWordsStore::TrendSignals& signals,
                         bool animateValues, DatabaseManager* db,
                         std::function<std::optional<std::vector<KeystrokeReplayStep>>(const std::string&)> replayLoader,
                         std::function<double()> nowSeconds, QWidget* parent)
    : QWidget(parent), db_(db), replayLoader_(std::move(replayLoader)), nowSeconds_(std::move(nowSeconds)) {
    static const bool accessibleCells = [] {
        QAccessible::installFactory(wordsTabRowAccessibleFactory);
        return true;
    }();
    (void)accessibleCells;
    setObjectName(QStringLiteral("wordRow"));
    setAttribute(Qt::WA_StyledBackground, false);
    // The cells' band is the top margin; the replay, while expanded, fills the rest above the divider.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, cellsHeight(), 0, 1);
    column->setSpacing(0);
    setContent(rank, word, attributions, signals, animateValues);
}

void WordsTabRow::setCellText(TextCell& cell, const QString& text) {
    if (cell.text == text && !cell.layout.text().isNull()) return;
    cell.text = text;
    cell.layout.setText(text);
    cell.layout.setTextFormat(Qt::PlainText);
    cell.layout.setPerformanceHint(QStaticText::AggressiveCaching);
    update();
}

void WordsTabRow::setContent(int rank, const problem_word_queries::ProblemWord& word,
                             const std::vector<DrillAttribution>& attributions,
                             const ProblemWordsStore::TrendSignals& signals, bool animateValues) {
    const bool sameWord = hasContent_ && word.finalWord == word_.finalWord;
    // Another word at this place: its own replay, not the one of the word before.
    if (!sameWord && expanded_) setExpanded(false);
    const bool valuesChanged = !hasContent_ || word.errorRate != word_.errorRate || word.totalErrors != word_.totalErrors;
    word_ = word;
    hasContent_ = true;

    const auto display = QString::fromStdString(spelling_queries::displayWord(word.finalWord));
    setCellText(rankCell_, QString::number(rank));
    setCellText(wordCell_, display);
    setCellText(mistypeCell_, QString::fromStdString(word.mostCommonMistype));
    setCellText(lastSeenCell_, lastSeenText());
    const auto rateColor = errorRateColor(word.errorRate);
    if (rateColor != rateColor_) {
        rateColor_ = rateColor;
        update();
    }
    // A refresh moves the numbers without counting up again; the count-up is the tab's showing.
    if (valuesChanged && animateValues) countTo(std::nullopt);
    setTrend(P::attribution(word.finalWord, attributions), signals);
    if (accessibleName() != display) setAccessibleName(display);
}

void WordsTabRow::refreshLastSeen() {
    if (hasContent_) setCellText(lastSeenCell_, lastSeenText());
}

QString WordsTabRow::lastSeenText() const {
    return QString::fromStdString(nowSeconds_ ? P::formatLastSeen(word_.lastSeen, nowSeconds_())
                                              : P::formatLastSeen(word_.lastSeen));
}

void WordsTabRow::countTo(std::optional<MotionTiming> timing) {
    const double rate = word_.errorRate * 100;
    const double errors = static_cast<double>(word_.totalErrors);
    if (countUp_) countUp_->stop();
    const int duration = timing ? motionDuration(timing->durationMs) : 0;
    if (duration == 0 || !std::isfinite(rate) || !std::isfinite(shownRate_)) {
        shownRate_ = rate;
        shownErrors_ = errors;
        placeTrendArrow();
        update();
        return;
    }
    if (!countUp_) {
        countUp_ = new QVariantAnimation(this);
        countUp_->setStartValue(0.0);
        countUp_->setEndValue(1.0);
        connect(countUp_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            const double progress = value.toDouble();
            shownRate_ = rateFrom_ + (word_.errorRate * 100 - rateFrom_) * progress;
            shownErrors_ = errorsFrom_ + (static_cast<double>(word_.totalErrors) - errorsFrom_) * progress;
            update();
        });
    }
    rateFrom_ = shownRate_;
    errorsFrom_ = shownErrors_;
    countUp_->setEasingCurve(timing->curve);
    countUp_->setDuration(duration);
    placeTrendArrow();
    countUp_->start();
}

void WordsTabRow::setTrend(const std::optional<DrillAttribution>& attribution,
                           const ProblemWordsStore::TrendSignals& signals) {
    auto trend = P::combinedTrend(word_.finalWord, attribution, signals);
    const QString id = QStringLiteral("word-") + QString::fromStdString(word_.finalWord);
    if (trend == shownTrend_ && (!trendArrow_ || static_cast<TrendWithAttribution*>(trendArrow_)->anchorId() == id)) {
        placeTrendArrow();
        return;
    }
    delete trendArrow_;
    trendArrow_ = nullptr;
    shownTrend_ = trend;
    if (trend) {
        trendArrow_ = new TrendWithAttribution(QString::fromStdString(trend->symbol), trendColor(trend->outcome),
                                               attribution, id, trend->tooltipText, this);
        trendArrow_->setObjectName(QStringLiteral("trendArrow"));
        trendArrow_->show();
    }
    // An arrow may be taller than the texts.
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->setContentsMargins(0, cellsHeight(), 0, 1);
    placeTrendArrow();
}

int WordsTabRow::cellsHeight() const {
    const int arrow = trendArrow_ ? trendArrow_->sizeHint().height() : 0;
    return std::max(wordsRowTextHeight(), arrow) + 2 * kRowPaddingY;
}

QRect WordsTabRow::cellRect(int column) const {
    if (column < 0 || column >= kCellCount) return {};
    // The fixed columns take their widths; the two flexible ones share the rest.
    int fixed = kColumnSpacing * (kCellCount - 1);
    int flexible = 0;
    for (const int columnWidth : kColumnWidths) {
        fixed += columnWidth;
        if (columnWidth == 0) ++flexible;
    }
    const int free = std::max(0, width() - 2 * kRowPaddingX - fixed);
    int x = kRowPaddingX;
    int flexibleSeen = 0;
    for (int i = 0; i < column; ++i) {
        if (kColumnWidths[i] > 0) {
            x += kColumnWidths[i];
        } else {
            x += free / flexible + (flexibleSeen++ < free % flexible ? 1 : 0);
        }
        x += kColumnSpacing;
    }
    const int cellWidth =
        kColumnWidths[column] > 0 ? kColumnWidths[column] : free / flexible + (flexibleSeen < free % flexible ? 1 : 0);
    return {x, kRowPaddingY, cellWidth, cellsHeight() - 2 * kRowPaddingY};
}

// The arrow follows the percentage, which keeps the width of the value it counts to.
void WordsTabRow::placeTrendArrow() {
    if (!trendArrow_) return;
    const QRect cell = cellRect(rateColumn);
    const int percent = wordsRowRateNumberWidth(word_.errorRate) +
                        wordsRowLabelWidth(wordsRowRateFont(), QStringLiteral("%"));
    const QSize size = trendArrow_->sizeHint();
    trendArrow_->setGeometry(cell.x() + percent + 4, cell.y() + (cell.height() - size.height()) / 2, size.width(),
                             size.height());
}

QString WordsTabRow::cellText(int columnIndex) const {
    switch (columnIndex) {
        case rankColumn: return rankCell_.text;
        case wordColumn: return wordCell_.text;
        case mistypeColumn: return mistypeCell_.text;
        case rateColumn: return wordsRowNumber(shownRate_) + QStringLiteral("%");
        case errorsColumn: return QStringLiteral("\u00d7") + wordsRowNumber(shownErrors_);
        case lastSeenColumn: return lastSeenCell_.text;
        default: return {};
    }
}

void WordsTabRow::animateValues() { countTo(countUpTiming()); }

void WordsTabRow::setExpanded(bool expanded) {
    if (expanded_ == expanded) return;
    expanded_ = expanded;
    turnChevron(isVisible());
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

void WordsTabRow::turnChevron(bool animated) {
    const qreal target = expanded_ ? 90 : 0;
    if (chevronTurn_) chevronTurn_->stop();
    if (!animated) {
        chevronAngle_ = target;
        update();
        return;
    }
    if (!chevronTurn_) {
        chevronTurn_ = new QVariantAnimation(this);
        chevronTurn_->setDuration(150);
        chevronTurn_->setEasingCurve(easeInOutCurve());
        connect(chevronTurn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            chevronAngle_ = value.toReal();
            update(cellRect(chevronColumn));
        });
    }
    chevronTurn_->setStartValue(chevronAngle_);
    chevronTurn_->setEndValue(target);
    chevronTurn_->start();
}

void WordsTabRow::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void WordsTabRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTrendArrow();
}

// Like a label: the text left-aligned and centred in the cell's height, clipped to the cell.
void WordsTabRow::paintText(QPainter& painter, const TextCell& cell, const QFont& font, const QColor& color,
                            QRect rect) const {
    if (cell.text.isEmpty()) return;
    painter.setFont(font);
    painter.setPen(color);
    const QSizeF size = cell.layout.size();
    const QPointF origin(rect.x(), rect.y() + (rect.height() - size.height()) / 2);
    if (size.width() > rect.width()) {
        painter.save();
        painter.setClipRect(rect);
        painter.drawStaticText(origin, cell.layout);
        painter.restore();
    } else {
        painter.drawStaticText(origin, cell.layout);
    }
}

void WordsTabRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (selected_) painter.fillRect(rect().adjusted(0, 0, 0, -1), white(0.04));
    painter.fillRect(QRect(0, height() - 1, width(), 1), white(0.02));

    painter.setRenderHint(QPainter::TextAntialiasing);
    paintText(painter, rankCell_, wordsRowRankFont(), white(0.4), cellRect(rankColumn));
    paintText(painter, wordCell_, wordsRowWordFont(), white(0.95), cellRect(wordColumn));
    // A laid-out text draws its strike-out line off its place: the mistype is drawn as it is.
    const QRect mistype = cellRect(mistypeColumn);
    painter.save();
    painter.setClipRect(mistype);
    painter.setFont(wordsRowMistypeFont());
    painter.setPen(QColor(237, 137, 54, 178));
    painter.drawText(mistype, Qt::AlignLeft | Qt::AlignVCenter, mistypeCell_.text);
    painter.restore();
    paintText(painter, lastSeenCell_, wordsRowLastSeenFont(), white(0.4), cellRect(lastSeenColumn));

    // The numbers change on every frame of their count: drawn as they are.
    const QRect rate = cellRect(rateColumn);
    const int percentX = rate.x() + wordsRowRateNumberWidth(word_.errorRate);
    painter.setFont(wordsRowRateFont());
    painter.setPen(rateColor_);
    painter.drawText(QRect(rate.x(), rate.y(), percentX - rate.x(), rate.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     wordsRowNumber(shownRate_));
    painter.drawText(QRect(percentX, rate.y(), rate.right() - percentX, rate.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("%"));
    const QRect errors = cellRect(errorsColumn);
    painter.setFont(wordsRowErrorsFont());
    painter.setPen(white(0.6));
    const QString times = QStringLiteral("\u00d7");
    const int numberX = errors.x() + wordsRowLabelWidth(wordsRowErrorsFont(), times);
    painter.drawText(errors, Qt::AlignLeft | Qt::AlignVCenter, times);
    painter.drawText(QRect(numberX, errors.y(), errors.right() + 1 - numberX, errors.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, wordsRowNumber(shownErrors_));

    // The chevron: points right, turns down while the row is expanded.
    const QRect chevron = cellRect(chevronColumn);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(QRectF(chevron).center().x(), chevron.y() + chevron.height() / 2.0);
    painter.rotate(chevronAngle_);
    QPainterPath path;
    path.moveTo(-2, -4);
    path.lineTo(2, 0);
    path.lineTo(-2, 4);
    painter.setPen(QPen(white(0.4), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
}

void WordsTabRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && event->pos().y() < cellsHeight()) {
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
    // Second by second: the shortest step of a relative time ("42s ago").
    lastSeenClock_.setInterval(1000);
    connect(&lastSeenClock_, &QTimer::timeout, this, [this] {
        for (const auto& row : rows_) {
            if (row) row->refreshLastSeen();
        }
    });
    if (!dependencies_.currentLayoutID) dependencies_.currentLayoutID = [] { return std::string(); };
    if (!dependencies_.lastDrilledTimestamps) {
        dependencies_.lastDrilledTimestamps = [db = dependencies_.db](const std::vector<std::string>& words,
                                                                      const std::string& layoutID) {
            return db ? word_history_queries::fetchLastDrilledTimestamps(*db, words, layoutID)
                      : std::map<std::string, std::int64_t>{};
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
    lastSeenClock_.start();
}

void WordsTab::hideEvent(QHideEvent* event) {
    if (!event->spontaneous() && drillTask_) drillTask_->store(true);
    if (!event->spontaneous()) lastSeenClock_.stop();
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
                                    animateValues_, dependencies_.db, dependencies_.replayLoader,
                                    dependencies_.nowSeconds);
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
    // Every publish of the store lands here; a style sheet set again is parsed and polished again.
    if (drillButtonDisabled_ == disabled) return;
    drillButtonDisabled_ = disabled;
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
            logCaughtError("words_tab.last_drilled_timestamps");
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
