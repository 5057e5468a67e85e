#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/DrillScreenChoice.hpp"
#include "drills/DrillEngine.hpp"
#include "shared/Signal.hpp"

namespace tarnwick {

class DrillFlow;

// Qt timers for the drill engines, owned by the widget that runs them.
class QtDrillTimers final : public DrillTimerScheduler {
public:
    explicit QtDrillTimers(QObject* owner) : owner_(owner) {}
    std::shared_ptr<void> schedule(double seconds, bool repeating, std::function<void()> fire) override;

private:
    QObject* owner_;
};

// While installed, every typed key of the application goes to `sink` and
// nothing else: key presses (with their engine key code), input-method commits
// (composed characters) and shortcut overrides are consumed, so no menu item
// or shortcut fires. Key releases and the presses of modifiers alone pass on,
// so whatever follows the keys held (the Ctrl hints, key-up sounds) stays true.
class DrillKeyFilter final : public QObject {
    Q_OBJECT
public:
    explicit DrillKeyFilter(std::function<void(const DrillKeyEvent&)> sink, QObject* parent = nullptr);
    ~DrillKeyFilter() override;
    void install();
    void remove();
    bool isInstalled() const { return installed_; }

    // The engine key code of a Qt key event: its X key code when it has one,
    // else (synthesised keys) Escape and Backspace by their Qt keys.
    static int drillKeyCode(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const DrillKeyEvent&)> sink_;
    bool installed_ = false;
};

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

// The widget of a training phase, wired to the drill flow: the drill screen
// of a drill route (its completion carries `generation`, the navigation's
// phase generation it was built for), the results view of a results route.
// Every new phase gets a new widget, so a retry starts from fresh state.
// `allowDrillCorrections` reads the user setting of that name.
QWidget* makeTrainingPhaseView(DrillFlow& flow, const TrainingPhase& phase, std::uint64_t generation,
                               const std::function<bool()>& allowDrillCorrections, QWidget* parent);

}  // namespace tarnwick
