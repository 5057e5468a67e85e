#include "ui/dashboard/DrillSurface.hpp"

#include <QKeyEvent>
#include <QPainter>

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

DrillScreenView::DrillScreenView(DrillDiagnosis diagnosis, DrillScreenChoice choice, Callbacks callbacks,
                                 QWidget* parent)
    : QWidget(parent),
      diagnosis_(std::move(diagnosis)),
      choice_(std::move(choice)),
      callbacks_(std::move(callbacks)),
      typing_(choice_.drillText) {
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

DrillResultsView::DrillResultsView(DrillDiagnosis diagnosis, DrillResult result, Callbacks callbacks,
                                   QWidget* parent)
    : QWidget(parent), diagnosis_(std::move(diagnosis)), result_(std::move(result)) {
    tryAgain_ = new ActionButton({QStringLiteral("Try Again"), std::nullopt, ActionButtonStyle::secondary}, false,
                                 callbacks.onTryAgain, this);
    if (callbacks.onNextDrill) {
        nextDrill_ = new ActionButton({QStringLiteral("Next Drill")}, false, callbacks.onNextDrill, this);
    }
    back_ = new ActionButton({QStringLiteral("Back to Dashboard"), std::nullopt, ActionButtonStyle::secondary}, false,
                             callbacks.onBackToDashboard, this);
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

QWidget* makeTrainingPhaseView(DrillFlow& flow, const std::function<bool()>& allowDrillCorrections, QWidget* parent) {
    const auto& phase = flow.navigation().trainingPhase();
    if (!phase) return nullptr;
    if (const auto* drill = std::get_if<DrillPhase>(&*phase)) {
        const std::string text =
            drill->customText ? *drill->customText : std::string();  // every launch resolves its text
        const auto generation = flow.navigation().trainingPhaseGeneration();
        auto choice = chooseDrillScreen(drill->diagnosis, text, drill->launchContext,
                                        allowDrillCorrections ? allowDrillCorrections() : true);
        DrillScreenView::Callbacks callbacks;
        callbacks.onAppear = [&flow, diagnosis = drill->diagnosis] { flow.handleDrillAppear(diagnosis); };
        callbacks.onComplete = [&flow, diagnosis = drill->diagnosis, context = drill->launchContext,
                                generation](const DrillResult& result) {
            flow.handleDrillCompletion(result, diagnosis, context, generation);
        };
        callbacks.onExit = [&flow, diagnosis = drill->diagnosis, context = drill->launchContext] {
            flow.handleDrillExit(diagnosis, context);
        };
        return new DrillScreenView(drill->diagnosis, std::move(choice), std::move(callbacks), parent);
    }
    const auto& results = std::get<ResultsPhase>(*phase);
    DrillResultsView::Callbacks callbacks;
    callbacks.onTryAgain = [&flow, diagnosis = results.diagnosis, context = results.launchContext,
                            result = results.result] { flow.retryDrill(diagnosis, context, result); };
    callbacks.onBackToDashboard = [&flow] { flow.endTrainingPresentation(false); };
    if (auto next = flow.planNextDiagnosis()) {
        callbacks.onNextDrill = [&flow, next = *next, context = results.launchContext] {
            flow.startNextDrill(next, context);
        };
    }
    return new DrillResultsView(results.diagnosis, results.result, std::move(callbacks), parent);
}

DrillSurface::DrillSurface(DrillFlow& flow, std::function<bool()> allowDrillCorrections, QWidget* parent)
    : QWidget(parent), flow_(flow), allowDrillCorrections_(std::move(allowDrillCorrections)) {
    generationConnection_ =
        flow_.navigation().trainingPhaseGenerationChanged.connect([this](const std::uint64_t&) { rebuild(); });
    rebuild();
}

void DrillSurface::rebuild() {
    // The old screen may be the one whose key or click got us here.
    if (current_) {
        current_->hide();
        current_->deleteLater();
        current_ = nullptr;
    }
    current_ = makeTrainingPhaseView(flow_, allowDrillCorrections_, this);
    setVisible(current_ != nullptr);
    if (!current_) return;
    current_->setGeometry(rect());
    current_->show();
    raise();
}

void DrillSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (current_) current_->setGeometry(rect());
}

}  // namespace tarnwick
