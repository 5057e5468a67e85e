#include "ui/shared/StatusChipView.hpp"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "ui/shared/AccessibleRegions.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/HelpTooltips.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/Pills.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick {

namespace {

// Sizes of the looks, in points.
constexpr qreal kBadgeIcon = 10, kBadgeSpacing = 6, kBadgePadX = 8, kBadgePadY = 3, kBadgeRadius = 6;
constexpr qreal kCapsulePadX = 10, kCapsulePadY = 5;
constexpr qreal kIconButtonSide = 24, kIconButtonIcon = 11;
constexpr qreal kNoticeIcon = 10, kNoticeSpacing = 8, kNoticePadX = 12, kNoticePadY = 6, kNoticeRadius = 4;
constexpr qreal kActionImage = 9, kActionSpacing = 3, kActionPadX = 8, kActionPadY = 3, kActionRadius = 4;
constexpr qreal kDismissSide = 16, kDismissGlyph = 8;
constexpr qreal kNoticeTextOpacity = 0.9;

QFont withLetterSpacing(QFont font, qreal spacing) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

const QFont& badgeFont() {
    static const QFont font = withLetterSpacing(tokens::system10Semibold(), 0.22);
    return font;
}

const QFont& capsuleFont() {
    static const QFont font = withLetterSpacing(tokens::system10Medium(), 0.4);
    return font;
}

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

StatusChipView::StatusChipView(StatusChip chip, StatusChipPresentation presentation, QWidget* parent)
    : QWidget(parent), chip_(std::move(chip)), presentation_(presentation), look_(statusChipLook(chip_, presentation)) {
    setObjectName(QStringLiteral("statusChip.") + qt(chip_.id));
    setAccessibleName(qt(look_.accessibilityLabel));
    if (!chip_.detail.empty()) setAccessibleDescription(qt(chip_.detail));
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    // Notices, badges and capsules give up text room (eliding it) when the lane is short.
    QSizePolicy policy(look_.form == StatusChipLook::Form::iconButton ? QSizePolicy::Fixed : QSizePolicy::Preferred,
                       QSizePolicy::Fixed);
    policy.setHeightForWidth(hasHeightForWidth());
    setSizePolicy(policy);
    if (look_.form == StatusChipLook::Form::capsuleButton || look_.form == StatusChipLook::Form::iconButton)
        setCursor(Qt::PointingHandCursor);
    if (look_.geometryMarker) new TWViewGeometryMarker(qt(*look_.geometryMarker), this);
    // The handlers are read when pressed: a chip's closures are copied, never kept past the view.
    if (look_.showsActionButton && chip_.action) {
        actionRegion_ = new AccessibleButtonRegion(qt(*chip_.action->label), chip_.action->handler, this);
        if (look_.actionButtonTooltip) actionRegion_->setAccessibleDescription(qt(*look_.actionButtonTooltip));
    }
    if (look_.showsDismissButton) {
        dismissRegion_ = new AccessibleButtonRegion(QStringLiteral("Dismiss"), chip_.onDismiss, this);
        dismissRegion_->setAccessibleDescription(QStringLiteral("Dismiss ") + qt(chip_.text));
    }
}

void StatusChipView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const Layout layout = layoutFor(width());
    if (actionRegion_) actionRegion_->setGeometry(layout.actionButton.toAlignedRect());
    if (dismissRegion_) dismissRegion_->setGeometry(layout.dismissButton.toAlignedRect());
}

// --- geometry

QSizeF StatusChipView::idealSize() const { return layoutFor(-1).size; }

