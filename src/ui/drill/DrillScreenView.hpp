#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "app/DrillScreenChoice.hpp"
#include "drills/DrillEngine.hpp"
#include "shared/Signal.hpp"
#include "ui/drill/DrillKeyFilter.hpp"
#include "ui/drill/QtDrillTimers.hpp"

namespace tarnwick {

// The drill screen of a drill route, until the dedicated drill screens land:
// it shows the chosen screen's title, target and the drill text, and runs the
// drill typing engine over the whole text. While the drill runs every key of
// the application goes to the engine and nothing else (no shortcut fires);
// composed characters arrive as input-method commits. The drill ends with a
// result when the text runs out; Escape leaves (with a result once something
// was typed). Its first appearance runs the flow's appearance step.
class DrillScreenView final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onAppear;
        std::function<void(const DrillResult&)> onComplete;
        std::function<void()> onExit;
    };

    DrillScreenView(DrillDiagnosis diagnosis, DrillScreenChoice choice, bool allowCorrections,
                    QWidget* parent = nullptr);
    ~DrillScreenView() override;
    void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }

    const DrillScreenChoice& choice() const { return choice_; }
    const DrillEngine& engine() const { return *engine_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void endDrill(DrillCompletionReason reason);

    DrillDiagnosis diagnosis_;
    DrillScreenChoice choice_;
    Callbacks callbacks_;
    QtDrillTimers timers_;
    std::unique_ptr<DrillEngine> engine_;
    DrillKeyFilter keys_;
    ScopedConnection engineChanged_;
    bool appeared_ = false;
    bool ended_ = false;
};

}  // namespace tarnwick
