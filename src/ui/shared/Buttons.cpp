#include "ui/shared/Buttons.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Interaction.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick {

namespace {

constexpr qreal actionRowSpacing = 6;
constexpr qreal actionPaddingY = 8;
constexpr qreal actionMetaPadding = 6;
constexpr qreal actionHintPaddingX = 5;
constexpr qreal actionHintPaddingY = 1;
constexpr qreal actionHintRadius = 3;

QString localized(std::string_view key) {
    return QCoreApplication::translate("SharedComponents", QByteArray(key.data(), qsizetype(key.size())).constData());
}

qreal textWidth(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }
qreal textHeight(const QFont& font) { return QFontMetricsF(font).height(); }

}  // namespace

const QColor& actionButtonAccent(ActionButtonStyle style) {
    switch (style) {
        case ActionButtonStyle::primary: return tokens::teal();
        case ActionButtonStyle::secondary: return tokens::white95();
        case ActionButtonStyle::yellow: return tokens::yellow();
    }
    return tokens::teal();
}

ActionButton::ActionButton(Content content, bool isDisabled, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent),
      content_(std::move(content)),
      action_(std::move(action)),
      hover_(new HoverBrighten(this)),
      pressDown_(new PressDown(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setText(content_.title);
    setAccessibleName(content_.title);
    setEnabled(!isDisabled);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_) action_();
    });
}

qreal ActionButton::rowWidth() const {
    qreal width = textWidth(tokens::system12Semibold(), content_.title);
    if (content_.icon) width += symbolSide(tokens::system11Medium()) + actionRowSpacing;
    if (content_.meta) width += actionRowSpacing + actionMetaPadding + textWidth(tokens::mono10Medium(), *content_.meta);
    if (content_.shortcutHint) {
        width += actionRowSpacing + 2 * actionHintPaddingX + textWidth(tokens::mono10Medium(), *content_.shortcutHint);
    }
    return width;
}

qreal ActionButton::rowHeight() const {
    qreal height = textHeight(tokens::system12Semibold());
    if (content_.icon) height = std::max(height, symbolSide(tokens::system11Medium()));
    if (content_.meta) height = std::max(height, textHeight(tokens::mono10Medium()));
    if (content_.shortcutHint) height = std::max(height, textHeight(tokens::mono10Medium()) + 2 * actionHintPaddingY);
    return height;
}

QSize ActionButton::sizeHint() const {
    return QSize(int(std::ceil(rowWidth() + 2 * 16)), int(std::ceil(rowHeight() + 2 * actionPaddingY)));
}

QSize ActionButton::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void ActionButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    QAbstractButton::changeEvent(event);
}

