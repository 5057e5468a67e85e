#include "ui/shared/Pills.hpp"

#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QEvent>
#include <QPainter>

#include "ui/shared/Painting.hpp"

namespace tarnwick {

namespace {

// A marker is no accessibility element: assistive tools see it as an invisible
// element without a role, so they skip it.
class HiddenMarkerAccessible final : public QAccessibleWidget {
public:
    explicit HiddenMarkerAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override {
        QAccessible::State hidden = QAccessibleWidget::state();
        hidden.invisible = true;
        return hidden;
    }
};

QAccessibleInterface* markerAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("tarnwick::TWViewGeometryMarker") && object && object->isWidgetType()) {
        return new HiddenMarkerAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

}  // namespace

TWTintedPill::TWTintedPill(const QColor& tint, TWPillShape shape, TWPillStrength strength, bool stroked,
                           QWidget* parent)
    : QWidget(parent), tint_(tint), shape_(shape), strength_(strength), stroked_(stroked),
      layout_(new QHBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

void TWTintedPill::setTint(const QColor& tint) {
    tint_ = tint;
    update();
}

void TWTintedPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    background_.draw(painter, size(), devicePixelRatioF(), quint64(tint_.rgba64()), [this](QPainter& background) {
        paintTintedPill(background, rect(), tint_, shape_, strength_, stroked_);
    });
}

TWViewGeometryMarker::TWViewGeometryMarker(const QString& identifier, QWidget* tagged) : QWidget(tagged) {
    setObjectName(identifier);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(tagged->rect());
    tagged->installEventFilter(this);
    lower();
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(markerAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
}

void TWViewGeometryMarker::setIdentifier(const QString& identifier) { setObjectName(identifier); }

bool TWViewGeometryMarker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

TWViewGeometryMarker* findViewMarker(const QWidget* root, const QString& identifier) {
    if (!root) return nullptr;
    return root->findChild<TWViewGeometryMarker*>(identifier);
}

QRect viewMarkerFrame(const QWidget* root, const QString& identifier) {
    const TWViewGeometryMarker* marker = findViewMarker(root, identifier);
    if (!marker || !marker->parentWidget()) return {};
    // The tagged view's own frame: a hidden marker's geometry may lag behind it.
    const QWidget* tagged = marker->parentWidget();
    return QRect(tagged == root ? QPoint(0, 0) : tagged->mapTo(root, QPoint(0, 0)), tagged->size());
}

}  // namespace tarnwick
