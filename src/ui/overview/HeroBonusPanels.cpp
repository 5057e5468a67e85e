#include "ui/overview/HeroBonusPanels.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "shared/Formatters.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Painting.hpp"

namespace tarnwick {

namespace {

QColor white(double opacity) { return tokens::withOpacity(Qt::white, opacity); }

QString formatted(const char* format, double value) {
    if (!std::isfinite(value)) return QStringLiteral("--");
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return QString::fromUtf8(buffer);
}

QString text(const std::string& value) { return QString::fromStdString(value); }

// Whole-number truncation that leaves a non-finite figure out of the integers.
QString truncatedText(double value) {
    if (!std::isfinite(value)) return QStringLiteral("--");
    return QString::number(static_cast<long long>(std::trunc(value)));
}

QPen strokePen(const QColor& color, qreal width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

void drawCentredText(QPainter& painter, const QPointF& centre, const QString& label, const QFont& font,
                     const QColor& color) {
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(label);
    painter.drawText(QRectF(centre.x() - width / 2 - 1, centre.y() - metrics.height() / 2, width + 2, metrics.height()),
                     Qt::AlignCenter, label);
}

QString statItemsAccessibleName(const std::vector<ShareStatItem>& items) {
    QStringList parts;
    for (const auto& item : items) parts << item.label + QStringLiteral(": ") + item.value;
    return parts.join(QStringLiteral(", "));
}

}  // namespace

// MARK: ShareStatRow

ShareStatRow::ShareStatRow(std::vector<ShareStatItem> items, QWidget* parent) : QWidget(parent), items_(std::move(items)) {
    setAccessibleName(statItemsAccessibleName(items_));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

qreal ShareStatRow::rowHeight() {
    return QFontMetricsF(tokens::mono13Medium()).height() + 2 + QFontMetricsF(tokens::system9Medium()).height();
}

qreal ShareStatRow::naturalWidth(const std::vector<ShareStatItem>& items) {
    const QFontMetricsF values(tokens::mono13Medium());
    const QFontMetricsF labels(tokens::system9Medium());
    qreal total = 0;
    for (const auto& item : items) {
        total += std::max(values.horizontalAdvance(item.value), labels.horizontalAdvance(item.label.toUpper()));
    }
    return total + 20.0 * std::max<int>(0, int(items.size()) - 1);
}

QSize ShareStatRow::sizeHint() const {
    return {int(std::ceil(naturalWidth(items_))), int(std::ceil(rowHeight()))};
}

void ShareStatRow::paint(QPainter& painter, const QRectF& rect, const std::vector<ShareStatItem>& items,
                         bool leading) {
    if (items.empty()) return;
    const QFont& valueFont = tokens::mono13Medium();
    const QFont& labelFont = tokens::system9Medium();
    const QFontMetricsF values(valueFont);
    const QFontMetricsF labels(labelFont);
    std::vector<qreal> widths;
    qreal total = 20.0 * (items.size() - 1);
    for (const auto& item : items) {
        widths.push_back(std::max(values.horizontalAdvance(item.value), labels.horizontalAdvance(item.label.toUpper())));
        total += widths.back();
    }
    // Too wide: every column gets an equal share and its texts are cut.
    if (total > rect.width()) {
        const qreal share = std::max<qreal>(0, (rect.width() - 20.0 * (items.size() - 1)) / items.size());
        std::fill(widths.begin(), widths.end(), share);
        total = rect.width();
    }
    qreal x = leading ? rect.left() : rect.center().x() - total / 2;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const qreal w = widths[i];
        painter.setFont(valueFont);
        painter.setPen(white(0.70));
        drawElidedText(painter, QRectF(x, rect.top(), w, values.height()), Qt::AlignHCenter | Qt::AlignTop,
                       items[i].value);
        painter.setFont(labelFont);
        painter.setPen(white(0.35));
        drawElidedText(painter, QRectF(x, rect.top() + values.height() + 2, w, labels.height()),
                       Qt::AlignHCenter | Qt::AlignTop, items[i].label.toUpper());
        x += w + 20;
    }
}

void ShareStatRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(rect()), items_);
}

// MARK: AreaChartView