QSize StatusChipView::sizeHint() const {
    const QSizeF size = idealSize();
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

QSize StatusChipView::minimumSizeHint() const {
    if (look_.form == StatusChipLook::Form::iconButton) return sizeHint();
    // A notice's text may shrink to nothing, a badge's or capsule's to a few
    // letters and the ellipsis; icon and buttons keep their place.
    const Layout ideal = layoutFor(-1);
    qreal fixed = ideal.size.width() - ideal.text.width();
    if (look_.form != StatusChipLook::Form::notice) {
        const QFontMetricsF metrics(look_.form == StatusChipLook::Form::badge ? badgeFont() : capsuleFont());
        fixed += std::min(ideal.text.width(), metrics.horizontalAdvance(QStringLiteral("MMM\u2026")));
    }
    return {int(std::ceil(fixed)), int(std::ceil(ideal.size.height()))};
}

bool StatusChipView::hasHeightForWidth() const {
    return look_.form == StatusChipLook::Form::notice && look_.textLineLimit != 1;
}

int StatusChipView::heightForWidth(int width) const { return int(std::ceil(layoutFor(width).size.height())); }

StatusChipView::Layout StatusChipView::layoutFor(qreal width) const {
    switch (look_.form) {
        case StatusChipLook::Form::badge: return badgeLayout(width);
        case StatusChipLook::Form::capsuleButton: return capsuleLayout(width);
        case StatusChipLook::Form::iconButton: return iconButtonLayout();
        case StatusChipLook::Form::notice: return noticeLayout(width);
    }
    return {};
}

// `text` cut with an ellipsis to `room` when a width is given and it is wider.
QString StatusChipView::fittedText(const QFontMetricsF& metrics, const QString& text, qreal room) {
    if (room < 0 || metrics.horizontalAdvance(text) <= room) return text;
    return metrics.elidedText(text, Qt::ElideRight, std::max<qreal>(0, room));
}

StatusChipView::Layout StatusChipView::badgeLayout(qreal width) const {
    Layout layout;
    const QFontMetricsF metrics(badgeFont());
    const qreal height = std::max(metrics.height(), kBadgeIcon) + 2 * kBadgePadY;
    qreal x = kBadgePadX;
    if (hasSymbol(chip_.icon)) {
        layout.icon = QRectF(x, (height - kBadgeIcon) / 2, kBadgeIcon, kBadgeIcon);
        x += kBadgeIcon + kBadgeSpacing;
    }
    const QString text = fittedText(metrics, qt(look_.text), width < 0 ? -1 : width - x - kBadgePadX);
    layout.text = QRectF(x, (height - metrics.height()) / 2, metrics.horizontalAdvance(text), metrics.height());
    layout.lines.push_back({text, QPointF(x, layout.text.top() + metrics.ascent())});
    layout.size = QSizeF(layout.text.right() + kBadgePadX, height);
    return layout;
}

StatusChipView::Layout StatusChipView::capsuleLayout(qreal width) const {
    Layout layout;
    const QFontMetricsF metrics(capsuleFont());
    const QString text = fittedText(metrics, qt(look_.text), width < 0 ? -1 : width - 2 * kCapsulePadX);
    layout.text = QRectF(kCapsulePadX, kCapsulePadY, metrics.horizontalAdvance(text), metrics.height());
    layout.lines.push_back({text, QPointF(kCapsulePadX, kCapsulePadY + metrics.ascent())});
    layout.size = QSizeF(layout.text.right() + kCapsulePadX, metrics.height() + 2 * kCapsulePadY);
    return layout;
}

StatusChipView::Layout StatusChipView::iconButtonLayout() const {
    Layout layout;
    layout.size = QSizeF(kIconButtonSide, kIconButtonSide);
    const qreal inset = (kIconButtonSide - kIconButtonIcon) / 2;
    layout.icon = QRectF(inset, inset, kIconButtonIcon, kIconButtonIcon);
    return layout;
}

StatusChipView::Layout StatusChipView::noticeLayout(qreal width) const {
    Layout layout;
    const QFont& textFont = tokens::system11Medium();
    const QFontMetricsF metrics(textFont);
    const QString text = qt(look_.text);

    // The fixed items: icon, action button, dismiss button.
    QSizeF action;
    QFontMetricsF actionMetrics(tokens::system10Semibold());
    const QString label = look_.showsActionButton ? qt(*chip_.action->label) : QString();
    const bool hasImage = look_.showsActionButton && chip_.action->systemImage && hasSymbol(*chip_.action->systemImage);
    if (look_.showsActionButton) {
        qreal w = actionMetrics.horizontalAdvance(label);
        if (hasImage) w += kActionImage + kActionSpacing;
        action = QSizeF(w + 2 * kActionPadX, actionMetrics.height() + 2 * kActionPadY);
    }
    qreal fixed = kNoticePadX * 2 + kNoticeIcon + kNoticeSpacing;
    if (look_.showsActionButton) fixed += kNoticeSpacing + action.width();
    if (look_.showsDismissButton) fixed += kNoticeSpacing + kDismissSide;

    const qreal idealText = metrics.horizontalAdvance(text);
    const qreal textRoom = width < 0 ? idealText : std::clamp(width - fixed, 0.0, idealText);
    layout.lines = wrapText(text, textRoom, look_.textLineLimit, 0);
    const qreal textHeight = metrics.height() * qreal(std::max<std::size_t>(layout.lines.size(), 1));
    const qreal rowHeight = std::max({textHeight, kNoticeIcon, action.height(), look_.showsDismissButton ? kDismissSide : 0.0});
    const qreal height = rowHeight + 2 * kNoticePadY;
    const qreal centre = height / 2;

    qreal x = kNoticePadX;
    layout.icon = QRectF(x, centre - kNoticeIcon / 2, kNoticeIcon, kNoticeIcon);
    x += kNoticeIcon + kNoticeSpacing;
    layout.text = QRectF(x, centre - textHeight / 2, textRoom, textHeight);
    for (auto& line : layout.lines) line.origin += QPointF(x, layout.text.top() + metrics.ascent());
    x += textRoom;
    if (look_.showsActionButton) {
        x += kNoticeSpacing;
        layout.actionButton = QRectF(x, centre - action.height() / 2, action.width(), action.height());
        qreal inner = x + kActionPadX;
        if (hasImage) {
            layout.actionImage = QRectF(inner, centre - kActionImage / 2, kActionImage, kActionImage);
            inner += kActionImage + kActionSpacing;
        }
        layout.actionLabel = QRectF(inner, centre - actionMetrics.height() / 2, actionMetrics.horizontalAdvance(label),
                                    actionMetrics.height());
        x += action.width();
    }
    if (look_.showsDismissButton) {
        x += kNoticeSpacing;
        layout.dismissButton = QRectF(x, centre - kDismissSide / 2, kDismissSide, kDismissSide);
        x += kDismissSide;
    }
    layout.size = QSizeF(x + kNoticePadX, height);
    return layout;
}

// Breaks `text` into lines of at most `width`; with a limit, the last line
// allowed ends in an ellipsis when more text would follow.
std::vector<StatusChipView::Line> StatusChipView::wrapText(const QString& text, qreal width, int lineLimit,
                                                           qreal top) const {
    const QFont& font = tokens::system11Medium();
    const QFontMetricsF metrics(font);
    std::vector<Line> lines;
    if (lineLimit == 1) {
        lines.push_back({metrics.elidedText(text, Qt::ElideRight, width + 0.5), QPointF(0, top)});
        return lines;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width + 0.5);
        const int index = int(lines.size());
        const bool last = lineLimit > 0 && index == lineLimit - 1;
        QString part = text.mid(line.textStart(), last ? -1 : line.textLength());
        if (last) part = metrics.elidedText(part, Qt::ElideRight, width + 0.5);
        lines.push_back({part.trimmed(), QPointF(0, top + index * metrics.height())});
        if (last) break;
    }
    layout.endLayout();
    if (lines.empty()) lines.push_back({QString(), QPointF(0, top)});
    return lines;
}

