#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "app/DrillScreenChoice.hpp"
#include "dashboard/BasicDrillTyping.hpp"
#include "shared/Signal.hpp"

namespace tarnwick {

class DrillFlow;
class ActionButton;

// The drill screen of a drill route, until the dedicated drill screens land:
// it shows the chosen screen's title, target and text, scores each typed
// character, and ends with a result when the text runs out; Escape leaves
// (with a result once something was typed). Its first appearance runs the
// flow's appearance step.
class DrillScreenView final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onAppear;
        std::function<void(const DrillResult&)> onComplete;
        std::function<void()> onExit;
    };

    DrillScreenView(DrillDiagnosis diagnosis, DrillScreenChoice choice, Callbacks callbacks,
                    QWidget* parent = nullptr);

    const DrillScreenChoice& choice() const { return choice_; }
    const BasicDrillTyping& typing() const { return typing_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    DrillDiagnosis diagnosis_;
    DrillScreenChoice choice_;
    Callbacks callbacks_;
    BasicDrillTyping typing_;
    bool appeared_ = false;
    bool ended_ = false;
};

// The results of a finished drill, until the results screen lands: accuracy
// and errors, and the ways on: try again, the next planned drill, back to the
// dashboard.
class DrillResultsView final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onTryAgain;
        std::function<void()> onBackToDashboard;
        std::function<void()> onNextDrill;  // absent: no next planned drill
    };

    DrillResultsView(DrillDiagnosis diagnosis, DrillResult result, Callbacks callbacks, QWidget* parent = nullptr);

    ActionButton* tryAgainButton() const { return tryAgain_; }
    ActionButton* nextDrillButton() const { return nextDrill_; }
    ActionButton* backButton() const { return back_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutButtons();

    DrillDiagnosis diagnosis_;
    DrillResult result_;
    ActionButton* tryAgain_ = nullptr;
    ActionButton* nextDrill_ = nullptr;
    ActionButton* back_ = nullptr;
};

// The widget for the navigation's current training phase, wired to the drill
// flow: the drill screen of a drill route (identified by its presentation, so
// a retry starts fresh), the results view of a results route, none without a
// phase. `allowDrillCorrections` reads the user setting of that name.
QWidget* makeTrainingPhaseView(DrillFlow& flow, const std::function<bool()>& allowDrillCorrections,
                               QWidget* parent);

// Shows the current training phase over the whole content area and follows
// every new phase; empty (and hidden) while the dashboard is shown.
class DrillSurface final : public QWidget {
    Q_OBJECT
public:
    DrillSurface(DrillFlow& flow, std::function<bool()> allowDrillCorrections, QWidget* parent = nullptr);

    QWidget* currentView() const { return current_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    DrillFlow& flow_;
    std::function<bool()> allowDrillCorrections_;
    QWidget* current_ = nullptr;
    ScopedConnection generationConnection_;
};

}  // namespace tarnwick
