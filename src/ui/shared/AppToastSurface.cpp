#include "ui/shared/AppToastSurface.hpp"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/shared/Cards.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/Pills.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick {

namespace {

constexpr qreal kRowSpacing = 10;
constexpr qreal kSymbolSide = 12;
constexpr qreal kCloseSide = 18;
constexpr qreal kCloseGlyph = 10;
constexpr int kTextLineLimit = 3;

const QFont& toastTextFont() {
    static const QFont font = [] {
        QFont f = tokens::system12Regular();
        f.setWeight(QFont::Medium);
        return f;
    }();
    return font;
}

const QFont& toastMonospacedFont() {
    static const QFont font = [] {
        QFont f = tokens::mono12Medium();
        f.setWeight(QFont::Normal);
        return f;
    }();
    return font;
}

int utf16Offset(const std::string& text, std::size_t byteOffset) {
    return int(QString::fromUtf8(text.data(), qsizetype(std::min(byteOffset, text.size()))).size());
}

}  // namespace

AppToastSurface::AppToastSurface(AppToast toast, std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), toast_(std::move(toast)), onDismiss_(std::move(onDismiss)) {
    new TWViewGeometryMarker(QStringLiteral("toast.card.") + QString::fromStdString(toast_.id), this);
    setAccessibleName(QString::fromStdString(toast_.text.text));
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    layoutContent();
    resize(sizeHint());
}

AppToastSurface::~AppToastSurface() = default;

qreal AppToastSurface::tintOpacity(TWStatusTone tone) {
    switch (tone) {
        case TWStatusTone::info: return 0.06;
        case TWStatusTone::success: return 0.08;
        case TWStatusTone::celebration: return 0.09;
        case TWStatusTone::warning: return 0.10;
        case TWStatusTone::critical: return 0.12;
    }
    return 0.06;
}

QSize AppToastSurface::sizeHint() const { return {kCardWidth, int(std::ceil(size_.height()))}; }

QRectF AppToastSurface::rowRect() const { return QRectF(kPadX, kPadY, kRowWidth, size_.height() - 2 * kPadY); }