AreaChartView::AreaChartView(std::vector<double> values, std::vector<QString> labels, std::optional<double> targetLine,
                             QWidget* parent)
    : QWidget(parent), values_(std::move(values)), labels_(std::move(labels)), targetLine_(targetLine) {
    setObjectName(QStringLiteral("areaChart"));
    setAccessibleName(QStringLiteral("Daily chart: %1 days").arg(values_.size()));
    labels_.resize(values_.size());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

std::pair<double, double> AreaChartView::scale(const std::vector<double>& values) {
    const double minimum = values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
    const double maximum = values.empty() ? 100.0 : *std::max_element(values.begin(), values.end());
    return {std::floor(minimum - 2), std::ceil(maximum + 2)};
}

std::vector<double> AreaChartView::yTicks(double lo, double hi) {
    const double range = hi - lo;
    if (!std::isfinite(range) || range <= 0) return {};
    const double step = range <= 10 ? 2 : range <= 30 ? 5 : range <= 100 ? 20 : 50;
    std::vector<double> ticks;
    for (double tick = std::ceil(lo / step) * step; tick <= hi; tick += step) ticks.push_back(tick == 0 ? 0.0 : tick);
    return ticks;
}

std::vector<int> AreaChartView::labelIndices(int count) {
    std::vector<int> indices;
    if (count < 2) return indices;
    if (count <= 5) {
        for (int i = 0; i < count; ++i) indices.push_back(i);
        return indices;
    }
    const int last = count - 1;
    const int step = last / 4;
    for (int index = 0; index < last; index += step) indices.push_back(index);
    if (last - indices.back() >= last / 8) indices.push_back(last);
    else indices.back() = last;
    return indices;
}

QString AreaChartView::shortLabel(const QString& label, bool isEdge) {
    const QStringList pieces = label.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (pieces.size() == 3) {
        bool monthOk = false;
        bool dayOk = false;
        const int month = pieces[1].toInt(&monthOk, 10);
        const int day = pieces[2].toInt(&dayOk, 10);
        if (monthOk && dayOk) {
            if (!isEdge) return QString::number(day);
            static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
            const QString name = month >= 1 && month <= 12 ? QString::fromLatin1(months[month - 1]) : QStringLiteral("?");
            return name + QLatin1Char(' ') + QString::number(day);
        }
    }
    return label.right(2);
}

void AreaChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double W = width();
    const double H = height();
    const double plotHeight = H - 14;
    const double plotWidth = W - 28 - 20;
    const auto [lo, hi] = scale(values_);
    const double range = hi - lo;
    if (!std::isfinite(range) || range <= 0) return;  // a non-finite value has no scale
    const auto y = [&](double v) { return plotHeight * (1 - (v - lo) / range); };
    const QFont& font = tokens::mono8Regular();

    for (const double tick : yTicks(lo, hi)) {
        drawCentredText(painter, QPointF(12, y(tick)), formatted("%.0f", tick), font, white(0.18));
        painter.setPen(strokePen(white(0.04), 0.5));
        painter.drawLine(QPointF(28, y(tick)), QPointF(W, y(tick)));
    }
    if (targetLine_ && std::isfinite(*targetLine_)) {
        QPen pen = strokePen(tokens::yellow(), 1);
        pen.setDashPattern({4, 3});
        painter.setPen(pen);
        painter.drawLine(QPointF(28, y(*targetLine_)), QPointF(W, y(*targetLine_)));
    }
    const int n = int(values_.size());
    if (n < 2) return;
    const double step = plotWidth / (n - 1);
    const auto point = [&](int i) { return QPointF(28 + step * i, y(values_[i])); };

    QPainterPath area;
    area.moveTo(point(0).x(), plotHeight);
    for (int i = 0; i < n; ++i) area.lineTo(point(i));
    area.lineTo(point(n - 1).x(), plotHeight);
    area.closeSubpath();
    QLinearGradient fill(0, 0, 0, H);
    fill.setColorAt(0, white(0.08));
    fill.setColorAt(1, white(0.0));
    painter.fillPath(area, fill);

    QPainterPath line;
    line.moveTo(point(0));
    for (int i = 1; i < n; ++i) line.lineTo(point(i));
    painter.setPen(strokePen(white(0.45), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);

    painter.setPen(Qt::NoPen);
    painter.setBrush(white(0.5));
    painter.drawEllipse(point(0), 1.5, 1.5);
    painter.drawEllipse(point(n - 1), 1.5, 1.5);

    const auto indices = labelIndices(n);
    for (const int i : indices) {
        const bool edge = i == indices.front() || i == indices.back();
        drawCentredText(painter, QPointF(28 + step * i, plotHeight + 8), shortLabel(labels_[i], edge), font,
                        white(0.18));
    }
}

// MARK: WPM and accuracy charts

namespace {

QWidget* chartPanel(const std::vector<HeroBonusPoint>& series, std::optional<double> target, const QString& name) {
    auto* panel = new QWidget;
    panel->setObjectName(name);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (series.size() >= 2) {
        std::vector<double> values;
        std::vector<QString> labels;
        for (const auto& point : series) {
            values.push_back(point.value);
            labels.push_back(text(point.label));
        }
        column->addWidget(new AreaChartView(std::move(values), std::move(labels), target), 1);
    }
    return panel;
}

}  // namespace

std::vector<ShareStatItem> wpmAreaChartItems(const OverviewData& data) {
    return {{QStringLiteral("30D Output"), text(data.wpmAvg)},
            {QStringLiteral("Best"), text(data.wpmBest)},
            {QStringLiteral("Bursts"), QString::number(data.burstCount)},
            {QStringLiteral("Consistency"), text(data.consistencyLabel)}};
}

QWidget* makeWpmAreaChart(const OverviewData& data, const HeroBonusData& bonusData) {
    auto* panel = chartPanel(bonusData.dailyWpm, std::nullopt, QStringLiteral("wpmAreaChart"));
    auto* column = static_cast<QVBoxLayout*>(panel->layout());
    auto* row = new ShareStatRow(wpmAreaChartItems(data));
    column->addWidget(row, 0, Qt::AlignHCenter);
    if (bonusData.dailyWpm.size() < 2) column->addStretch(1);
    panel->setAccessibleName(row->accessibleName());
    return panel;
}

std::vector<ShareStatItem> accuracyAreaChartItems(const OverviewData& data) {
    return {{QStringLiteral("Keystroke"), formatted("%.1f%%", data.accuracy)},
            {QStringLiteral("Avg"), text(data.wordAccuracyAvg)},
            {QStringLiteral("Trend"),
             data.accuracyComparison ? formatted("%+.1f", data.accuracyComparison->delta) : QStringLiteral("--")}};
}

std::optional<QString> accuracyTargetText(const OverviewData& data) {
    const double gap = 90.0 - data.wordAccuracy;
    if (!(gap > 0)) return std::nullopt;
    return formatted("%.1f%% to target", gap);
}

QWidget* makeAccuracyAreaChart(const OverviewData& data, const HeroBonusData& bonusData) {
    auto* panel = chartPanel(bonusData.dailyAccuracy, 90.0, QStringLiteral("accuracyAreaChart"));
    auto* column = static_cast<QVBoxLayout*>(panel->layout());
    auto* figures = new QHBoxLayout;
    figures->setSpacing(8);
    auto* row = new ShareStatRow(accuracyAreaChartItems(data));
    QString name = row->accessibleName();
    if (const auto target = accuracyTargetText(data)) {
        figures->addWidget(row);
        figures->addStretch(1);
        auto* label = overviewLabel(*target, tokens::system9Medium(), tokens::yellow());
        figures->addWidget(label);
        name += QStringLiteral(", ") + *target;
    } else {
        figures->addStretch(1);
        figures->addWidget(row);
        figures->addStretch(1);
    }
    column->addLayout(figures);
    if (bonusData.dailyAccuracy.size() < 2) column->addStretch(1);
    panel->setAccessibleName(name);
    return panel;
}

// MARK: WordsBookLadder

const std::array<WordsBookLadder::BookMilestone, 67>& WordsBookLadder::bookMilestones() {
    static const std::array<BookMilestone, 67> milestones{{
        {"Gettysburg Address", "Abraham Lincoln", 272},
        {"Where the Wild Things Are", "Maurice Sendak", 336},
        {"Green Eggs and Ham", "Dr. Seuss", 769},
        {"Kennedy's Inaugural Address", "John F. Kennedy", 1355},
        {"The Cat in the Hat", "Dr. Seuss", 1629},
        {"I Have a Dream", "Martin Luther King Jr.", 1667},
        {"The Tell-Tale Heart", "Edgar Allan Poe", 2200},
        {"The Lottery", "Shirley Jackson", 3775},
        {"The Yellow Wallpaper", "Charlotte Perkins Gilman", 6000},
        {"The Most Dangerous Game", "Richard Connell", 8426},
        {"Flowers for Algernon", "Daniel Keyes", 11000},
        {"The Metamorphosis", "Franz Kafka", 21948},
        {"Dr. Jekyll & Mr. Hyde", "Robert Louis Stevenson", 25500},
        {"The Little Prince", "Antoine de Saint-Exup\u00e9ry", 26500},
        {"The Old Man and the Sea", "Ernest Hemingway", 26601},
        {"A Christmas Carol", "Charles Dickens", 28944},
        {"Of Mice and Men", "John Steinbeck", 29160},
        {"Animal Farm", "George Orwell", 29966},
        {"Charlie & the Chocolate Factory", "Roald Dahl", 30644},
        {"Charlotte's Web", "E. B. White", 31938},
        {"The Stranger", "Albert Camus", 36014},
        {"Heart of Darkness", "Joseph Conrad", 38000},
        {"The Lion, the Witch & the Wardrobe", "C. S. Lewis", 38421},
        {"The Alchemist", "Paulo Coelho", 39600},
        {"Fahrenheit 451", "Ray Bradbury", 46118},
        {"The Great Gatsby", "F. Scott Fitzgerald", 47094},
        {"Slaughterhouse-Five", "Kurt Vonnegut", 49459},
        {"The Road", "Cormac McCarthy", 58700},
        {"Lord of the Flies", "William Golding", 59900},
        {"Brave New World", "Aldous Huxley", 63766},
        {"The Sun Also Rises", "Ernest Hemingway", 67707},
        {"Frankenstein", "Mary Shelley", 72641},
        {"The Catcher in the Rye", "J. D. Salinger", 73404},
        {"Harry Potter 1", "J. K. Rowling", 77325},
        {"Harry Potter 2", "J. K. Rowling", 84799},
        {"1984", "George Orwell", 88942},
        {"The Hobbit", "J. R. R. Tolkien", 95356},
        {"To Kill a Mockingbird", "Harper Lee", 100388},
        {"Harry Potter 3", "J. K. Rowling", 106821},
        {"Pride and Prejudice", "Jane Austen", 122189},
        {"A Tale of Two Cities", "Charles Dickens", 135420},
        {"The Return of the King", "J. R. R. Tolkien", 137115},
        {"The Two Towers", "J. R. R. Tolkien", 156198},
        {"Dracula", "Bram Stoker", 161584},
        {"Harry Potter 6", "J. K. Rowling", 169441},
        {"Catch-22", "Joseph Heller", 174269},
        {"Great Expectations", "Charles Dickens", 183349},
        {"Dune", "Frank Herbert", 187000},
        {"The Fellowship of the Ring", "J. R. R. Tolkien", 187790},
        {"Harry Potter 4", "J. K. Rowling", 190858},
        {"Harry Potter 7", "J. K. Rowling", 198227},
        {"Moby-Dick", "Herman Melville", 206052},
        {"Crime and Punishment", "Fyodor Dostoevsky", 211591},
        {"Harry Potter 5", "J. K. Rowling", 257154},
        {"Ulysses", "James Joyce", 265222},
        {"A Game of Thrones", "George R. R. Martin", 298000},
        {"Don Quixote", "Miguel de Cervantes", 344665},
        {"Gone with the Wind", "Margaret Mitchell", 418053},
        {"It", "Stephen King", 445134},
        {"The Count of Monte Cristo", "Alexandre Dumas", 464000},
        {"The Stand", "Stephen King", 471485},
        {"Atlas Shrugged", "Ayn Rand", 561996},
        {"War and Peace", "Leo Tolstoy", 580000},
        {"Les Miserables", "Victor Hugo", 655000},
        {"The King James Bible", "", 783137},
        {"Complete Works of Shakespeare", "William Shakespeare", 884647},
        {"All Harry Potter books", "J. K. Rowling", 1084625},
    }};
    return milestones;
}

int WordsBookLadder::nextIndex(double words) {
    if (std::isnan(words)) return 0;  // no count: nothing reached yet
    const auto& rows = bookMilestones();
    for (int i = 0; i < int(rows.size()); ++i) {
        if (rows[i].words > words) return i;
    }
    return int(rows.size());
}

WordsBookLadder::Visible WordsBookLadder::visibleMilestones(double words) {
    const auto& rows = bookMilestones();
    const int next = nextIndex(words);
    Visible visible;
    if (next >= int(rows.size())) visible.startIndex = 61;
    else if (next == 0) visible.startIndex = 0;
    else visible.startIndex = std::min(next, 62) - 1;
    for (int i = 0; i < 6; ++i) visible.milestones.push_back(rows[visible.startIndex + i]);
    return visible;
}

WordsBookLadder::RungState WordsBookLadder::rungState(int row, int next) {
    if (row < next) return RungState::reached;
    return row == next ? RungState::next : RungState::ahead;
}

QStringList WordsBookLadder::summaryTexts(double words) {
    const auto& rows = bookMilestones();
    const int next = nextIndex(words);
    if (next == 0) return {QStringLiteral("Working toward"), QString::fromUtf8(rows[0].name)};
    if (next >= int(rows.size())) return {QStringLiteral("Writing your own epic")};
    const auto& reached = rows[next - 1];
    QStringList texts{QStringLiteral("More than"), QString::fromUtf8(reached.name)};
    if (*reached.author) texts << QStringLiteral("by ") + QString::fromUtf8(reached.author);
    return texts;
}

std::vector<ShareStatItem> WordsBookLadder::statItems(const OverviewData& data) {
    return {{QStringLiteral("Daily Avg"), text(data.wordsAvg)}, {QStringLiteral("Best Day"), text(data.wordsBest)}};
}

WordsBookLadder::WordsBookLadder(const OverviewData& data, QWidget* parent) : QWidget(parent), data_(data) {
    setObjectName(QStringLiteral("wordsBookLadder"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName(summaryTexts(data.words).join(QLatin1Char(' ')) + QStringLiteral(", ") +
                      statItemsAccessibleName(statItems(data)));
}

namespace {
constexpr qreal kLadderRowSpacing = 6;
qreal ladderRowHeight() { return std::max<qreal>(8, QFontMetricsF(tokens::system9Regular()).height()); }
}  // namespace

QSize WordsBookLadder::sizeHint() const {
    const qreal ladder = 6 * ladderRowHeight() + 5 * kLadderRowSpacing;
    return {300, int(std::ceil(ladder + 8 + ShareStatRow::rowHeight()))};
}

void WordsBookLadder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double W = width();
    const int next = nextIndex(data_.words);
    const Visible visible = visibleMilestones(data_.words);
    const QFontMetricsF titleMetrics(tokens::system9Regular());
    const QFontMetricsF countMetrics(tokens::mono8Medium());
    const qreal rowHeight = ladderRowHeight();

    // The ladder takes the width its rows need; the summary the rest.
    qreal ladderWidth = 0;
    for (const auto& milestone : visible.milestones) {
        ladderWidth = std::max(ladderWidth, 8 + 6 + titleMetrics.horizontalAdvance(QString::fromUtf8(milestone.name)) +
                                                6 + countMetrics.horizontalAdvance(text(formatCompactCount(milestone.words))));
    }
    ladderWidth = std::min(ladderWidth, W * 0.6);
    const qreal ladderHeight = 6 * rowHeight + 5 * kLadderRowSpacing;
    const qreal ladderLeft = W - ladderWidth;
    const qreal summaryWidth = std::max<qreal>(0, ladderLeft - 12 - 1 - 12);

    // Summary column.
    const QStringList summary = summaryTexts(data_.words);
    qreal y = 0;
    for (int i = 0; i < summary.size(); ++i) {
        QFont font;
        QColor color;
        if (summary.size() == 1 || i == 1) {
            font = tokens::system13Semibold();
            color = white(0.70);
        } else if (i == 0) {
            font = tokens::system11Regular();
            color = white(0.40);
        } else {
            font = tokens::system10Regular();
            color = white(0.35);
        }
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRectF(0, y, summaryWidth, metrics.height()), Qt::AlignLeft | Qt::AlignTop,
                         metrics.elidedText(summary[i], Qt::ElideRight, summaryWidth));
        y += metrics.height() + 4;
    }
    const qreal stackHeight = std::max(ladderHeight, y - 4);

    // Divider.
    painter.fillRect(QRectF(summaryWidth + 12, 0, 1, stackHeight), white(0.06));

    // Ladder rows.
    for (int i = 0; i < 6; ++i) {
        const auto& milestone = visible.milestones[i];
        const RungState state = rungState(visible.startIndex + i, next);
        const qreal top = i * (rowHeight + kLadderRowSpacing);
        const qreal centreY = top + rowHeight / 2;
        const QPointF dot(ladderLeft + 4, centreY);
        switch (state) {
            case RungState::reached:
                painter.setPen(Qt::NoPen);
                painter.setBrush(white(0.25));
                painter.drawEllipse(dot, 4, 4);
                break;
            case RungState::next: {
                QRadialGradient glow(dot, 7);
                glow.setColorAt(0.5, white(0.30));
                glow.setColorAt(1, white(0));
                painter.setPen(Qt::NoPen);
                painter.setBrush(glow);
                painter.drawEllipse(dot, 7, 7);
                painter.setBrush(white(0.60));
                painter.drawEllipse(dot, 4, 4);
                break;
            }
            case RungState::ahead:
                painter.setPen(strokePen(white(0.15), 1));
                painter.setBrush(Qt::NoBrush);
                painter.drawEllipse(dot, 3.5, 3.5);
                break;
        }
        const QString count = text(formatCompactCount(milestone.words));
        const qreal countWidth = countMetrics.horizontalAdvance(count);
        const qreal titleLeft = ladderLeft + 8 + 6;
        // A pixel of room at the right edge for the last glyph's overhang.
        const qreal countRight = W - 2;
        const qreal titleWidth = std::max<qreal>(0, countRight - countWidth - 6 - titleLeft);
        const QString title = titleMetrics.elidedText(QString::fromUtf8(milestone.name), Qt::ElideRight, titleWidth);
        const double titleOpacity = state == RungState::reached ? 0.35 : state == RungState::next ? 0.60 : 0.20;
        painter.setFont(tokens::system9Regular());
        painter.setPen(white(titleOpacity));
        painter.drawText(QRectF(titleLeft, top, titleWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
        if (state == RungState::reached) {
            painter.setPen(strokePen(white(0.15), 1));
            const qreal strikeY = centreY + 0.5;
            painter.drawLine(QPointF(titleLeft, strikeY),
                             QPointF(titleLeft + titleMetrics.horizontalAdvance(title), strikeY));
        }
        const double countOpacity = state == RungState::reached ? 0.20 : state == RungState::next ? 0.40 : 0.15;
        painter.setFont(tokens::mono8Medium());
        painter.setPen(white(countOpacity));
        painter.drawText(QRectF(countRight - countWidth, top, countWidth, rowHeight),
                         Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, count);
    }

    ShareStatRow::paint(painter, QRectF(0, stackHeight + 8, W, ShareStatRow::rowHeight()), statItems(data_));
}

// MARK: BurstHistogram

const std::vector<BurstHistogram::Tier>& BurstHistogram::tiers() {
    static const std::vector<Tier> list{
        {0, 25, tokens::speedTierRed(), "Hunt & Peck"}, {25, 40, tokens::orange(), "Beginner"},
        {40, 60, tokens::yellow(), "Average"},          {60, 80, tokens::speedTierGreen(), "Solid"},
        {80, 100, tokens::teal(), "Fast"},              {100, 150, tokens::tealLight(), "Pro"},
    };
    return list;
}

QString BurstHistogram::tierName(double speed) {
    for (const auto& tier : tiers()) {
        if (tier.low <= speed && speed < tier.high) return QString::fromUtf8(tier.name);
    }
    return QString::fromUtf8(tiers().back().name);
}

double BurstHistogram::angle(double speed, double scaleMax) {
    const double ratio = speed / scaleMax;
    if (!std::isfinite(ratio) || ratio < 0) return ratio > 0 ? 0.0 : M_PI;
    return M_PI * (1 - std::min(ratio, 1.0));
}

BurstHistogram::Geometry BurstHistogram::geometry(QSizeF size) {
    return {QPointF(size.width() / 2, size.height() - 14),
            std::min(size.height() - 14 - 10, size.width() / 2 - 28)};
}

std::pair<double, double> BurstHistogram::bandFractions(const Tier& tier, double scaleMax) {
    const double from = 0.5 + 0.5 * tier.low / scaleMax + 1.0 / 360;
    const double to = std::max(from, 0.5 + 0.5 * tier.high / scaleMax - 1.0 / 360);
    return {from, to};
}

std::optional<QString> BurstHistogram::leadText(const OverviewData& data) {
    const double lead = std::trunc(data.peakWpm - data.wpm);
    if (!std::isfinite(lead) || lead < 1) return std::nullopt;
    return QStringLiteral("+") + QString::number(static_cast<long long>(lead)) + QStringLiteral(" WPM");
}

std::vector<ShareStatItem> BurstHistogram::statItems(const OverviewData& data) {
    return {{QStringLiteral("Total Bursts"), QString::number(data.burstCount)},
            {QStringLiteral("7D Peak"), text(data.peakWpmAvg)},
            {QStringLiteral("vs Avg"), formatted("%+.0f", data.peakWpm - data.wpm)}};
}

BurstHistogram::BurstHistogram(const OverviewData& data, const HeroBonusData& bonusData, double scaleMax,
                               QWidget* parent)
    : QWidget(parent), data_(data), bonusData_(bonusData), scaleMax_(scaleMax) {
    setObjectName(QStringLiteral("burstHistogram"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QString name = tierName(data.peakWpm);
    if (const auto lead = leadText(data)) name += QStringLiteral(", ") + *lead + QStringLiteral(" vs avg");
    setAccessibleName(name + QStringLiteral(", ") + statItemsAccessibleName(statItems(data)));
}

void BurstHistogram::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double W = width();
    const double H = height();
    const QFontMetricsF tierMetrics(tokens::system12Semibold());
    const QFontMetricsF leadMetrics(tokens::system11Medium());
    const auto lead = leadText(data_);
    const double statHeight = ShareStatRow::rowHeight();
    const double tierHeight = tierMetrics.height() + (lead ? 2 + leadMetrics.height() : 0);
    const double gaugeHeight = H - statHeight - tierHeight - 16;

    // Tier lines and figures, below the gauge.
    double y = gaugeHeight + 8;
    drawCentredText(painter, QPointF(W / 2, y + tierMetrics.height() / 2), tierName(data_.peakWpm),
                    tokens::system12Semibold(), white(0.60));
    y += tierMetrics.height();
    if (lead) {
        y += 2;
        const QString suffix = QStringLiteral(" vs avg");
        const QFontMetricsF suffixMetrics(tokens::system11Regular());
        const double leadWidth = leadMetrics.horizontalAdvance(*lead);
        const double total = leadWidth + suffixMetrics.horizontalAdvance(suffix);
        const double left = W / 2 - total / 2;
        painter.setFont(tokens::system11Medium());
        painter.setPen(white(0.70));
        painter.drawText(QRectF(left, y, leadWidth + 1, leadMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, *lead);
        painter.setFont(tokens::system11Regular());
        painter.setPen(white(0.35));
        painter.drawText(QRectF(left + leadWidth, y, total - leadWidth + 1, leadMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, suffix);
        y += leadMetrics.height();
    }
    ShareStatRow::paint(painter, QRectF(0, y + 8, W, statHeight), statItems(data_));

    const Geometry g = geometry(QSizeF(W, gaugeHeight));
    const double R = g.radius;
    if (!(R > 15) || !(scaleMax_ > 0)) return;
    const QPointF C = g.centre;
    const auto at = [&](double r, double theta) { return QPointF(C.x() + r * std::cos(theta), C.y() - r * std::sin(theta)); };
    const QRectF circle(C.x() - R, C.y() - R, 2 * R, 2 * R);

    // Bands: a fraction f of the outline, clockwise from the rightmost point,
    // lies at -360 f degrees.
    for (const auto& tier : tiers()) {
        const auto [from, to] = bandFractions(tier, scaleMax_);
        QPainterPath band;
        band.arcMoveTo(circle, -360.0 * from);
        band.arcTo(circle, -360.0 * from, -360.0 * (to - from));
        painter.setPen(strokePen(tokens::withOpacity(tier.color, 0.9), 30));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(band);
    }

    // Needle.
    const double peakAngle = angle(data_.peakWpm, scaleMax_);
    const double length = R + 15 + 4;
    const QPointF tip = at(length, peakAngle);
    const QPointF base1 = at(7, peakAngle + M_PI / 2);
    const QPointF base2 = at(7, peakAngle - M_PI / 2);
    const QPointF middle = at(0.4 * length, peakAngle);
    const QPointF side(3 * std::cos(peakAngle + M_PI / 2), -3 * std::sin(peakAngle + M_PI / 2));
    QPainterPath needle;
    needle.moveTo(base1);
    needle.quadTo(middle + side, tip);
    needle.quadTo(middle - side, base2);
    needle.arcTo(QRectF(C.x() - 7, C.y() - 7, 14, 14), (peakAngle - M_PI / 2) * 180 / M_PI, -180);
    needle.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.fillPath(needle, white(0.75));
    painter.setBrush(white(0.40));
    painter.drawEllipse(C, 8, 8);
    painter.setBrush(white(0.60));
    painter.drawEllipse(C, 4, 4);

    // Tick labels at fixed speeds.
    for (const double speed : {25.0, 40.0, 60.0, 80.0, 100.0}) {
        drawCentredText(painter, at(R + 27, angle(speed, scaleMax_)), QString::number(int(speed)),
                        tokens::mono8Medium(), white(0.20));
    }
    // Average marker.
    const double averageAngle = angle(data_.wpm, scaleMax_);
    painter.setPen(strokePen(white(0.50), 2));
    painter.drawLine(at(R - 17, averageAngle), at(R + 17, averageAngle));
    drawCentredText(painter, at(R + 27, averageAngle), QStringLiteral("avg ") + truncatedText(data_.wpm),
                    tokens::mono8Medium(), white(0.35));
    // Peak label.
    drawCentredText(painter, at(R + 37, peakAngle), truncatedText(data_.peakWpm), tokens::mono11Bold(), white(0.90));
}

// MARK: CorrectionAnalogy

const std::vector<CorrectionAnalogy::Analogy>& CorrectionAnalogy::analogies() {
    constexpr double s = 1000;
    constexpr double m = 60 * s;
    constexpr double h = 60 * m;
    constexpr double d = 24 * h;
    static const std::vector<Analogy> list{
        {0, "pulling a shot of espresso"},
        {28 * s, "the Psycho shower scene"},
        {45 * s, "reading the Gettysburg Address aloud"},
        {1 * m + 50 * s, "getting Rickrolled"},
        {3 * m + 32 * s, "listening to Bohemian Rhapsody"},
        {5 * m + 55 * s, "listening to Stairway to Heaven"},
        {8 * m + 2 * s, "a TED talk"},
        {18 * m, "the ISS completing half an orbit"},
        {46 * m + 30 * s, "the ISS orbiting Earth once"},
        {1 * h + 32 * m + 54 * s, "watching Titanic"},
        {3 * h + 15 * m, "watching LOTR: Return of the King Extended"},
        {8 * h, "a full night's sleep"},
        {11 * h + 22 * m, "binging all 3 LOTR Extended movies"},
        {18 * h, "listening to the entire Beatles discography"},
        {1 * d, "one full rotation of the Earth"},
        {2 * d, "the entire Woodstock festival"},
        {3 * d, "Apollo 11 reaching the Moon"},
        {4 * d, "the Gemini IV space mission"},
        {5 * d, "the Vostok 5 spaceflight"},
        {6 * d, "God creating the world (per Genesis)"},
        {7 * d, "the Titanic crossing the Atlantic"},
        {8 * d, "riding the Trans-Siberian Railway"},
        {9 * d, "the entire Burning Man festival"},
        {10 * d, "a Space Shuttle mission"},
        {11 * d, "your taste buds regenerating"},
        {12 * d, "the Twelve Days of Christmas"},
        {13 * d, "the Siege of the Alamo"},
        {14 * d, "one full Moon cycle (new to full)"},
        {15 * d, "the entire Wimbledon tournament"},
        {16 * d, "Shackleton's lifeboat voyage to South Georgia"},
        {17 * d, "a cicada's adult lifespan"},
        {18 * d, "the entire Oktoberfest"},
        {19 * d, "March Madness (first round to final)"},
        {20 * d, "a housefly's entire lifespan"},
        {21 * d, "a chicken egg hatching"},
        {22 * d, "the Apollo 11 crew's quarantine"},
        {23 * d, "the entire Tour de France"},
        {24 * d, "the Sun rotating once"},
        {25 * d, "growing a radish from seed"},
        {27 * d, "one full lunar cycle"},
        {30 * d, "the entire FIFA World Cup"},
        {35 * d, "walking the Camino de Santiago"},
        {40 * d, "the original quarantine (40 days)"},
        {45 * d, "growing a tomato from seed"},
        {50 * d, "growing a head of lettuce"},
        {55 * d, "Navy SEAL BUD/S training"},
        {60 * d, "a monarch butterfly's migration"},
        {65 * d, "a honeybee's entire lifespan"},
        {70 * d, "Columbus's first crossing of the Atlantic"},
        {80 * d, "growing an ear of sweet corn"},
        {88 * d, "Mercury orbiting the Sun"},
        {90 * d, "an entire summer"},
        {98 * d, "Magellan crossing the Pacific"},
        {100 * d, "Napoleon's Hundred Days"},
        {120 * d, "a college semester"},
        {150 * d, "growing a pumpkin from seed"},
        {180 * d, "one ISS crew rotation"},
        {200 * d, "a North American growing season"},
        {210 * d, "flying to Mars"},
        {225 * d, "Venus orbiting the Sun"},
        {240 * d, "an entire school year"},
        {280 * d, "a human pregnancy"},
        {330 * d, "an entire Premier League season"},
        {365 * d, "the Earth orbiting the Sun"},
    };
    return list;
}

QString CorrectionAnalogy::analogyText(double timeLostMs) {
    const auto& list = analogies();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->thresholdMs <= timeLostMs) return QString::fromUtf8(it->text);
    }
    return QString::fromUtf8(list.front().text);
}

std::pair<int, int> CorrectionAnalogy::shares(double timeLostPct) {
    const double rounded = std::isfinite(timeLostPct) ? std::round(timeLostPct) : 0.0;
    const int lost = static_cast<int>(std::clamp(rounded, 0.0, 100.0));
    return {100 - lost, lost};
}

QColor CorrectionAnalogy::cellColor(int index, int clean, int lost) {
    if (index < clean) return tokens::withOpacity(tokens::teal(), 0.1 + 0.15 * (1 - (index / 10) / 10.0));
    return tokens::withOpacity(tokens::yellow(), 0.55 + ((index - clean) / 4.0) / std::max(lost, 1));
}

std::vector<ShareStatItem> CorrectionAnalogy::statItems(const OverviewData& data) {
    return {{QStringLiteral("Corrections"), QString::number(data.correctedWordCount)},
            {QStringLiteral("Avg Cost"), text(formatCompactDuration(data.avgCostPerWordMs / 1000))}};
}

CorrectionAnalogy::CorrectionAnalogy(const OverviewData& data, QWidget* parent) : QWidget(parent), data_(data) {
    setObjectName(QStringLiteral("correctionAnalogy"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    const auto [clean, lost] = shares(data.timeLostPct);
    setAccessibleName(QStringLiteral("That's ") + analogyText(data.timeLostMs) +
                      QStringLiteral(" worth of fixing typos, %1% clean, %2% lost, ").arg(clean).arg(lost) +
                      statItemsAccessibleName(statItems(data)));
}

void CorrectionAnalogy::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double W = width();
    const double H = height();

    // The sentence, in at most two lines.
    const QString analogy = analogyText(data_.timeLostMs);
    const QString opening = QStringLiteral("That's ");
    const QString sentence = opening + analogy + QStringLiteral(" worth of fixing typos");
    QTextLayout layout(sentence, tokens::system15Medium());
    QTextCharFormat dim;
    dim.setForeground(white(0.60));
    QTextCharFormat bright;
    bright.setForeground(tokens::yellow());
    layout.setFormats({{0, int(sentence.size()), dim}, {int(opening.size()), int(analogy.size()), bright}});
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(W);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    painter.setPen(white(0.60));
    layout.draw(&painter, QPointF(0, 0));

    const QFontMetricsF legendMetrics(tokens::system9Medium());
    const double legendHeight = std::max<qreal>(8, legendMetrics.height());
    const double statHeight = ShareStatRow::rowHeight();
    const double gridTop = y + 10;
    const double gridHeight = std::max(0.0, H - gridTop - 10 - legendHeight - 10 - statHeight);

    // The grid of 100 cells.
    const auto [clean, lost] = shares(data_.timeLostPct);
    const double cellWidth = (W - 18) / 10;
    const double cellHeight = (gridHeight - 18) / 10;
    painter.setPen(Qt::NoPen);
    if (cellWidth > 0 && cellHeight > 0) {
        for (int index = 0; index < 100; ++index) {
            const int row = index / 10;
            const int column = index % 10;
            painter.setBrush(cellColor(index, clean, lost));
            painter.drawRoundedRect(QRectF(column * (cellWidth + 2), gridTop + row * (cellHeight + 2), cellWidth, cellHeight),
                                    2.5, 2.5);
        }
    }

    // The legend: clean on the left, lost on the right.
    const double legendTop = gridTop + gridHeight + 10;
    const auto legendGroup = [&](double left, const QColor& square, const QString& label, const QColor& color) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(square);
        painter.drawRoundedRect(QRectF(left, legendTop + (legendHeight - 8) / 2, 8, 8), 2, 2);
        painter.setFont(tokens::system9Medium());
        painter.setPen(color);
        painter.drawText(QRectF(left + 12, legendTop, legendMetrics.horizontalAdvance(label) + 1, legendHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, label);
    };
    const QString cleanText = QString::number(clean) + QStringLiteral("% clean");
    const QString lostText = QString::number(lost) + QStringLiteral("% lost");
    legendGroup(0, tokens::withOpacity(tokens::teal(), 0.2), cleanText, tokens::withOpacity(tokens::teal(), 0.6));
    const double lostWidth = 12 + legendMetrics.horizontalAdvance(lostText);
    legendGroup(W - lostWidth - 1, tokens::withOpacity(tokens::yellow(), 0.6), lostText,
                tokens::withOpacity(tokens::yellow(), 0.7));

    ShareStatRow::paint(painter, QRectF(0, legendTop + legendHeight + 10, W, statHeight), statItems(data_), true);
}

// MARK: TopAppsExpanded

std::vector<AppCardData> TopAppsExpanded::displayedApps(const AppsCardModel& apps) {
    return {apps.topApps.begin(), apps.topApps.begin() + std::min<std::size_t>(5, apps.topApps.size())};
}

int TopAppsExpanded::maxWordCount(const std::vector<AppCardData>& apps) {
    if (apps.empty()) return 1;
    int most = apps.front().wordCount;
    for (const auto& app : apps) most = std::max(most, app.wordCount);
    return most;
}

QString TopAppsExpanded::fastestAppName(const std::vector<AppCardData>& apps) {
    if (apps.empty()) return QStringLiteral("--");
    const AppCardData* best = &apps.front();
    for (const auto& app : apps) {
        if (app.wpm > best->wpm) best = &app;
    }
    return text(best->displayName);
}

QString TopAppsExpanded::mostUsedAppName(const std::vector<AppCardData>& apps) {
    if (apps.empty()) return QStringLiteral("--");
    const AppCardData* best = &apps.front();
    for (const auto& app : apps) {
        if (app.wordCount > best->wordCount) best = &app;
    }
    return text(best->displayName);
}

std::vector<ShareStatItem> TopAppsExpanded::statItems(const AppsCardModel& apps) {
    const auto shown = displayedApps(apps);
    return {{QStringLiteral("Apps Tracked"), QString::number(apps.totalAppCount)},
            {QStringLiteral("Fastest In"), fastestAppName(shown)},
            {QStringLiteral("Most Used"), mostUsedAppName(shown)}};
}

QColor TopAppsExpanded::barColor(int position) {
    static const double opacities[] = {0.30, 0.25, 0.20, 0.15, 0.10};
    return white(opacities[std::clamp(position, 0, 4)]);
}

TopAppsExpanded::TopAppsExpanded(const OverviewData& data, AppIconProvider icons, QWidget* parent)
    : QWidget(parent), data_(data), icons_(std::move(icons)) {
    setObjectName(QStringLiteral("topAppsExpanded"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QStringList names;
    for (const auto& app : displayedApps(data.appsCard)) names << text(app.displayName);
    setAccessibleName(names.join(QStringLiteral(", ")) + (names.isEmpty() ? QString() : QStringLiteral(", ")) +
                      statItemsAccessibleName(statItems(data.appsCard)));
}

QSize TopAppsExpanded::sizeHint() const {
    const auto rows = int(displayedApps(data_.appsCard).size());
    return {300, int(rows * 46 + 4 + std::ceil(ShareStatRow::rowHeight()))};
}

void TopAppsExpanded::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double W = width();
    const double H = height();
    const auto apps = displayedApps(data_.appsCard);
    const int most = maxWordCount(apps);
    const QFontMetricsF nameMetrics(tokens::system14Medium());
    // The speed column is 52 wide, wider only where the desktop's monospace
    // font needs more for its text; name and bar share what is left.
    const QFontMetricsF speedMetrics(tokens::mono11Medium());
    double speedWidth = 52;
    for (const auto& app : apps) speedWidth = std::max(speedWidth, std::ceil(speedMetrics.horizontalAdvance(formatted("%.0f output", app.wpm))));
    const double flexible = std::max(0.0, (W - 38 - speedWidth - 36 - 4 * 8) / 2);
    const double dpr = devicePixelRatioF();
    for (int i = 0; i < int(apps.size()); ++i) {
        const auto& app = apps[i];
        const double top = i * 46 + 4;
        const double centreY = top + 19;
        double x = 0;
        const QIcon icon = icons_ ? icons_(app.id) : genericAppIcon(app.id);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(x, top, 38, 38), 6, 6);
        painter.save();
        painter.setClipPath(clip);
        const QPixmap pixmap = icon.pixmap(QSize(38, 38), dpr);
        painter.drawPixmap(QRectF(x, top, 38, 38), pixmap, QRectF(pixmap.rect()));
        painter.restore();
        x += 38 + 8;

        painter.setFont(tokens::system14Medium());
        painter.setPen(white(0.95));
        painter.drawText(QRectF(x, top, flexible, 38), Qt::AlignLeft | Qt::AlignVCenter,
                         nameMetrics.elidedText(text(app.displayName), Qt::ElideRight, flexible));
        x += flexible + 8;

        painter.setFont(tokens::mono11Medium());
        painter.setPen(white(0.50));
        painter.drawText(QRectF(x, top, speedWidth, 38), Qt::AlignLeft | Qt::AlignVCenter,
                         formatted("%.0f output", app.wpm));
        x += speedWidth + 8;

        const double fraction = most < 1 ? 0.0 : std::clamp(double(app.wordCount) / most, 0.0, 1.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(white(0.06));
        painter.drawRoundedRect(QRectF(x, centreY - 2, flexible, 4), 2, 2);
        if (fraction > 0) {
            painter.setBrush(barColor(i));
            painter.drawRoundedRect(QRectF(x, centreY - 2, flexible * fraction, 4), 2, 2);
        }
        x += flexible + 8;

        painter.setFont(tokens::mono10Medium());
        painter.setPen(white(0.25));
        painter.drawText(QRectF(x, top, 36, 38), Qt::AlignRight | Qt::AlignVCenter,
                         text(formatCompactCount(app.wordCount)));
    }
    const double statHeight = ShareStatRow::rowHeight();
    const double statTop = std::max(apps.size() * 46.0 + 4, H - statHeight);
    ShareStatRow::paint(painter, QRectF(0, statTop, W, statHeight), statItems(data_.appsCard));
}

// MARK: selector

QWidget* heroBonusContent(ShareableCard card, const OverviewData& data, const HeroBonusData& bonusData,
                          const AppIconProvider& icons) {
    switch (card) {
        case ShareableCard::accuracy: return makeAccuracyAreaChart(data, bonusData);
        case ShareableCard::wpm: return makeWpmAreaChart(data, bonusData);
        case ShareableCard::peakWPM:
            if (data.burstCount >= 1 && data.peakWpm > 0) return new BurstHistogram(data, bonusData, 150);
            return nullptr;
        case ShareableCard::wordsTyped: return new WordsBookLadder(data);
        case ShareableCard::topApp: return new TopAppsExpanded(data, icons);
        case ShareableCard::timeLost:
            if (data.hasTimeLostData) return new CorrectionAnalogy(data);
            return nullptr;
        case ShareableCard::correctionRate:
        case ShareableCard::personality: return nullptr;
    }
    return nullptr;
}

}  // namespace tarnwick
