#pragma once

#include <QImage>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "shared/Signal.hpp"

namespace tarnwick {

class AppToastCenter;
class AppToastSurface;

// The toasts of a center as a column of cards in the bottom-trailing corner of
// `content`, earliest shown at the top: 20 points from the trailing edge and
// 20 points above the highest clearance region (at most half the content's
// height). Cards slide in from and out to the trailing edge while fading,
// ease-out over 0.24 s, or instantly with reduced motion. The host lies over
// the content as a sibling and takes clicks only while it holds a toast.
// The center and `content` must outlive the host.
class AppToastHost final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardSpacing = 8;
    static constexpr int kTransitionMs = 240;

    AppToastHost(AppToastCenter& center, QWidget* content);
    ~AppToastHost() override;

    // Marks `region` (a control near the bottom of the window) so that toasts
    // stay above it while it is shown.
    void addClearanceRegion(QWidget* region);
    // The current distance of the column's bottom from the content's bottom.
    double bottomInset() const { return bottomInset_; }
    // The cards on show, in display order (leaving cards excluded).
    std::vector<AppToastSurface*> cards() const;
    bool isAnimating() const { return animation_.state() == QAbstractAnimation::Running; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Card {
        QPointer<AppToastSurface> surface;
        qreal fromX = 0, toX = 0;
        qreal fromBottom = 0, toBottom = 0;  // card top's distance above the column's bottom
        qreal fromOpacity = 1, toOpacity = 1;
        bool leaving = false;
    };

    void sync();
    void place();
    void applyProgress(qreal progress);
    void finishTransition();
    void updateClearance();
    qreal columnHeight() const;
    const QImage& shadowFor(QSize cardSize, qreal pixelRatio);

    AppToastCenter& center_;
    QPointer<QWidget> content_;
    std::vector<std::string> order_;  // ids of the toasts on show, display order
    std::map<std::string, Card> cards_;
    std::vector<QPointer<QWidget>> regions_;
    double bottomInset_ = 20;
    std::map<std::tuple<int, int, qreal>, QImage> shadows_;
    QVariantAnimation animation_;
    ScopedConnection observation_;
};

}  // namespace tarnwick