// --- painting

void StatusChipView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Layout layout = layoutFor(width());
    switch (look_.form) {
        case StatusChipLook::Form::badge: paintBadge(painter, layout); break;
        case StatusChipLook::Form::capsuleButton: paintCapsule(painter, layout); break;
        case StatusChipLook::Form::iconButton: paintIconButton(painter, layout); break;
        case StatusChipLook::Form::notice: paintNotice(painter, layout); break;
    }
}

void StatusChipView::paintBadge(QPainter& painter, const Layout& layout) {
    const QColor& color = tokens::toneColor(chip_.tone);
    const QRectF frame(QPointF(0, 0), layout.size);
    painter.fillPath(continuousRoundedRect(frame, kBadgeRadius), tokens::withOpacity(color, 0.15));
    painter.setPen(QPen(tokens::withOpacity(color, 0.2), 1));
    painter.drawPath(insetContinuousRoundedRect(frame, kBadgeRadius, 1));
    if (!layout.icon.isEmpty()) paintSymbol(painter, layout.icon, chip_.icon, color);
    painter.setFont(badgeFont());
    painter.setPen(color);
    for (const auto& line : layout.lines) painter.drawText(line.origin, line.text);
}

void StatusChipView::paintCapsuleFrame(QPainter& painter, const Layout& layout) const {
    const QRectF frame(QPointF(0, 0), layout.size);
    const QPainterPath shape = capsulePath(frame);
    painter.fillPath(shape, tokens::white04());
    if (hovered_ == Part::whole) paintHoverWash(painter, shape);
    painter.setPen(QPen(tokens::white08(), 1));
    painter.drawPath(capsulePath(frame.adjusted(0.5, 0.5, -0.5, -0.5)));
}

