#include "ui/shared/AppToastHost.hpp"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/shared/AppToastSurface.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/Painting.hpp"
#include "view_components/AppToastCenter.hpp"
#include "view_components/ToastClearance.hpp"

namespace tarnwick {

namespace {
// The floating chip's drop shadow: black35, blur 16, 8 points down.
constexpr qreal kShadowBlur = 16;
constexpr qreal kShadowOffsetY = 8;
constexpr int kShadowMargin = int(kShadowBlur);
}  // namespace

AppToastHost::AppToastHost(AppToastCenter& center, QWidget* content)
    : QWidget(content->parentWidget()), center_(center), content_(content) {
    setObjectName(QStringLiteral("toastHost"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    content->installEventFilter(this);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { applyProgress(value.toReal()); });
    connect(&animation_, &QVariantAnimation::finished, this, [this] { finishTransition(); });
    observation_ = center_.changed.connect([this] { sync(); });
    updateClearance();
    sync();
}

AppToastHost::~AppToastHost() {
    observation_.disconnect();
    if (content_) content_->removeEventFilter(this);
}

std::vector<AppToastSurface*> AppToastHost::cards() const {
    std::vector<AppToastSurface*> shown;
    for (const auto& id : order_) {
        const auto it = cards_.find(id);
        if (it != cards_.end() && it->second.surface) shown.push_back(it->second.surface);
    }
    return shown;
}

void AppToastHost::addClearanceRegion(QWidget* region) {
    regions_.emplace_back(region);
    region->installEventFilter(this);
    updateClearance();
}

bool AppToastHost::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide:
            if (watched == content_) place();
            updateClearance();
            break;
        case QEvent::Destroy: QMetaObject::invokeMethod(this, [this] { updateClearance(); }, Qt::QueuedConnection); break;
        default: break;
    }
    return false;
}

void AppToastHost::updateClearance() {
    if (!content_) return;
    std::vector<ToastClearanceRegion> measured;
    std::erase_if(regions_, [](const QPointer<QWidget>& region) { return region.isNull(); });
    for (const auto& region : regions_) {
        if (!region->isVisibleTo(region->window())) continue;
        ToastClearanceRegion r;
        r.height = region->height();
        if (region == content_ || content_->isAncestorOf(region)) {
            r.contentHeight = content_->height();
            r.topInContent = region->mapTo(content_, QPoint(0, 0)).y();
        }
        measured.push_back(r);
    }
    const double inset = toastBottomInset(measured);
    if (inset == bottomInset_) return;
    bottomInset_ = inset;
    place();
}

// The tallest the column gets in the current transition.
qreal AppToastHost::columnHeight() const {
    qreal height = 0;
    for (const auto& [id, card] : cards_) {
        if (card.surface) height = std::max({height, card.fromBottom, card.toBottom});
    }
    return height;
}

// The host covers the column and the trailing inset the cards slide through,
// plus room for their shadows; its bottom sits `bottomInset_` above the content's.
void AppToastHost::place() {
    if (!content_) return;
    const QRect area = content_->geometry();
    const int height = int(std::ceil(columnHeight())) + kShadowMargin + int(kShadowOffsetY) + kShadowMargin;
    const int width = AppToastSurface::kCardWidth + int(kToastHostInset) + kShadowMargin;
    const int bottom = area.bottom() + 1 - int(std::lround(bottomInset_)) + kShadowMargin + int(kShadowOffsetY);
    setGeometry(area.right() + 1 - width, bottom - height, width, height);
    applyProgress(isAnimating() ? animation_.currentValue().toReal() : 1.0);
    raise();
}

