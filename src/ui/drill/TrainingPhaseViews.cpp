#include "ui/drill/TrainingPhaseViews.hpp"

#include <QPointer>
#include <QTimer>

#include "app/DrillFlow.hpp"
#include "ui/drill/ContrastDrillView.hpp"
#include "ui/drill/DrillScreenView.hpp"
#include "ui/drill/FingerReachDrillView.hpp"
#include "ui/drill/FlashCardDrillView.hpp"
#include "ui/drill/GauntletDrillView.hpp"
#include "ui/drill/SpeedLadderDrillView.hpp"
#include "ui/drill/TrainingDrillView.hpp"
#include "ui/results/TrainingResultsView.hpp"

namespace tarnwick {


namespace {

// Runs `action` after the current event: the action replaces the phase, and
// with it the widget whose key or click is still being handled.
std::function<void()> afterThisEvent(QWidget* view, std::function<void()> action) {
    return [view, action = std::move(action)] { QTimer::singleShot(0, view, action); };
}

}  // namespace

QWidget* makeTrainingPhaseView(DrillFlow& flow, const TrainingPhase& phase, std::uint64_t generation,
                               const std::function<bool()>& allowDrillCorrections, QWidget* parent) {
    if (const auto* drill = std::get_if<DrillPhase>(&phase)) {
        // Every launch resolves its text before it sets the route.
        const std::string text = drill->customText.value_or(std::string());
        auto choice = chooseDrillScreen(drill->diagnosis, text, drill->launchContext,
                                        allowDrillCorrections ? allowDrillCorrections() : true);
        DrillScreenView::Callbacks callbacks;
        callbacks.onAppear = [&flow, diagnosis = drill->diagnosis] { flow.handleDrillAppear(diagnosis); };
        callbacks.onComplete = [&flow, diagnosis = drill->diagnosis, context = drill->launchContext,
                                generation](const DrillResult& result) {
            flow.handleDrillCompletion(result, diagnosis, context, generation);
        };
        const auto exit = [&flow, diagnosis = drill->diagnosis, context = drill->launchContext] {
            flow.handleDrillExit(diagnosis, context);
        };
        if (choice.kind == DrillScreenKind::speedLadderDrill) {
            auto* ladder = new SpeedLadderDrillView(drill->diagnosis, choice.words, parent);
            ladder->setBaselineRead([&flow](auto done) { flow.loadSpeedLadderBaseline(std::move(done)); });
            callbacks.onExit = afterThisEvent(ladder, exit);
            ladder->setCallbacks({std::move(callbacks.onAppear), std::move(callbacks.onComplete),
                                  std::move(callbacks.onExit)});
            return ladder;
        }
        if (choice.kind == DrillScreenKind::trainingDrill) {
            auto* classic = new TrainingDrillView(choice.drillText, drill->diagnosis, choice.startDelay,
                                                  choice.allowsOnboardingExit,
                                                  allowDrillCorrections ? allowDrillCorrections() : true, parent);
            classic->setAverageWpmRead([&flow](auto done) { flow.loadAverageWpm(std::move(done)); });
            callbacks.onExit = afterThisEvent(classic, exit);
            classic->setCallbacks({std::move(callbacks.onAppear), std::move(callbacks.onComplete),
                                   std::move(callbacks.onExit)});
            return classic;
        }
        if (choice.kind == DrillScreenKind::flashCardDrill) {
            auto* cards = new FlashCardDrillView(choice.drillText, drill->diagnosis,
                                                 choice.allowCorrections.value_or(true), parent);
            callbacks.onExit = afterThisEvent(cards, exit);
            cards->setCallbacks({std::move(callbacks.onAppear), std::move(callbacks.onComplete),
                                 std::move(callbacks.onExit)});
            return cards;
        }
        if (choice.kind == DrillScreenKind::gauntletDrill) {
            auto* gauntlet = new GauntletDrillView(choice.drillText, drill->diagnosis, parent);
            gauntlet->setPersonalBestRead([&flow, target = drill->diagnosis.target](auto done) {
                flow.loadGauntletPersonalBest(target, std::move(done));
            });
            callbacks.onExit = afterThisEvent(gauntlet, exit);
            gauntlet->setCallbacks({std::move(callbacks.onAppear), std::move(callbacks.onComplete),
                                    std::move(callbacks.onExit)});
            return gauntlet;
        }
        if (choice.kind == DrillScreenKind::contrastDrill || choice.kind == DrillScreenKind::fingerReachDrill) {
            const bool corrections = choice.allowCorrections.value_or(true);
            WordDrillScreen* screen = nullptr;
            if (choice.kind == DrillScreenKind::contrastDrill) {
                screen = new ContrastDrillView(choice.drillText, drill->diagnosis, corrections, parent);
            } else {
                screen = new FingerReachDrillView(choice.drillText, drill->diagnosis, corrections, parent);
            }
            callbacks.onExit = afterThisEvent(screen, exit);
            screen->setCallbacks({std::move(callbacks.onAppear), std::move(callbacks.onComplete),
                                  std::move(callbacks.onExit)});
            return screen;
        }
        auto* view = new DrillScreenView(drill->diagnosis, std::move(choice),
                                         allowDrillCorrections ? allowDrillCorrections() : true, parent);
        callbacks.onExit = afterThisEvent(view, exit);
        view->setCallbacks(std::move(callbacks));
        return view;
    }
    const auto& results = std::get<ResultsPhase>(phase);
    TrainingResultsView::Inputs inputs{results.result,          results.diagnosis,        results.snapshot,
                                       results.launchContext.persistsResults, flow.planNextDiagnosis(),
                                       flow.isPlanSession(),           std::nullopt};
    auto* view = new TrainingResultsView(std::move(inputs), flow.copyHistory(), parent);
    const auto coachingLines = [&flow]() -> std::optional<ResultsCoachingLines> {
        const auto& coaching = flow.resultCoaching();
        if (!coaching) return std::nullopt;
        return ResultsCoachingLines{coaching->rendered.headline, coaching->rendered.subline,
                                    coaching->rendered.insight};
    };
    view->setCoaching(coachingLines());
    view->holdConnection(flow.resultCoachingChanged.connect([view, coachingLines] { view->setCoaching(coachingLines()); }));
    view->setPlannedNextDiagnosis(flow.plannedNextDiagnosis());
    view->holdConnection(flow.plannedNextDiagnosisChanged.connect(
        [view, &flow] { view->setPlannedNextDiagnosis(flow.plannedNextDiagnosis()); }));
    const auto config = view->displayConfig();
    const bool loads = results.launchContext.persistsResults && !config.skipAsyncLoading;
    // A screen closed before a read answers gets nothing written into it.
    const auto loadTargetProgress = [view = QPointer<TrainingResultsView>(view), &flow, result = results.result,
                                     diagnosis = results.diagnosis](
                                        const std::optional<std::vector<DrillSession>>& rows) {
        flow.loadTargetProgress(result, diagnosis, rows, [view](ResultsHistory::TargetProgress progress) {
            if (view) view->setTargetProgress(progress);
        });
    };
    const bool readsHistory = results.launchContext.persistsResults &&
                              results.result.completionReason != DrillCompletionReason::manualExit;
    // A hero that is the target's own figure is compared with that figure in
    // the last session, read from its stored words once the session is known.
    const bool slipsRetyped = allowDrillCorrections ? allowDrillCorrections() : true;
    const auto loadLastTargetFigure = [view = QPointer<TrainingResultsView>(view), &flow, slipsRetyped] {
        if (!view || !view->displayConfig().heroIsTargetFigure || !view->lastSession()) return;
        const std::int64_t stamp = view->lastSession()->timestampMs;
        flow.loadDrillSessionWords(stamp, [view, stamp, slipsRetyped](std::optional<std::vector<DrillWordAttempt>> words) {
            if (view && words) view->setLastSessionWords(stamp, *words, slipsRetyped);
        });
    };
    flow.loadResultsHistory(results.result, results.launchContext.persistsResults,
                            [view = QPointer<TrainingResultsView>(view), loads, loadTargetProgress,
                             loadLastTargetFigure](std::optional<std::vector<DrillSession>> rows) {
                                if (!view) return;
                                if (rows) view->setHistory(*rows);
                                if (rows) loadLastTargetFigure();
                                if (loads) loadTargetProgress(rows);
                            });
    if (loads) {
        if (!readsHistory) loadTargetProgress(std::nullopt);
        // The diagnosis is consulted only outside a plan session without a planned next drill.
        if (!flow.isPlanSession() && !flow.planNextDiagnosis()) {
            flow.loadNextDrillCandidates(
                [view = QPointer<TrainingResultsView>(view)](std::vector<DrillDiagnosis> ranked) {
                    if (view) view->setNextDrillCandidates(ranked);
                });
        }
        flow.loadWeeklyDelta(results.diagnosis,
                             [view = QPointer<TrainingResultsView>(view)](
                                 std::optional<TargetAccuracyMeasures::WeeklyDelta> delta) {
                                 if (view && delta) view->setWeeklyDelta(delta);
                             });
        if (config.isStandardDrill) {
            flow.loadNextPlannedTarget(results.diagnosis, [view = QPointer<TrainingResultsView>(view)](
                                                              TrainingResultsFigures::NextPlannedTarget next) {
                if (view) view->setNextPlannedTarget(std::move(next));
            });
        }
    }
    TrainingResultsView::Callbacks callbacks;
    callbacks.onTryAgain = afterThisEvent(view, [&flow, diagnosis = results.diagnosis, context = results.launchContext,
                                                 result = results.result] {
        flow.retryDrill(diagnosis, context, result);
    });
    callbacks.onBackToDashboard = afterThisEvent(view, [&flow] { flow.endTrainingPresentation(false); });
    callbacks.onNextDrill = [view, &flow, context = results.launchContext](const DrillDiagnosis& next) {
        afterThisEvent(view, [&flow, next, context] { flow.startNextDrill(next, context); })();
    };
    view->setCallbacks(std::move(callbacks));
    return view;
}

}  // namespace tarnwick