void AppToastSurface::setPresentationOpacity(qreal opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

// The row: symbol, text (offered the width first), spacer, action, close.
void AppToastSurface::layoutContent() {
    qreal trailing = 0;
    QSizeF action;
    if (toast_.action) {
        const QFontMetricsF metrics(tokens::system12Semibold());
        action = QSizeF(metrics.horizontalAdvance(QString::fromStdString(toast_.action->title)), metrics.height());
        trailing += kRowSpacing + action.width();
    }
    if (toast_.isDismissible) trailing += kRowSpacing + kCloseSide;
    const qreal textWidth = std::max<qreal>(0, kRowWidth - kSymbolSide - kRowSpacing - trailing);

    const QString text = QString::fromStdString(toast_.text.text);
    text_ = std::make_unique<QTextLayout>(text, toastTextFont());
    QList<QTextLayout::FormatRange> formats;
    for (const auto& range : toast_.text.monospaced) {
        QTextLayout::FormatRange format;
        format.start = utf16Offset(toast_.text.text, range.start);
        format.length = utf16Offset(toast_.text.text, range.start + range.length) - format.start;
        format.format.setFont(toastMonospacedFont());
        formats.append(format);
    }
    text_->setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text_->setTextOption(option);
    text_->beginLayout();
    qreal y = 0;
    int lines = 0;
    for (;;) {
        QTextLine line = text_->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(textWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++lines;
    }
    text_->endLayout();
    visibleLines_ = std::min(lines, kTextLineLimit);
    truncated_ = lines > kTextLineLimit;
    qreal textHeight = 0;
    for (int i = 0; i < visibleLines_; ++i) textHeight += text_->lineAt(i).height();
    if (truncated_) {
        const QTextLine last = text_->lineAt(kTextLineLimit - 1);
        elidedLastLine_ =
            QFontMetricsF(toastTextFont()).elidedText(text.mid(last.textStart()), Qt::ElideRight, textWidth);
    }

    const qreal rowHeight = std::max({textHeight, kSymbolSide, action.height(), toast_.isDismissible ? kCloseSide : 0.0});
    size_ = QSizeF(kCardWidth, rowHeight + 2 * kPadY);
    const qreal centre = kPadY + rowHeight / 2;
    qreal x = kPadX;
    symbolRect_ = QRectF(x, centre - kSymbolSide / 2, kSymbolSide, kSymbolSide);
    x += kSymbolSide + kRowSpacing;
    textRect_ = QRectF(x, centre - textHeight / 2, textWidth, textHeight);
    qreal right = kPadX + kRowWidth;
    if (toast_.isDismissible) {
        closeRect_ = QRectF(right - kCloseSide, centre - kCloseSide / 2, kCloseSide, kCloseSide);
        right -= kCloseSide + kRowSpacing;
    }
    if (toast_.action) actionRect_ = QRectF(right - action.width(), centre - action.height() / 2, action.width(), action.height());
}

void AppToastSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    // The floating chip's surface; the host draws the cards' shadows under them.
    GlassFloatingChip::paintSurface(painter, QRectF(QPointF(0, 0), size_), tintOpacity(toast_.tone));

    const QColor& tone = tokens::toneColor(toast_.tone);
    paintSymbol(painter, symbolRect_, toastSymbolName(toast_.tone), tone);

    painter.setPen(tokens::white95());
    const int fullLines = truncated_ ? kTextLineLimit - 1 : visibleLines_;
    for (int i = 0; i < fullLines; ++i) text_->lineAt(i).draw(&painter, textRect_.topLeft());
    if (truncated_) {
        const QTextLine last = text_->lineAt(kTextLineLimit - 1);
        painter.setFont(toastTextFont());
        painter.drawText(QPointF(textRect_.left(), textRect_.top() + last.y() + last.ascent()), elidedLastLine_);
    }

    if (toast_.action) {
        if (hovered_ == Part::action) paintHoverWash(painter, continuousRoundedRect(actionRect_.adjusted(-3, -2, 3, 2), 4));
        painter.setFont(tokens::system12Semibold());
        painter.setPen(tokens::tealLight());
        painter.drawText(actionRect_, Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(toast_.action->title));
    }
    if (toast_.isDismissible) {
        if (hovered_ == Part::close) paintHoverWash(painter, continuousRoundedRect(closeRect_, 4));
        const QRectF glyph(closeRect_.center() - QPointF(kCloseGlyph / 2, kCloseGlyph / 2), QSizeF(kCloseGlyph, kCloseGlyph));
        paintSymbol(painter, glyph, "xmark", tokens::white40());
    }
}

AppToastSurface::Part AppToastSurface::partAt(QPointF point) const {
    if (toast_.action && actionRect_.contains(point)) return Part::action;
    if (toast_.isDismissible && closeRect_.contains(point)) return Part::close;
    return Part::none;
}

void AppToastSurface::mouseMoveEvent(QMouseEvent* event) {
    const Part part = partAt(event->position());
    if (part == hovered_) return;
    hovered_ = part;
    setCursor(part == Part::none ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

void AppToastSurface::leaveEvent(QEvent*) {
    if (hovered_ == Part::none) return;
    hovered_ = Part::none;
    update();
}

void AppToastSurface::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The handlers may remove this card: work from copies.
    const auto onDismiss = onDismiss_;
    switch (partAt(event->position())) {
        case Part::action: {
            const auto action = *toast_.action;
            if (action.handler) action.handler();
            if (action.dismissesToast && onDismiss) onDismiss();
            break;
        }
        case Part::close:
            if (onDismiss) onDismiss();
            break;
        case Part::none: return;
    }
    event->accept();
}

}  // namespace tarnwick
