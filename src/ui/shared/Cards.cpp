#include "ui/shared/Cards.hpp"

#include <QBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/Symbols.hpp"
#include "view_components/MotionCurves.hpp"

namespace tarnwick {

GlassCard::GlassCard(std::optional<QColor> tint, QWidget* parent)
    : QWidget(parent), tint_(tint), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(padding, padding, padding, padding);
}

void GlassCard::setTint(std::optional<QColor> tint) {
    tint_ = tint;
    update();
}

namespace {

// How far a card's corner tile reaches along each edge, in points: the
// continuous corner (its outline starts where the top edge's straight stretch
// does) and a margin, so the tile's inner edges cross straight edges only.
int glassCornerTile() {
    static const int tile =
        int(std::ceil(continuousRoundedRect(QRectF(0, 0, 1000, 1000), GlassCard::cornerRadius).elementAt(0).x)) + 1;
    return tile;
}
// The side of the smallest card whose corners have the full radius and whose
// edges have a straight stretch between the corner tiles.
int glassTiledSide() { return 2 * glassCornerTile() + 1; }

// The card's surface at `size`: the fill (over the tint) and the outline.
void paintGlassSurface(QPainter& surface, QSize size, const std::optional<QColor>& tint) {
    surface.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(QPointF(0, 0), QSizeF(size));
    const QPainterPath shape = continuousRoundedRect(bounds, GlassCard::cornerRadius);
    if (tint) surface.fillPath(shape, *tint);
    surface.fillPath(shape, tint ? tokens::withOpacity(tokens::glassFill(), 0.8) : tokens::glassFill());
    // The outline's outer half would fall outside the widget, so the whole
    // 1-point line sits just inside the edge.
    surface.setPen(QPen(tint ? tokens::withOpacity(*tint, 0.15) : tokens::white08(), 1.0));
    surface.setBrush(Qt::NoBrush);
    surface.drawPath(insetContinuousRoundedRect(bounds, GlassCard::cornerRadius, 1.0));
}

}  // namespace

void GlassCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal ratio = paintedPixelRatio(painter, devicePixelRatioF());
    if (width() >= glassTiledSide() && height() >= glassTiledSide() && mapsToWholePixels(painter, ratio)) {
        paintTiled(painter, int(std::lround(ratio)));
    } else {
        paintWhole(painter, ratio);
    }
}