void AppToastHost::sync() {
    const auto displayed = center_.displayedToasts();
    std::vector<std::string> ids;
    for (const auto& toast : displayed) ids.push_back(toast.id);

    // Freeze every card where it is now.
    const qreal progress = isAnimating() ? animation_.currentValue().toReal() : 1.0;
    for (auto& [id, card] : cards_) {
        card.fromX = card.fromX + (card.toX - card.fromX) * progress;
        card.fromBottom = card.fromBottom + (card.toBottom - card.fromBottom) * progress;
        card.fromOpacity = card.fromOpacity + (card.toOpacity - card.fromOpacity) * progress;
    }
    const qreal offstage = AppToastSurface::kCardWidth + kToastHostInset;
    // Cards whose toast went (or was replaced by a new one under its id) leave.
    for (auto it = cards_.begin(); it != cards_.end();) {
        const auto shown = std::find_if(displayed.begin(), displayed.end(),
                                        [&](const AppToast& t) { return t.id == it->first; });
        Card& card = it->second;
        if (card.leaving) {
            ++it;
            continue;
        }
        const bool replaced = shown != displayed.end() && card.surface &&
                              center_.presentationSequence(it->first) != card.surface->property("sequence").toULongLong();
        if (shown == displayed.end() || replaced) {
            if (card.surface) {
                card.surface->setObjectName(QString());  // the leaving card is no longer the toast's card
                Card leaving = card;
                leaving.leaving = true;
                leaving.toX = offstage;
                leaving.toOpacity = 0;
                cards_.erase(it++);
                cards_.emplace(std::string("~") + std::to_string(reinterpret_cast<std::uintptr_t>(leaving.surface.data())),
                               leaving);
                continue;
            }
            it = cards_.erase(it);
            continue;
        }
        ++it;
    }
    // Stack the cards on show from the bottom: the newest lowest.
    qreal bottom = 0;
    for (auto toast = displayed.rbegin(); toast != displayed.rend(); ++toast) {
        auto it = cards_.find(toast->id);
        if (it == cards_.end()) {
            Card card;
            const std::string id = toast->id;
            card.surface = new AppToastSurface(*toast, [this, id] { center_.dismiss(id, true); }, this);
            card.surface->setProperty("sequence", QVariant::fromValue<qulonglong>(
                                                      center_.presentationSequence(id).value_or(0)));
            card.fromX = offstage;
            card.fromOpacity = 0;
            card.surface->show();
            it = cards_.emplace(id, card).first;
            it->second.fromBottom = bottom + card.surface->height();
        }
        Card& card = it->second;
        card.toX = 0;
        card.toOpacity = 1;
        card.toBottom = bottom + card.surface->height();
        bottom = card.toBottom + kCardSpacing;
    }
    order_ = ids;
    setAttribute(Qt::WA_TransparentForMouseEvents, displayed.empty());

    animation_.stop();
    const int duration = motionDuration(kTransitionMs);
    if (duration <= 0) {
        finishTransition();
        return;
    }
    animation_.setDuration(duration);
    place();
    applyProgress(0);
    animation_.start();
}

void AppToastHost::applyProgress(qreal progress) {
    const qreal columnBottom = height() - kShadowMargin - kShadowOffsetY;
    for (auto& [id, card] : cards_) {
        if (!card.surface) continue;
        const qreal x = card.fromX + (card.toX - card.fromX) * progress;
        const qreal top = card.fromBottom + (card.toBottom - card.fromBottom) * progress;
        card.surface->move(int(std::lround(kShadowMargin + x)), int(std::lround(columnBottom - top)));
        card.surface->setPresentationOpacity(card.fromOpacity + (card.toOpacity - card.fromOpacity) * progress);
    }
    update();
}

void AppToastHost::finishTransition() {
    for (auto it = cards_.begin(); it != cards_.end();) {
        Card& card = it->second;
        if (card.leaving || !card.surface) {
            if (card.surface) {
                card.surface->hide();
                card.surface->deleteLater();
            }
            it = cards_.erase(it);
            continue;
        }
        card.fromX = card.toX;
        card.fromBottom = card.toBottom;
        card.fromOpacity = card.toOpacity;
        ++it;
    }
    place();
}

// The cards' drop shadows, under them.
void AppToastHost::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (const auto& [id, card] : cards_) {
        if (!card.surface || card.surface->isHidden()) continue;
        const QRect frame = card.surface->geometry();
        const QImage& shadow = shadowFor(frame.size(), painter.device()->devicePixelRatioF());
        painter.setOpacity(card.surface->presentationOpacity());
        painter.drawImage(QPointF(frame.left() - kShadowMargin, frame.top() - kShadowMargin + kShadowOffsetY), shadow);
    }
}

// A soft shadow of a card's shape, drawn once per card size: layers of
// black35 spread over the blur radius.
const QImage& AppToastHost::shadowFor(QSize cardSize, qreal pixelRatio) {
    const auto key = std::make_tuple(cardSize.width(), cardSize.height(), pixelRatio);
    if (auto it = shadows_.find(key); it != shadows_.end()) return it->second;
    const QSize size = cardSize + QSize(2 * kShadowMargin, 2 * kShadowMargin);
    QImage image(size * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor& shadow = tokens::black35();
    constexpr int kSteps = 8;
    const QRectF rect(kShadowMargin, kShadowMargin, cardSize.width(), cardSize.height());
    for (int step = kSteps; step >= 1; --step) {
        const qreal spread = kShadowBlur * step / kSteps;
        QColor layer = shadow;
        layer.setAlphaF(shadow.alphaF() / kSteps);
        painter.setBrush(layer);
        painter.drawPath(continuousRoundedRect(rect.adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2),
                                               AppToastSurface::kCornerRadius + spread / 2));
    }
    painter.end();
    if (shadows_.size() > 16) shadows_.clear();
    return shadows_.emplace(key, std::move(image)).first->second;
}

}  // namespace tarnwick
