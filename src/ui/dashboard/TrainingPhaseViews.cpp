#include "ui/dashboard/TrainingPhaseViews.hpp"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "app/DrillFlow.hpp"
#include "language/WordList.hpp"
#include "platform/linux/X11KeyCodeTable.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/UnicodeText.hpp"
#include "ui/drill/ContrastDrillView.hpp"
#include "ui/drill/FingerReachDrillView.hpp"
#include "ui/drill/FlashCardDrillView.hpp"
#include "ui/drill/GauntletDrillView.hpp"
#include "ui/drill/SpeedLadderDrillView.hpp"
#include "ui/drill/TrainingDrillView.hpp"
#include "ui/results/TrainingResultsView.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/ShortcutHints.hpp"

namespace tarnwick {

namespace {

constexpr int kSurfaceMargin = 40;

QString qs(const std::string& text) { return QString::fromStdString(text); }

void paintSurfaceBackground(QPainter& painter, const QRect& rect) {
    painter.fillRect(rect, tokens::backgroundBase());
}

}  // namespace

// --- the drill screen

std::shared_ptr<void> QtDrillTimers::schedule(double seconds, bool repeating, std::function<void()> fire) {
    auto* timer = new QTimer(owner_);
    timer->setSingleShot(!repeating);
    timer->setInterval(static_cast<int>(seconds * 1000));
    QObject::connect(timer, &QTimer::timeout, timer, std::move(fire));
    timer->start();
    // Dropping the handle stops the timer; the owner deletes it when gone first.
    return std::shared_ptr<void>(nullptr, [guard = QPointer<QTimer>(timer)](void*) {
        if (!guard) return;
        guard->stop();
        guard->deleteLater();
    });
}

DrillKeyFilter::DrillKeyFilter(std::function<void(const DrillKeyEvent&)> sink, QObject* parent)
    : QObject(parent), sink_(std::move(sink)) {}

DrillKeyFilter::~DrillKeyFilter() { remove(); }

void DrillKeyFilter::install() {
    if (std::exchange(installed_, true)) return;
    qApp->installEventFilter(this);
}

void DrillKeyFilter::remove() {
    if (!std::exchange(installed_, false)) return;
    qApp->removeEventFilter(this);
}

int DrillKeyFilter::drillKeyCode(const QKeyEvent& event) {
    if (event.nativeScanCode() != 0) {
        return X11KeyCodeTable::keyCodeForXKeyCode(event.nativeScanCode());
    }
    switch (event.key()) {
    case Qt::Key_Escape: return kDrillEscapeKeyCode;
    case Qt::Key_Backspace: return kDrillBackspaceKeyCode;
    default: return 0;
    }
}

bool DrillKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (!installed_) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        event->accept();
        return true;
    case QEvent::KeyPress: {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        // A modifier alone types nothing: the window follows it (the Ctrl hints).
        if (isModifierKey(key.key())) return QObject::eventFilter(watched, event);
        sink_({drillKeyCode(key), key.text().toStdString()});
        return true;
    }
    case QEvent::InputMethod: {
        const auto& input = static_cast<const QInputMethodEvent&>(*event);
        if (!input.commitString().isEmpty()) sink_({0, input.commitString().toStdString()});
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

DrillScreenView::DrillScreenView(DrillDiagnosis diagnosis, DrillScreenChoice choice, bool allowCorrections,
                                 QWidget* parent)
    : QWidget(parent),
      diagnosis_(std::move(diagnosis)),
      choice_(std::move(choice)),
      timers_(this),
      engine_(std::make_unique<DrillEngine>(diagnosis_, choice_.allowCorrections.value_or(allowCorrections),
                                            std::function<double()>{}, &timers_)),
      keys_([this](const DrillKeyEvent& event) { engine_->handleDrillKeyEvent(event); }) {
    setFocusPolicy(Qt::StrongFocus);
    // Composed characters come as input-method commits.
    setAttribute(Qt::WA_InputMethodEnabled, true);
    engine_->loadFullText(choice_.drillText);
    engine_->onBufferExhausted = [this] { endDrill(DrillCompletionReason::textExhausted); };
    engine_->onEscape = [this] { endDrill(DrillCompletionReason::manualExit); };
    engineChanged_ = engine_->changed.connect([this] { update(); });
}

DrillScreenView::~DrillScreenView() {
    keys_.remove();
    engine_->stop();
}

void DrillScreenView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    if (std::exchange(appeared_, true)) return;
    engine_->start();
    keys_.install();
    if (callbacks_.onAppear) callbacks_.onAppear();
}

void DrillScreenView::endDrill(DrillCompletionReason reason) {
    if (std::exchange(ended_, true)) return;
    keys_.remove();
    if (reason == DrillCompletionReason::manualExit && engine_->keystrokeLog().empty()) {
        engine_->stop();
        // Leaving replaces this screen: after the key that asked for it.
        QTimer::singleShot(0, this, [this] {
            if (callbacks_.onExit) callbacks_.onExit();
        });
        return;
    }
    auto result = engine_->finish(reason, choice_.drillText);
    QTimer::singleShot(0, this, [this, result = std::move(result)] {
        if (callbacks_.onComplete) callbacks_.onComplete(result);
    });
}

void DrillScreenView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSurfaceBackground(painter, rect());
    const QRect content = rect().adjusted(kSurfaceMargin, kSurfaceMargin, -kSurfaceMargin, -kSurfaceMargin);