// Cards come in as many sizes as there are windows and layouts; drawing each
// one's surface anew (a few megapixels of curved, translucent fills) held up
// the first frame of every tab. All cards of a ratio and tint share instead one
// picture of the smallest full card: its corners are drawn as they are, one
// row or column of its straight edges is stretched along each edge, and one
// pixel of its inside fills the rest. The pieces are exact copies of what a
// whole picture would hold, since every straight stretch of the surface is the
// same all along. The pictures are small and few (one per ratio and tint), so
// they stay for the life of the process: the pixmap cache drops what went
// unused for half a minute, and the first frame after a pause drew them anew.
void GlassCard::paintTiled(QPainter& painter, int ratio) {
    const quint64 tintKey = tint_ ? quint64(tint_->rgba64()) : 1;
    const QString cacheKey = QStringLiteral("tarnwick.glassCardTiles@%1/%2").arg(ratio).arg(tintKey);
    // Never destroyed: a pixmap must not outlive the application object.
    static auto* const allTiles = new QHash<QString, QPixmap>;
    QPixmap& tiles = surface_;
    if (surfaceKey_ != cacheKey) {
        const auto found = allTiles->constFind(cacheKey);
        if (found != allTiles->constEnd()) {
            tiles = *found;
        } else {
            tiles = QPixmap(QSize(glassTiledSide(), glassTiledSide()) * ratio);
            tiles.setDevicePixelRatio(ratio);
            tiles.fill(Qt::transparent);
            QPainter surface(&tiles);
            paintGlassSurface(surface, QSize(glassTiledSide(), glassTiledSide()), tint_);
            surface.end();
            // Cut in device pixels below.
            tiles.setDevicePixelRatio(1);
            allTiles->insert(cacheKey, tiles);
        }
    }
    surfaceKey_ = cacheKey;

    const int t = glassCornerTile() * ratio;  // a corner tile's side
    const int side = tiles.width();
    const int w = width() * ratio;
    const int h = height() * ratio;
    painter.save();
    painter.scale(1.0 / ratio, 1.0 / ratio);
    // In bands (see kPaintBandLines): the card is drawn again beneath every
    // repaint on it (a count, the replay).
    const auto piece = [&](const QRect& target, const QRect& source) {
        for (int y = 0; y < target.height(); y += kPaintBandLines) {
            const int lines = std::min(kPaintBandLines, target.height() - y);
            // A stretched piece repeats its one source row; a corner is cut row by row.
            const QRect from = source.height() == 1 ? source : QRect(source.x(), source.y() + y, source.width(), lines);
            painter.drawPixmap(QRect(target.x(), target.y() + y, target.width(), lines), tiles, from);
        }
    };
    piece({0, 0, t, t}, {0, 0, t, t});
    piece({w - t, 0, t, t}, {side - t, 0, t, t});
    piece({0, h - t, t, t}, {0, side - t, t, t});
    piece({w - t, h - t, t, t}, {side - t, side - t, t, t});
    piece({t, 0, w - 2 * t, t}, {t, 0, 1, t});
    piece({t, h - t, w - 2 * t, t}, {t, side - t, 1, t});
    piece({0, t, t, h - 2 * t}, {0, t, t, 1});
    piece({w - t, t, t, h - 2 * t}, {side - t, t, t, 1});
    piece({t, t, w - 2 * t, h - 2 * t}, {t, t, 1, 1});
    painter.restore();
}