void ActionButton::paintRow(QPainter& painter, const QRectF& row) const {
    const QColor& accent = actionButtonAccent(content_.style);
    qreal x = row.left();
    if (content_.icon) {
        const qreal side = symbolSide(tokens::system11Medium());
        paintSymbol(painter, QRectF(x, row.center().y() - side / 2, side, side), content_.icon->toStdString(), accent);
        x += side + actionRowSpacing;
    }
    const qreal titleWidth = textWidth(tokens::system12Semibold(), content_.title);
    painter.setFont(tokens::system12Semibold());
    painter.setPen(accent);
    painter.drawText(QRectF(x, row.top(), titleWidth + 1, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     content_.title);
    x += titleWidth;
    painter.setFont(tokens::mono10Medium());
    const qreal monoHeight = textHeight(tokens::mono10Medium());
    if (content_.meta) {
        x += actionRowSpacing;
        const qreal top = row.center().y() - monoHeight / 2;
        // Whole pixels, so the 1-point divider stays one crisp column.
        painter.fillRect(QRectF(std::round(x), std::round(top), 1.0, std::round(monoHeight)),
                         tokens::withOpacity(accent, 0.25));
        x += actionMetaPadding;
        const qreal width = textWidth(tokens::mono10Medium(), *content_.meta);
        painter.setPen(tokens::white40());
        painter.drawText(QRectF(x, top, width + 1, monoHeight), Qt::AlignLeft | Qt::AlignVCenter, *content_.meta);
        x += width;
    }
    if (content_.shortcutHint) {
        x += actionRowSpacing;
        const qreal width = textWidth(tokens::mono10Medium(), *content_.shortcutHint) + 2 * actionHintPaddingX;
        const qreal height = monoHeight + 2 * actionHintPaddingY;
        const QRectF hint(x, row.center().y() - height / 2, width, height);
        painter.fillPath(continuousRoundedRect(hint, actionHintRadius), tokens::black20());
        painter.setPen(tokens::white40());
        painter.drawText(hint, Qt::AlignCenter, *content_.shortcutHint);
    }
}

void ActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!isEnabled()) painter.setOpacity(disabledOpacity);
    painter.translate(0, pressDown_->offset());
    label_.draw(painter, size(), devicePixelRatioF(), 0, [this](QPainter& label) {
        const QRectF bounds = rect();
        const QColor& accent = actionButtonAccent(content_.style);
        const QPainterPath shape = continuousRoundedRect(bounds, cornerRadius);
        if (content_.style == ActionButtonStyle::secondary) {
            label.fillPath(shape, tokens::white05());
        } else {
            QLinearGradient gradient(bounds.topLeft(), bounds.bottomRight());
            gradient.setColorAt(0, tokens::withOpacity(accent, 0.2));
            gradient.setColorAt(1, tokens::withOpacity(accent, 0.05));
            label.fillPath(shape, gradient);
        }
        strokeInnerHalf(label, bounds, cornerRadius,
                        QPen(content_.style == ActionButtonStyle::secondary ? tokens::white08()
                                                                            : tokens::withOpacity(accent, 0.3),
                             1.0));
        const qreal width = rowWidth();
        const qreal height = rowHeight();
        paintRow(label, QRectF(bounds.center().x() - width / 2, bounds.center().y() - height / 2, width, height));
    });
    const QPainterPath shape = continuousRoundedRect(rect(), cornerRadius);
    pressDown_->paint(painter, shape);
    hover_->paint(painter, shape);
}

namespace {

constexpr qreal copyPaddingX = 14;
constexpr qreal copyPaddingY = 8;
constexpr qreal copySpacing = 6;

qreal copyLeadingSide() { return symbolSide(tokens::system11Regular()); }

}  // namespace

CopyImageButton::CopyImageButton(CopyState state, ActionButtonStyle style, std::function<void()> action,
                                 QWidget* parent)
    : QAbstractButton(parent), state_(state), style_(style), action_(std::move(action)), hover_(new HoverBrighten(this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    spinner_.setStartValue(0.0);
    spinner_.setEndValue(1.0);
    spinner_.setDuration(900);
    spinner_.setLoopCount(-1);
    connect(&spinner_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_) action_();
    });
    setCopyState(state);
}

void CopyImageButton::setCopyState(CopyState state) {
    state_ = state;
    const CopyButtonContent content = copyButtonContent(state);
    setEnabled(content.acceptsClicks);
    setAccessibleName(localized(content.text));
    if (state == CopyState::copying && !motionReduced()) {
        if (spinner_.state() != QAbstractAnimation::Running) spinner_.start();
    } else {
        spinner_.stop();
    }
    updateGeometry();
    update();
}

void CopyImageButton::setSpinnerPhaseForTesting(qreal phase) {
    spinner_.stop();
    spinner_.setCurrentTime(int(phase * spinner_.duration()));
    update();
}

QSize CopyImageButton::sizeHint() const {
    const CopyButtonContent content = copyButtonContent(state_);
    const QString text = localized(content.text);
    const qreal width = copyLeadingSide() + copySpacing + textWidth(tokens::system12Semibold(), text);
    const qreal height = std::max(copyLeadingSide(), textHeight(tokens::system12Semibold()));
    return QSize(int(std::ceil(width + 2 * copyPaddingX)), int(std::ceil(height + 2 * copyPaddingY)));
}