    painter.setFont(tokens::system22Bold());
    painter.setPen(tokens::white95());
    const QRect titleRect(content.left(), content.top(), content.width(), 30);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, qs(diagnosis_.displayTitle()));
    painter.setFont(tokens::system14Medium());
    painter.setPen(tokens::tealLight());
    painter.drawText(QRect(content.left(), titleRect.bottom() + 6, content.width(), 20), Qt::AlignLeft,
                     qs(diagnosis_.targetLabel()));

    // The text: typed characters dim, missed ones coral, the caret underlines the next one.
    painter.setFont(tokens::mono20Bold());
    const QFontMetrics metrics(painter.font());
    const int lineHeight = metrics.height() + 8;
    const int shake = static_cast<int>(engine_->shakeOffset());
    int x = content.left() + shake;
    int y = content.top() + 100;
    const auto& characters = engine_->characters();
    const auto& states = engine_->charStates();
    const auto caret = static_cast<std::size_t>(engine_->currentIndex());
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const QString character = qs(characters[i]);
        const int width = metrics.horizontalAdvance(character);
        if (x + width > content.right() + shake) {
            x = content.left() + shake;
            y += lineHeight;
        }
        switch (states[i]) {
        case CharState::pending: painter.setPen(tokens::white90()); break;
        case CharState::correct: painter.setPen(tokens::white35()); break;
        case CharState::error: painter.setPen(tokens::coral()); break;
        }
        painter.drawText(QPoint(x, y), character);
        if (i == caret && engine_->cursorVisible()) {
            painter.fillRect(QRect(x, y + 4, std::max(width, 8), 2), tokens::mint());
        }
        x += width;
    }
    if (engine_->showErrorBorder()) {
        painter.setPen(QPen(tokens::coral(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }

    // Onboarding's first test can only be finished: Escape does nothing there.
    if (diagnosis_.drillType == DrillType::onboarding && !choice_.allowsOnboardingExit) return;
    painter.setFont(tokens::system12Regular());
    painter.setPen(tokens::white50());
    painter.drawText(QRect(content.left(), content.bottom() - 20, content.width(), 20), Qt::AlignLeft,
                     QStringLiteral("Esc to leave"));
}

// --- the phase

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
    flow.loadResultsHistory(results.result, results.launchContext.persistsResults,
                            [view = QPointer<TrainingResultsView>(view), loads,
                             loadTargetProgress](std::optional<std::vector<DrillSession>> rows) {
                                if (!view) return;
                                if (rows) view->setHistory(*rows);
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