// A card too small for its corner tiles, or painted at a fractional scale,
// draws one picture of its own size, shared by every card of that size.
void GlassCard::paintWhole(QPainter& painter, qreal ratio) {
    const quint64 tintKey = tint_ ? quint64(tint_->rgba64()) : 1;
    const QString cacheKey = QStringLiteral("tarnwick.glassCard/%1x%2@%3/%4")
                                 .arg(width())
                                 .arg(height())
                                 .arg(ratio)
                                 .arg(tintKey);
    QPixmap& picture = surface_;
    if (surfaceKey_ != cacheKey && !QPixmapCache::find(cacheKey, &picture)) {
        picture = QPixmap(size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter surface(&picture);
        paintGlassSurface(surface, size(), tint_);
        surface.end();
        QPixmapCache::insert(cacheKey, picture);
    }
    surfaceKey_ = cacheKey;
    painter.drawPixmap(0, 0, picture);
}

CardHeader::CardHeader(const QString& title, const QColor& color, QWidget* trailing, QWidget* parent)
    : QWidget(parent), title_(title), titleLabel_(new QLabel(title.toUpper(), this)), trailing_(trailing) {
    titleLabel_->setFont(withLetterSpacing(tokens::system11Medium(), 0.66));
    QPalette palette = titleLabel_->palette();
    palette.setColor(QPalette::WindowText, color);
    titleLabel_->setPalette(palette);
    titleLabel_->setAccessibleName(title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(titleLabel_, 0, Qt::AlignVCenter);
    if (trailing_) {
        row->addStretch(1);
        row->addWidget(trailing_, 0, Qt::AlignVCenter);
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
}

namespace {

constexpr qreal badgePaddingX = 8;
constexpr qreal badgePaddingY = 3;
constexpr qreal badgeSpacing = 6;
constexpr qreal badgeRadius = 6;

}  // namespace

StatusBadge::StatusBadge(const QString& text, std::optional<QString> icon, const QColor& color, QWidget* parent)
    : QWidget(parent),
      text_(text),
      shownText_(text.toUpper()),
      icon_(std::move(icon)),
      iconName_(icon_ ? icon_->toStdString() : std::string()),
      color_(color),
      textFont_(withLetterSpacing(tokens::system10Semibold(), 0.22)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

QSize StatusBadge::sizeHint() const {
    const QFontMetricsF metrics(textFont_);
    qreal width = metrics.horizontalAdvance(shownText_);
    qreal height = metrics.height();
    if (icon_) {
        const qreal side = symbolSide(tokens::system10Medium());
        width += side + badgeSpacing;
        height = std::max(height, side);
    }
    return QSize(int(std::ceil(width + 2 * badgePaddingX)), int(std::ceil(height + 2 * badgePaddingY)));
}

void StatusBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    picture_.draw(painter, size(), devicePixelRatioF(), 0, [this](QPainter& badge) {
        const QRectF bounds = rect();
        badge.fillPath(continuousRoundedRect(bounds, badgeRadius), tokens::withOpacity(color_, 0.15));
        strokeInnerHalf(badge, bounds, badgeRadius, QPen(tokens::withOpacity(color_, 0.2), 1.0));
        const QRectF content = bounds.adjusted(badgePaddingX, badgePaddingY, -badgePaddingX, -badgePaddingY);
        qreal x = content.left();
        if (icon_) {
            const qreal side = symbolSide(tokens::system10Medium());
            paintSymbol(badge, QRectF(x, content.center().y() - side / 2, side, side), iconName_, color_);
            x += side + badgeSpacing;
        }
        badge.setFont(textFont_);
        badge.setPen(color_);
        drawElidedText(badge, QRectF(x, content.top(), content.right() - x, content.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, shownText_);
    });
}

namespace {

constexpr qreal skeletonPaddingX = 12;
constexpr qreal skeletonPaddingY = 8;
constexpr qreal skeletonSpacing = 10;
constexpr qreal skeletonLeadingWidth = 18;
constexpr qreal skeletonTrailingWidth = 32;
constexpr qreal skeletonBarHeight = 8;
constexpr qreal skeletonRadius = 8;

}  // namespace

SkeletonRow::SkeletonRow(const QString& leading, const QString& trailing, bool isMuted, QWidget* parent)
    : QWidget(parent), leading_(leading), trailing_(trailing), isMuted_(isMuted) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SkeletonRow::sizeHint() const { return QSize(240, minimumSizeHint().height()); }

QSize SkeletonRow::minimumSizeHint() const {
    const qreal lineHeight = std::max(QFontMetricsF(tokens::mono10Medium()).height(), skeletonBarHeight);
    const qreal fixedWidth = skeletonLeadingWidth + skeletonTrailingWidth + 2 * skeletonSpacing + 2 * skeletonPaddingX;
    return QSize(int(std::ceil(fixedWidth)), int(std::ceil(lineHeight + 2 * skeletonPaddingY)));
}

void SkeletonRow::showEvent(QShowEvent*) { ShimmerClock::instance().subscribe(this); }

bool SkeletonRow::shimmers() const { return ShimmerClock::instance().isSubscribed(this); }

void SkeletonRow::hideEvent(QHideEvent*) { ShimmerClock::instance().unsubscribe(this); }

QRectF SkeletonRow::barRect() const {
    const QRectF content =
        QRectF(rect()).adjusted(skeletonPaddingX, skeletonPaddingY, -skeletonPaddingX, -skeletonPaddingY);
    const qreal left = content.left() + skeletonLeadingWidth + skeletonSpacing;
    const qreal right = content.right() - skeletonTrailingWidth - skeletonSpacing;
    return QRectF(left, content.center().y() - skeletonBarHeight / 2, std::max(0.0, right - left), skeletonBarHeight);
}

void SkeletonRow::paintStill(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    painter.fillPath(continuousRoundedRect(bounds, skeletonRadius), tokens::white02());
    QPen dashed(tokens::white08(), 1.0);
    dashed.setDashPattern({4.0, 4.0});
    strokeInnerHalf(painter, bounds, skeletonRadius, dashed);
    const QRectF content = bounds.adjusted(skeletonPaddingX, skeletonPaddingY, -skeletonPaddingX, -skeletonPaddingY);
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white25());
    painter.drawText(QRectF(content.left(), content.top(), skeletonLeadingWidth, content.height()), Qt::AlignCenter,
                     leading_);
    painter.drawText(QRectF(content.right() - skeletonTrailingWidth, content.top(), skeletonTrailingWidth,
                            content.height()),
                     Qt::AlignRight | Qt::AlignVCenter, trailing_);
}

// Each shimmer frame only blits the still part and fills the bar's gradient.
void SkeletonRow::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    if (still_.isNull() || still_.deviceIndependentSize() != QSizeF(size()) || still_.devicePixelRatio() != ratio) {
        still_ = QPixmap(size() * ratio);
        still_.setDevicePixelRatio(ratio);
        still_.fill(Qt::transparent);
        QPainter stillPainter(&still_);
        paintStill(stillPainter);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isMuted_) painter.setOpacity(0.5);
    painter.drawPixmap(0, 0, still_);
    const QRectF bar = barRect();
    if (bar.width() <= 0) return;
    const auto stops = motion::shimmerStops(pinnedPhase_.value_or(ShimmerClock::instance().phase()));
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    gradient.setColorAt(stops.start, tokens::white06());
    gradient.setColorAt(stops.peak, tokens::white15());
    gradient.setColorAt(stops.end, tokens::white06());
    painter.fillPath(continuousRoundedRect(bar, skeletonBarHeight / 2), gradient);
}

GlassFloatingChip::GlassFloatingChip(qreal tintOpacity, QWidget* parent)
    : QWidget(parent), tintOpacity_(std::clamp(tintOpacity, 0.0, 1.0)), layout_(new QHBoxLayout(this)) {
    const QMargins shadow = shadowMargins();
    layout_->setContentsMargins(shadow.left() + 14, shadow.top() + 10, shadow.right() + 14, shadow.bottom() + 10);
}

void GlassFloatingChip::setTintOpacity(qreal opacity) {
    tintOpacity_ = std::clamp(opacity, 0.0, 1.0);
    update();
}

QMargins GlassFloatingChip::shadowMargins() {
    const int blur = int(shadowBlur);
    return QMargins(blur, blur - int(shadowOffsetY), blur, blur + int(shadowOffsetY));
}

QRectF GlassFloatingChip::chipRect() const { return QRectF(rect()).marginsRemoved(QMarginsF(shadowMargins())); }

void GlassFloatingChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const quint64 key = quint64(std::lround(tintOpacity_ * 1e6)) + (compositorRunning() ? 1ull << 40 : 0);
    surface_.draw(painter, size(), devicePixelRatioF(), key, [this](QPainter& surface) {
        const QRectF chip = chipRect();
        const QPainterPath shape = continuousRoundedRect(chip, cornerRadius);
        const QImage shadow = renderShadow(shape, tokens::black35(), shadowBlur, surface.device()->devicePixelRatioF());
        surface.drawImage(shadowOrigin(shape, shadowBlur) + QPointF(0, shadowOffsetY), shadow);
        paintSurface(surface, chip, tintOpacity_);
    });
}

void GlassFloatingChip::paintSurface(QPainter& painter, const QRectF& chip, qreal tintOpacity) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = continuousRoundedRect(chip, cornerRadius);
    paintMaterial(painter, shape);
    painter.fillPath(shape, tokens::withOpacity(tokens::teal(), std::clamp(tintOpacity, 0.0, 1.0)));
    painter.setPen(QPen(tokens::white15(), 1.0));
    painter.drawPath(insetContinuousRoundedRect(chip, cornerRadius, 1.0));
    painter.restore();
}

}  // namespace tarnwick
