#include "ui/shared/WrappingLabel.hpp"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tarnwick {
namespace {

// The text as laid out: a line may also break after an underscore, the joint
// of names such as table names and application ids.
QString breakableText(const QString& text) {
    return QString(text).replace(QLatin1Char('_'), QStringLiteral("_\u200B"));
}

// Lays `text` out in lines of `width`; returns the height the lines take.
qreal layOut(QTextLayout& layout, qreal width, Qt::Alignment alignment) {
    QTextOption option(alignment & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

}  // namespace

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappingLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    QTextLayout layout(breakableText(text()), font());
    const qreal height = layOut(layout, width - margins.left() - margins.right(), alignment());
    return int(std::ceil(height)) + margins.top() + margins.bottom();
}

QSize WrappingLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    const int width = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const {
    // Any width holds the text, one letter a line at worst.
    const QMargins margins = contentsMargins();
    const int letter = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(QLatin1Char('W'))));
    const int width = std::min(sizeHint().width(), letter + margins.left() + margins.right());
    return {width, int(std::ceil(QFontMetricsF(font()).height())) + margins.top() + margins.bottom()};
}

int WrappingLabel::lineCount() const {
    QTextLayout layout(breakableText(text()), font());
    layOut(layout, contentsRect().width(), alignment());
    return layout.lineCount();
}

void WrappingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    painter.setPen(palette().color(group, foregroundRole()));
    const QRect content = contentsRect();
    QTextLayout layout(breakableText(text()), font());
    layOut(layout, content.width(), alignment());
    layout.draw(&painter, content.topLeft());
}

}  // namespace tarnwick
