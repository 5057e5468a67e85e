#include "ui/drill/TrainingMistypeViews.hpp"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick {

namespace {

constexpr qreal kMistypeTextSize = 11.5;
constexpr qreal kMistypeMinScale = 0.72;
constexpr int kMistypeRowSpacing = 8;

struct RowMetrics {
    int spacing, arrow, paddingX, paddingY;
    qreal radius;
};

RowMetrics rowMetrics(bool compact) { return compact ? RowMetrics{5, 8, 7, 6, 7} : RowMetrics{8, 9, 10, 8, 9}; }

QFont mistypeFont(qreal pixelSize) {
    QFont font = tokens::mono11p5Regular();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setWeight(QFont::DemiBold);
    return font;
}

QLabel* panelLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

}  // namespace

TrainingMistypePairRow::TrainingMistypePairRow(TrainingFocusMistypePair pair, bool compact, QWidget* parent)
    : QWidget(parent), pair_(std::move(pair)), compact_(compact) {
    setAccessibleName(QStringLiteral("Typed ") + QString::fromStdString(pair_.mistyped) +
                      QStringLiteral(", corrected to ") + QString::fromStdString(pair_.corrected));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int TrainingMistypePairRow::rowHeight(bool compact) {
    if (compact) return 30;
    return static_cast<int>(std::ceil(QFontMetricsF(mistypeFont(kMistypeTextSize)).height())) + 2 * rowMetrics(false).paddingY;
}

QSize TrainingMistypePairRow::sizeHint() const { return QSize(300, rowHeight(compact_)); }

qreal TrainingMistypePairRow::fittedPixelSize(const QString& text, qreal width) {
    const qreal natural = QFontMetricsF(mistypeFont(kMistypeTextSize)).horizontalAdvance(text);
    if (natural <= width || natural <= 0) return kMistypeTextSize;
    return std::max(kMistypeTextSize * width / natural, kMistypeTextSize * kMistypeMinScale);
}

void TrainingMistypePairRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const RowMetrics m = rowMetrics(compact_);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, m.radius, m.radius);
    painter.fillPath(shape, tokens::withOpacity(tokens::orange(), 0.035));
    painter.setClipPath(shape);

    const QRectF content = QRectF(rect()).adjusted(m.paddingX, m.paddingY, -m.paddingX, -m.paddingY);
    const qreal half = std::max((content.width() - m.arrow - 2.0 * m.spacing) / 2, 0.0);
    const QRectF left(content.left(), content.top(), half, content.height());
    const QRectF arrow(left.right() + m.spacing, content.center().y() - m.arrow / 2.0, m.arrow, m.arrow);
    const QRectF right(arrow.right() + m.spacing, content.top(), half, content.height());

    const auto drawWord = [&](const QString& text, const QRectF& area, const QColor& color, bool struck) {
        const QFont font = mistypeFont(fittedPixelSize(text, area.width()));
        const QFontMetricsF metrics(font);
        const QString shown = metrics.elidedText(text, Qt::ElideRight, area.width());
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        if (struck) {
            const qreal width = std::min(metrics.horizontalAdvance(shown), area.width());
            const qreal y = area.center().y();
            painter.setPen(QPen(tokens::withOpacity(tokens::orange(), 0.75), 1));
            painter.drawLine(QPointF(area.left(), y), QPointF(area.left() + width, y));
        }
    };
    drawWord(QString::fromStdString(pair_.mistyped), left, tokens::orange(), true);
    paintSymbol(painter, arrow, "arrow.right", tokens::white40());
    drawWord(QString::fromStdString(pair_.corrected), right, tokens::white60(), false);

    painter.setClipping(false);
    painter.setPen(QPen(tokens::withOpacity(tokens::orange(), 0.13), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

QString TrainingMistypeExamplesPanel::eyebrowText(std::size_t count) {
    return (QString::number(count) + QStringLiteral(" examples · last 14 days")).toUpper();
}

TrainingMistypeExamplesPanel::TrainingMistypeExamplesPanel(std::vector<TrainingFocusMistypePair> pairs, QWidget* parent)
    : QWidget(parent), pairs_(std::move(pairs)) {
    setFixedWidth(kWidth);
    setAccessibleName(QStringLiteral("Recent mistypes"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto* header = new QVBoxLayout();
    header->setSpacing(5);
    header->addWidget(panelLabel(eyebrowText(pairs_.size()), tokens::system9Medium(), tokens::white25(), this));
    QFont title = tokens::system22Medium();
    title.setWeight(QFont::DemiBold);
    header->addWidget(panelLabel(QStringLiteral("Recent mistypes"), title, tokens::white95(), this));
    auto* explanation = panelLabel(QStringLiteral("What you typed and the word Tarnwick recognized after correction."),
                                   tokens::system11Regular(), tokens::white60(), this);
    explanation->setWordWrap(true);
    header->addWidget(explanation);
    layout->addLayout(header);

    list_ = new QScrollArea(this);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setWidgetResizable(false);
    list_->setAutoFillBackground(false);
    list_->viewport()->setAutoFillBackground(false);
    // The scroll indicator is a thin handle on the panel's surface, clear of
    // the rows, where the platform's scroll bar would draw a light trough.
    const QColor handle = tokens::white25();
    list_->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: rgba(%1, %2, %3, %4); border-radius: 3px;"
                       " min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(handle.red())
            .arg(handle.green())
            .arg(handle.blue())
            .arg(handle.alpha()));
    listContent_ = new QWidget();
    const int rowHeight = TrainingMistypePairRow::rowHeight(false);
    const int n = static_cast<int>(pairs_.size());
    const int contentHeight = n == 0 ? 0 : n * rowHeight + (n - 1) * kMistypeRowSpacing;
    const int listWidth = kWidth;
    listContent_->resize(listWidth, contentHeight);
    list_->setWidget(listContent_);
    // The scroll area fills the widget it holds: the rows lie on the panel's surface.
    listContent_->setAutoFillBackground(false);
    list_->setFixedSize(listWidth, std::min(contentHeight, kMaxListHeight));
    layout->addWidget(list_);
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildVisibleRows(); });
    buildVisibleRows();
}

void TrainingMistypeExamplesPanel::buildVisibleRows() {
    // Rows are built in order down to the bottom of the visible area.
    const int rowHeight = TrainingMistypePairRow::rowHeight(false);
    const int visibleBottom = list_->verticalScrollBar()->value() + kMaxListHeight;
    const int width = listContent_->width();
    while (rows_.size() < pairs_.size()) {
        const int top = static_cast<int>(rows_.size()) * (rowHeight + kMistypeRowSpacing);
        if (top > visibleBottom) break;
        auto* row = new TrainingMistypePairRow(pairs_[rows_.size()], false, listContent_);
        row->setGeometry(0, top, width - 10, rowHeight);
        row->show();
        rows_.push_back(row);
    }
}

}  // namespace tarnwick
