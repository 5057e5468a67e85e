#pragma once

#include <functional>

#include <QObject>
#include <QPointer>

class QWidget;

namespace tarnwick {

// Reports the pointer entering and leaving a region (any widget), for hover
// panels opened on entry: `onEnter` gets the region; when the region is
// hidden or deleted while the pointer is on it, `onExit` runs at once so no
// panel is left behind. Made a child of the region.
class PanelHoverAnchor final : public QObject {
    Q_OBJECT
public:
    PanelHoverAnchor(QWidget* region, std::function<void(QWidget*)> onEnter, std::function<void()> onExit);
    ~PanelHoverAnchor() override;

    void setCallbacks(std::function<void(QWidget*)> onEnter, std::function<void()> onExit);
    bool isHovering() const { return hovering_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void exit();

    QPointer<QWidget> region_;
    std::function<void(QWidget*)> onEnter_;
    std::function<void()> onExit_;
    bool hovering_ = false;
};

}  // namespace tarnwick
