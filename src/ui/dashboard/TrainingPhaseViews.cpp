#include "ui/dashboard/TrainingPhaseViews.hpp"

#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include "app/DrillFlow.hpp"
#include "shared/MonotonicClock.hpp"
#include "ui/shared/Buttons.hpp"
#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {

namespace {

constexpr int kSurfaceMargin = 40;
constexpr int kButtonSpacing = 12;

QString qs(const std::string& text) { return QString::fromStdString(text); }

void paintSurfaceBackground(QPainter& painter, const QRect& rect) {
    painter.fillRect(rect, tokens::backgroundBase());
}

}  // namespace

// --- the drill screen

DrillScreenView::DrillScreenView(DrillDiagnosis diagnosis, DrillScreenChoice choice, QWidget* parent)
    : QWidget(parent), diagnosis_(std::move(diagnosis)), choice_(std::move(choice)), typing_(choice_.drillText) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

void DrillScreenView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    if (std::exchange(appeared_, true)) return;
    if (callbacks_.onAppear) callbacks_.onAppear();
}

void DrillScreenView::keyPressEvent(QKeyEvent* event) {
    if (ended_) return;
    if (event->key() == Qt::Key_Escape) {
        ended_ = true;
        if (typing_.hasTyped()) {
            if (callbacks_.onComplete) callbacks_.onComplete(typing_.result(DrillCompletionReason::manualExit));
        } else if (callbacks_.onExit) {
            callbacks_.onExit();
        }
        return;
    }
    const QString text = event->text();
    if (text.isEmpty() || !text.at(0).isPrint()) {
        QWidget::keyPressEvent(event);
        return;
    }
    const bool finished = typing_.type(text.toStdString(), std::nullopt, MonotonicClock::nowSeconds());
    update();
    if (finished) {
        ended_ = true;
        if (callbacks_.onComplete) callbacks_.onComplete(typing_.result(DrillCompletionReason::textExhausted));
    }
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

    // The text: typed characters dim, the next one underlined.
    painter.setFont(tokens::mono20Bold());
    const QFontMetrics metrics(painter.font());
    const int lineHeight = metrics.height() + 8;
    int x = content.left();
    int y = content.top() + 100;
    const auto& characters = typing_.expected();
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const QString character = qs(characters[i]);
        const int width = metrics.horizontalAdvance(character);
        if (x + width > content.right()) {
            x = content.left();
            y += lineHeight;
        }
        painter.setPen(i < typing_.position() ? tokens::white35() : tokens::white90());
        painter.drawText(QPoint(x, y), character);
        if (i == typing_.position()) {
            painter.fillRect(QRect(x, y + 4, std::max(width, 8), 2), tokens::mint());
        }
        x += width;
    }

    painter.setFont(tokens::system12Regular());
    painter.setPen(tokens::white50());
    painter.drawText(QRect(content.left(), content.bottom() - 20, content.width(), 20), Qt::AlignLeft,
                     QStringLiteral("Esc to leave"));
}

// --- the results

DrillResultsView::DrillResultsView(DrillDiagnosis diagnosis, DrillResult result, bool hasNextDrill, QWidget* parent)
    : QWidget(parent), diagnosis_(std::move(diagnosis)), result_(std::move(result)) {
    const auto call = [this](std::function<void()> Callbacks::*member) {
        return [this, member] {
            if (callbacks_.*member) (callbacks_.*member)();
        };
    };
    tryAgain_ = new ActionButton({QStringLiteral("Try Again"), std::nullopt, ActionButtonStyle::secondary}, false,
                                 call(&Callbacks::onTryAgain), this);
    if (hasNextDrill) {
        nextDrill_ = new ActionButton({QStringLiteral("Next Drill")}, false, call(&Callbacks::onNextDrill), this);
    }
    back_ = new ActionButton({QStringLiteral("Back to Dashboard"), std::nullopt, ActionButtonStyle::secondary}, false,
                             call(&Callbacks::onBackToDashboard), this);
    layoutButtons();
}

void DrillResultsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutButtons();
}

void DrillResultsView::layoutButtons() {
    int x = kSurfaceMargin;
    const int y = height() - kSurfaceMargin - 36;
    for (ActionButton* button : {tryAgain_, nextDrill_, back_}) {
        if (!button) continue;
        const QSize size = button->sizeHint();
        button->setGeometry(x, y, size.width(), size.height());
        x += size.width() + kButtonSpacing;
    }
}

void DrillResultsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSurfaceBackground(painter, rect());
    const QRect content = rect().adjusted(kSurfaceMargin, kSurfaceMargin, -kSurfaceMargin, -kSurfaceMargin);
    painter.setFont(tokens::system22Bold());
    painter.setPen(tokens::white95());
    painter.drawText(QRect(content.left(), content.top(), content.width(), 30), Qt::AlignLeft | Qt::AlignVCenter,
                     qs(diagnosis_.displayTitle()));
    painter.setFont(tokens::mono46Heavy());
    painter.setPen(tokens::mint());
    painter.drawText(QRect(content.left(), content.top() + 60, content.width(), 60), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("%1%").arg(result_.accuracy, 0, 'f', 1));
    painter.setFont(tokens::system14Medium());
    painter.setPen(tokens::white70());
    const QString errors = result_.errors == 1 ? QStringLiteral("1 error") : QStringLiteral("%1 errors").arg(result_.errors);
    painter.drawText(QRect(content.left(), content.top() + 130, content.width(), 20), Qt::AlignLeft, errors);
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
        auto* view = new DrillScreenView(drill->diagnosis, std::move(choice), parent);
        callbacks.onExit = afterThisEvent(view, [&flow, diagnosis = drill->diagnosis, context = drill->launchContext] {
            flow.handleDrillExit(diagnosis, context);
        });
        view->setCallbacks(std::move(callbacks));
        return view;
    }
    const auto& results = std::get<ResultsPhase>(phase);
    const auto next = flow.planNextDiagnosis();
    auto* view = new DrillResultsView(results.diagnosis, results.result, next.has_value(), parent);
    DrillResultsView::Callbacks callbacks;
    callbacks.onTryAgain = afterThisEvent(view, [&flow, diagnosis = results.diagnosis, context = results.launchContext,
                                                 result = results.result] {
        flow.retryDrill(diagnosis, context, result);
    });
    callbacks.onBackToDashboard = afterThisEvent(view, [&flow] { flow.endTrainingPresentation(false); });
    if (next) {
        callbacks.onNextDrill = afterThisEvent(view, [&flow, next = *next, context = results.launchContext] {
            flow.startNextDrill(next, context);
        });
    }
    view->setCallbacks(std::move(callbacks));
    return view;
}

}  // namespace tarnwick