void CopyImageButton::paintSpinner(QPainter& painter, const QRectF& rect, const QColor& color) const {
    const qreal turn = spinner_.currentValue().toReal();
    painter.save();
    painter.setPen(QPen(tokens::withOpacity(color, 0.25), 1.5));
    painter.drawEllipse(rect.adjusted(1, 1, -1, -1));
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(rect.adjusted(1, 1, -1, -1), int(-turn * 360 * 16), 100 * 16);
    painter.restore();
}

void CopyImageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const QPainterPath shape = continuousRoundedRect(bounds, cornerRadius);
    const bool failed = state_ == CopyState::failed;
    const bool primary = style_ == ActionButtonStyle::primary;
    const QColor& foreground = failed ? tokens::orange() : primary ? tokens::white() : tokens::teal();
    background_.draw(painter, size(), devicePixelRatioF(), failed ? 1 : 0, [&](QPainter& background) {
        if (primary) {
            background.fillPath(shape, failed ? tokens::withOpacity(tokens::orange(), 0.2) : tokens::teal());
        } else {
            background.fillPath(shape, tokens::white06());
            strokeInnerHalf(background, bounds, cornerRadius, QPen(tokens::white08(), 1.0));
        }
    });

    const CopyButtonContent content = copyButtonContent(state_);
    const QString text = localized(content.text);
    const qreal side = copyLeadingSide();
    const qreal width = side + copySpacing + textWidth(tokens::system12Semibold(), text);
    qreal x = bounds.center().x() - width / 2;
    const QRectF leading(x, bounds.center().y() - side / 2, side, side);
    if (content.symbol.empty()) {
        paintSpinner(painter, leading, foreground);
    } else {
        paintSymbol(painter, leading, content.symbol, foreground);
    }
    x += side + copySpacing;
    painter.setFont(tokens::system12Semibold());
    painter.setPen(foreground);
    painter.drawText(QRectF(x, bounds.top(), bounds.right() - x, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text);
    hover_->paint(painter, shape);
}

namespace {

constexpr qreal escPaddingX = 6;
constexpr qreal escPaddingY = 2;
constexpr qreal escRadius = 4;

QString escText() { return localized("Esc"); }

}  // namespace

EscKeyLabel::EscKeyLabel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(escText());
}

QSize EscKeyLabel::keycapSize() {
    return QSize(int(std::ceil(textWidth(tokens::mono10Medium(), escText()) + 2 * escPaddingX)),
                 int(std::ceil(textHeight(tokens::mono10Medium()) + 2 * escPaddingY)));
}

QSize EscKeyLabel::sizeHint() const { return keycapSize(); }

void EscKeyLabel::paintKeycap(QPainter& painter, const QRectF& rect) {
    const QPainterPath shape = continuousRoundedRect(rect, escRadius);
    painter.fillPath(shape, tokens::white05());
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(rect, Qt::AlignCenter, escText());
    strokeInnerHalf(painter, rect, escRadius, QPen(tokens::white08(), 1.0));
}

void EscKeyLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    keycap_.draw(painter, size(), devicePixelRatioF(), 0, [this](QPainter& keycap) { paintKeycap(keycap, rect()); });
}

EscKeyButton::EscKeyButton(std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), action_(std::move(action)), hover_(new HoverBrighten(this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(escText());
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_) action_();
    });
}

void EscKeyButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    keycap_.draw(painter, size(), devicePixelRatioF(), 0,
                 [this](QPainter& keycap) { EscKeyLabel::paintKeycap(keycap, rect()); });
    hover_->paint(painter, continuousRoundedRect(rect(), escRadius));
}

}  // namespace tarnwick
