#include "ui/shared/TooltipContent.hpp"

#include <algorithm>
#include <cmath>

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QTextOption>

#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Interaction.hpp"
#include "ui/shared/Painting.hpp"

namespace tarnwick {

namespace {

constexpr int kStackSpacing = 8;
constexpr qreal kTooltipLineSpacing = 2;

}  // namespace

CopyPathButton::CopyPathButton(QString copyableText, QWidget* parent)
    : QAbstractButton(parent), copyableText_(std::move(copyableText)), hover_(new HoverBrighten(this)) {
    setText(QStringLiteral("Copy Path"));
    setObjectName(QStringLiteral("copyPathButton"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // setText replaces every format on the clipboard: only this text stays.
        QGuiApplication::clipboard()->setText(copyableText_, QClipboard::Clipboard);
    });
}

QSize CopyPathButton::sizeHint() const {
    const QFontMetricsF metrics(tokens::system10Medium());
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))), int(std::ceil(metrics.height())));
}

void CopyPathButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(tokens::system10Medium());
    painter.setPen(tokens::teal());
    painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, text());
    if (hover_->amount() > 0) {
        // Brightens the label's glyphs only: the surface under them stays.
        QPainterPath glyphs;
        const QFontMetricsF metrics(tokens::system10Medium());
        const qreal x = width() - metrics.horizontalAdvance(text());
        const qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
        glyphs.addText(QPointF(x, baseline), tokens::system10Medium(), text());
        hover_->paint(painter, glyphs);
    }
}

TooltipContent::TooltipContent(const QString& text, const std::optional<QString>& copyableText, Width width,
                               QWidget* parent)
    // A text layout breaks lines only at the line separator, so the text's own
    // line breaks ("\n") become that.
    : QWidget(parent), text_(QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator), tokens::system11Regular()) {
    setObjectName(QStringLiteral("tooltipContent"));
    setAttribute(Qt::WA_TranslucentBackground);
    QTextOption option(Qt::AlignLeading);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text_.setTextOption(option);
    if (width == Width::text) {
        // As wide as its longest line, up to the column.
        const QFontMetricsF metrics(tokens::system11Regular());
        qreal widest = 0;
        for (const QString& line : text_.text().split(QChar::LineSeparator)) widest = std::max(widest, metrics.horizontalAdvance(line));
        columnWidth_ = std::min(kColumnWidth, int(std::ceil(widest)) + 1);
    }
    text_.beginLayout();
    qreal y = 0;
    for (QTextLine line = text_.createLine(); line.isValid(); line = text_.createLine()) {
        line.setLineWidth(columnWidth_);
        line.setPosition(QPointF(0, y));
        y += line.height() + kTooltipLineSpacing;
    }
    text_.endLayout();
    if (copyableText) {
        copyButton_ = new CopyPathButton(*copyableText, this);
        columnWidth_ = std::max(columnWidth_, copyButton_->sizeHint().width());
    }
}

qreal TooltipContent::textHeight() const {
    const int lines = text_.lineCount();
    if (lines == 0) return 0;
    const QTextLine last = text_.lineAt(lines - 1);
    return last.position().y() + last.height();
}

QSize TooltipContent::sizeHint() const {
    qreal height = textHeight();
    if (copyButton_) height += kStackSpacing + copyButton_->sizeHint().height();
    return QSize(columnWidth_, int(std::ceil(height)));
}

void TooltipContent::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!copyButton_) return;
    const QSize button = copyButton_->sizeHint();
    const int top = int(std::ceil(textHeight())) + kStackSpacing;
    copyButton_->setGeometry(columnWidth_ - button.width(), top, button.width(), button.height());
}

void TooltipContent::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(tokens::white95());
    text_.draw(&painter, QPointF(0, 0));
}

}  // namespace tarnwick
