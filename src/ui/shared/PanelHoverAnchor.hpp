#pragma once

#include <functional>

#include <QObject>
#include <QPointer>

class QWidget;

namespace tarnwick {

// Reports the pointer entering and leaving a region (any widget), for hover
// panels opened on entry: `onEnter` gets the region; when the region is
// hidden or deleted while the pointer is on it, `onExit` follows, so no panel
// is left behind. Both run on the next turn of the event loop and only while
// `receiver` (whose callbacks they are) lives: an owner being torn down, whose
// own members are gone while its children still get their last events, is
// never called. Made a child of the region.
class PanelHoverAnchor final : public QObject {
    Q_OBJECT
public:
    PanelHoverAnchor(QWidget* region, QObject* receiver, std::function<void(QWidget*)> onEnter,
                     std::function<void()> onExit);
    ~PanelHoverAnchor() override;

    void setCallbacks(std::function<void(QWidget*)> onEnter, std::function<void()> onExit);
    bool isHovering() const { return hovering_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void exit();
    void post(std::function<void()> work);

    QPointer<QWidget> region_;
    QPointer<QObject> receiver_;
    std::function<void(QWidget*)> onEnter_;
    std::function<void()> onExit_;
    bool hovering_ = false;
};

}  // namespace tarnwick
