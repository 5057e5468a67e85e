#pragma once

#include <QColor>
#include <QWidget>

#include "ui/shared/Painting.hpp"
#include "view_components/TWPillStyle.hpp"

class QBoxLayout;

namespace tarnwick {

// The tinted pill behind chips and key hints: the pill shape filled with `tint`
// at the strength's fill opacity and, when stroked, a 1-point inner outline of
// the tint at the outline opacity. It adds no padding: the caller pads its
// content to the pill size it wants.
class TWTintedPill : public QWidget {
    Q_OBJECT
public:
    TWTintedPill(const QColor& tint, TWPillShape shape, TWPillStrength strength, bool stroked,
                 QWidget* parent = nullptr);

    QBoxLayout* contentLayout() const { return layout_; }
    void setTint(const QColor& tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor tint_;
    TWPillShape shape_;
    TWPillStrength strength_;
    bool stroked_;
    QBoxLayout* layout_;
    PaintCache background_;
};

// An invisible marker that tags the region of the view it is placed in with an
// identifier: a child that always covers its parent, draws nothing, takes no
// input and is not an accessibility element. Tests find a tagged view's frame
// with findViewMarker.
class TWViewGeometryMarker : public QWidget {
    Q_OBJECT
public:
    TWViewGeometryMarker(const QString& identifier, QWidget* tagged);

    QString identifier() const { return objectName(); }
    void setIdentifier(const QString& identifier);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The marker with `identifier` under `root`, or null.
TWViewGeometryMarker* findViewMarker(const QWidget* root, const QString& identifier);

// The tagged view's frame in `root`'s coordinates; empty when there is no such marker.
QRect viewMarkerFrame(const QWidget* root, const QString& identifier);

}  // namespace tarnwick