void StatusChipView::paintCapsule(QPainter& painter, const Layout& layout) {
    paintCapsuleFrame(painter, layout);
    painter.setFont(capsuleFont());
    painter.setPen(tokens::teal());
    for (const auto& line : layout.lines) painter.drawText(line.origin, line.text);
}

void StatusChipView::paintIconButton(QPainter& painter, const Layout& layout) {
    paintCapsuleFrame(painter, layout);
    paintSymbol(painter, layout.icon, chip_.icon, tokens::teal());
}

QColor StatusChipView::noticeColor() const {
    return look_.tintedByTone ? tokens::toneColor(chip_.tone) : tokens::coral();
}

void StatusChipView::paintNotice(QPainter& painter, const Layout& layout) {
    const QColor color = noticeColor();
    const QRectF frame(QPointF(0, 0), layout.size);
    const QPainterPath shape = continuousRoundedRect(frame, kNoticeRadius);
    paintMaterial(painter, shape);
    painter.fillPath(shape, tokens::withOpacity(color, 0.25));
    painter.setPen(QPen(tokens::withOpacity(color, 0.3), 1));
    painter.drawPath(insetContinuousRoundedRect(frame, kNoticeRadius, 1));

    paintSymbol(painter, layout.icon, chip_.icon, color);
    painter.save();
    painter.setClipRect(layout.text.adjusted(0, 0, 1, 0));
    painter.setFont(tokens::system11Medium());
    painter.setPen(tokens::withOpacity(tokens::white95(), kNoticeTextOpacity));
    for (const auto& line : layout.lines) painter.drawText(line.origin, line.text);
    painter.restore();

    if (!layout.actionButton.isEmpty()) {
        const QPainterPath button = continuousRoundedRect(layout.actionButton, kActionRadius);
        painter.fillPath(button, tokens::white15());
        if (hovered_ == Part::action) paintHoverWash(painter, button);
        painter.setPen(QPen(tokens::white25(), 0.5));
        painter.drawPath(insetContinuousRoundedRect(layout.actionButton, kActionRadius, 0.5));
        if (!layout.actionImage.isEmpty()) paintSymbol(painter, layout.actionImage, *chip_.action->systemImage, tokens::white());
        painter.setFont(tokens::system10Semibold());
        painter.setPen(tokens::white());
        painter.drawText(layout.actionLabel, Qt::AlignCenter, qt(*chip_.action->label));
    }
    if (!layout.dismissButton.isEmpty()) {
        if (hovered_ == Part::dismiss) paintHoverWash(painter, continuousRoundedRect(layout.dismissButton, 4));
        const QRectF glyph(layout.dismissButton.center() - QPointF(kDismissGlyph / 2, kDismissGlyph / 2),
                           QSizeF(kDismissGlyph, kDismissGlyph));
        paintSymbol(painter, glyph, "xmark", tokens::white40());
    }
}

// --- interaction

StatusChipView::Part StatusChipView::partAt(QPointF point) const {
    const Layout layout = layoutFor(width());
    if (look_.form == StatusChipLook::Form::capsuleButton || look_.form == StatusChipLook::Form::iconButton)
        return rect().contains(point.toPoint()) ? Part::whole : Part::none;
    if (layout.actionButton.contains(point)) return Part::action;
    if (layout.dismissButton.contains(point)) return Part::dismiss;
    return Part::none;
}

void StatusChipView::mouseMoveEvent(QMouseEvent* event) {
    const Part part = partAt(event->position());
    if (part != hovered_) {
        hovered_ = part;
        update();
    }
}

void StatusChipView::leaveEvent(QEvent*) {
    if (hovered_ != Part::none) {
        hovered_ = Part::none;
        update();
    }
}

void StatusChipView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // A handler may post a new chip and so delete this view: copy first.
    std::function<void()> work;
    switch (partAt(event->position())) {
        case Part::whole:
        case Part::action:
            if (chip_.action) work = chip_.action->handler;
            break;
        case Part::dismiss: work = chip_.onDismiss; break;
        case Part::none: return;
    }
    event->accept();
    if (work) work();
}

bool StatusChipView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        std::optional<std::string> tip = look_.tooltip;
        switch (partAt(help->pos())) {
            case Part::action: tip = look_.actionButtonTooltip; break;
            case Part::dismiss: tip = look_.dismissTooltip; break;
            default: break;
        }
        if (tip) HelpTooltips::show(this, qt(*tip), QRect(help->globalPos(), QSize(1, 1)));
        else HelpTooltips::hide(this);
        return true;
    }
    return QWidget::event(event);
}

}  // namespace tarnwick
