#include "ui/overview/WordsBookLadder.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "shared/Formatters.hpp"
#include "ui/overview/HeroPanelPainting.hpp"
#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {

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
    return {{QStringLiteral("Daily Avg"), heroText(data.wordsAvg)}, {QStringLiteral("Best Day"), heroText(data.wordsBest)}};
}

WordsBookLadder::WordsBookLadder(const OverviewData& data, QWidget* parent) : QWidget(parent), data_(data) {
    setObjectName(QStringLiteral("wordsBookLadder"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName(summaryTexts(data.words).join(QLatin1Char(' ')) + QStringLiteral(", ") +
                      ShareStatRow::accessibleText(statItems(data)));
}

namespace {

constexpr qreal kLadderRowSpacing = 6;
constexpr qreal kSummarySpacing = 4;
qreal ladderRowHeight() { return std::max<qreal>(8, QFontMetricsF(tokens::system9Regular()).height()); }
qreal ladderHeight() { return 6 * ladderRowHeight() + 5 * kLadderRowSpacing; }

// The summary's fonts and colours, by line of the summary texts.
struct SummaryLook {
    QFont font;
    QColor color;
};
SummaryLook summaryLook(int index, int count) {
    if (count == 1 || index == 1) return {tokens::system13Semibold(), heroWhite(0.70)};
    if (index == 0) return {tokens::system11Regular(), heroWhite(0.40)};
    return {tokens::system10Regular(), heroWhite(0.35)};
}

// `text` laid out in lines of `width`, at word boundaries or, in a word wider than that, inside it.
void layOutSummaryText(QTextLayout& layout, qreal width) {
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

qreal ladderRowWidth(const WordsBookLadder::BookMilestone& milestone) {
    return 8 + 6 + QFontMetricsF(tokens::system9Regular()).horizontalAdvance(QString::fromUtf8(milestone.name)) + 6 +
           QFontMetricsF(tokens::mono8Medium()).horizontalAdvance(heroText(formatCompactCount(milestone.words))) + 2;
}

}  // namespace

WordsBookLadder::Geometry WordsBookLadder::geometry(qreal W) const {
    Geometry g;
    const Visible visible = visibleMilestones(data_.words);
    const QStringList summary = summaryTexts(data_.words);
    qreal ladderNeed = 0;
    for (const auto& milestone : visible.milestones) ladderNeed = std::max(ladderNeed, ladderRowWidth(milestone));
    qreal summaryNeed = 0;
    qreal widestWord = 0;
    for (int i = 0; i < summary.size(); ++i) {
        const QFontMetricsF metrics(summaryLook(i, summary.size()).font);
        summaryNeed = std::max(summaryNeed, metrics.horizontalAdvance(summary[i]));
        for (const QString& word : summary[i].split(QLatin1Char(' '))) widestWord = std::max(widestWord, metrics.horizontalAdvance(word));
    }
    // The divider and the gaps either side of it.
    constexpr qreal kGutter = 12 + 1 + 12;
    const qreal summaryFloor = std::min(std::ceil(summaryNeed), std::max(W / 4, std::ceil(widestWord)));
    const qreal ladderWidth = std::max<qreal>(0, std::min(ladderNeed, W - kGutter - summaryFloor));
    g.ladderLeft = W - ladderWidth;
    g.summaryWidth = std::max<qreal>(0, g.ladderLeft - kGutter);

    qreal y = 0;
    for (int i = 0; i < summary.size(); ++i) {
        QTextLayout layout(summary[i], summaryLook(i, summary.size()).font);
        layOutSummaryText(layout, g.summaryWidth);
        for (int l = 0; l < layout.lineCount(); ++l) {
            const QTextLine line = layout.lineAt(l);
            g.summaryLines << summary[i].mid(line.textStart(), line.textLength()).trimmed();
        }
        y += layout.boundingRect().height() + kSummarySpacing;
    }
    g.summaryHeight = summary.isEmpty() ? 0 : y - kSummarySpacing;
    g.stackHeight = std::max(ladderHeight(), g.summaryHeight);

    const QFontMetricsF titleMetrics(tokens::system9Regular());
    const QFontMetricsF countMetrics(tokens::mono8Medium());
    for (const auto& milestone : visible.milestones) {
        const qreal countWidth = countMetrics.horizontalAdvance(heroText(formatCompactCount(milestone.words)));
        // A pixel of room at the right edge for the last glyph's overhang.
        const qreal titleWidth = std::max<qreal>(0, W - 2 - countWidth - 6 - (g.ladderLeft + 8 + 6));
        g.ladderTitles << titleMetrics.elidedText(QString::fromUtf8(milestone.name), Qt::ElideRight, titleWidth);
    }
    return g;
}

QSize WordsBookLadder::sizeHint() const { return {300, heightForWidth(300)}; }

int WordsBookLadder::heightForWidth(int width) const {
    return int(std::ceil(geometry(width).stackHeight + 8 + ShareStatRow::rowHeight()));
}

void WordsBookLadder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double W = width();
    const int next = nextIndex(data_.words);
    const Visible visible = visibleMilestones(data_.words);
    const Geometry g = geometry(W);
    const QFontMetricsF titleMetrics(tokens::system9Regular());
    const QFontMetricsF countMetrics(tokens::mono8Medium());
    const qreal rowHeight = ladderRowHeight();
    const qreal ladderLeft = g.ladderLeft;
    const qreal summaryWidth = g.summaryWidth;
    const qreal stackHeight = g.stackHeight;

    // Summary column.
    const QStringList summary = summaryTexts(data_.words);
    qreal y = 0;
    for (int i = 0; i < summary.size(); ++i) {
        const SummaryLook look = summaryLook(i, summary.size());
        QTextLayout layout(summary[i], look.font);
        layOutSummaryText(layout, summaryWidth);
        painter.setPen(look.color);
        layout.draw(&painter, QPointF(0, y));
        y += layout.boundingRect().height() + kSummarySpacing;
    }

    // Divider.
    painter.fillRect(QRectF(summaryWidth + 12, 0, 1, stackHeight), heroWhite(0.06));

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
                painter.setBrush(heroWhite(0.25));
                painter.drawEllipse(dot, 4, 4);
                break;
            case RungState::next: {
                QRadialGradient glow(dot, 7);
                glow.setColorAt(0.5, heroWhite(0.30));
                glow.setColorAt(1, heroWhite(0));
                painter.setPen(Qt::NoPen);
                painter.setBrush(glow);
                painter.drawEllipse(dot, 7, 7);
                painter.setBrush(heroWhite(0.60));
                painter.drawEllipse(dot, 4, 4);
                break;
            }
            case RungState::ahead:
                painter.setPen(heroStrokePen(heroWhite(0.15), 1));
                painter.setBrush(Qt::NoBrush);
                painter.drawEllipse(dot, 3.5, 3.5);
                break;
        }
        const QString count = heroText(formatCompactCount(milestone.words));
        const qreal countWidth = countMetrics.horizontalAdvance(count);
        const qreal titleLeft = ladderLeft + 8 + 6;
        const qreal countRight = W - 2;
        const qreal titleWidth = std::max<qreal>(0, countRight - countWidth - 6 - titleLeft);
        const QString& title = g.ladderTitles[i];
        const double titleOpacity = state == RungState::reached ? 0.35 : state == RungState::next ? 0.60 : 0.20;
        painter.setFont(tokens::system9Regular());
        painter.setPen(heroWhite(titleOpacity));
        painter.drawText(QRectF(titleLeft, top, titleWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
        if (state == RungState::reached) {
            painter.setPen(heroStrokePen(heroWhite(0.15), 1));
            const qreal strikeY = centreY + 0.5;
            painter.drawLine(QPointF(titleLeft, strikeY),
                             QPointF(titleLeft + titleMetrics.horizontalAdvance(title), strikeY));
        }
        const double countOpacity = state == RungState::reached ? 0.20 : state == RungState::next ? 0.40 : 0.15;
        painter.setFont(tokens::mono8Medium());
        painter.setPen(heroWhite(countOpacity));
        painter.drawText(QRectF(countRight - countWidth, top, countWidth, rowHeight),
                         Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, count);
    }

    ShareStatRow::paint(painter, QRectF(0, stackHeight + 8, W, ShareStatRow::rowHeight()), statItems(data_));
}

}  // namespace tarnwick
