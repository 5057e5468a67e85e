#include "ui/results/TrainingResultsView.hpp"

#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "capture/LayoutResolver.hpp"
#include "drills/DrillTargetMetadata.hpp"
#include "learner/UserTypingModel.hpp"
#include "results/ResultsHistory.hpp"
#include "ui/results/DrillNumbersCard.hpp"
#include "ui/results/DrillRepChart.hpp"
#include "ui/results/GauntletResultCards.hpp"
#include "ui/results/GauntletResultsHero.hpp"
#include "ui/results/PersonalBestBadge.hpp"
#include "ui/results/RepSeriesResultsHeader.hpp"
#include "ui/results/ResultsAccuracyCard.hpp"
#include "ui/results/ResultsPaint.hpp"
#include "ui/results/ResultsSpeedCard.hpp"
#include "ui/results/ResultsSuggestedNextCard.hpp"
#include "ui/results/StandardResultsHero.hpp"
#include "ui/results/TargetProgressPanel.hpp"
#include "ui/shared/AppToastHost.hpp"
#include "ui/shared/Backgrounds.hpp"
#include "ui/shared/Buttons.hpp"
#include "ui/shared/ChartTooltipAnchor.hpp"
#include "ui/shared/CountUpNumber.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/FadeSlideIn.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/PaintedPiece.hpp"
#include "ui/shared/ShortcutHints.hpp"
#include "ui/shared/SpeedGaugeView.hpp"

namespace tarnwick {

// Names here are distinct: the UI library is built in unity batches.
namespace {

QString rvText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TrainingResultsView::TrainingResultsView(Inputs inputs, DrillResultCopy::History& history, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), history_(history) {
    std::optional<PositionMap> keyPositions;
    if (auto layout = LayoutResolver::resolve(UserTypingModel::currentLayoutID())) {
        keyPositions = std::move(layout->positionMap);
    }
    payload_ = inputs_.payload ? *inputs_.payload
                               : TrainingResultsPayload::make(inputs_.result, inputs_.diagnosis, inputs_.snapshot,
                                                              history_, keyPositions);
    perWordWPMs_ = TrainingResultsFigures::computePerWordWPMs(inputs_.result.keystrokeLog);
    if (!inputs_.persistsResults) coaching_ = TrainingResultsFigures::makePreviewSummary(inputs_.result, inputs_.diagnosis);
    nextDiagnosis_ = inputs_.planNextDiagnosis;
    const auto config = displayConfig();
    if (TrainingResultsFigures::usesRepSeriesLayout(inputs_.result)) {
        layout_ = Layout::repSeries;
    } else if (config.showGauntletLayout) {
        layout_ = Layout::gauntlet;
    }
    enableAccessibleElements();
    setObjectName(QStringLiteral("trainingResultsView"));
    setAccessibleName(QStringLiteral("Drill results"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    resize(kSize);

    if (layout_ == Layout::standard) {
        heroNumber_ = new CountUpNumber(0, 0, this);
        heroNumber_->setFont(results_paint::spaced(tokens::mono64Heavy(), -1.92));
        heroNumber_->setGradient(tokens::white95(), tokens::white50());
        heroNumber_->setGeometry(40, 58, 300, 80);
        heroNumber_->hide();
        // The unit follows the number as it counts.
        connect(heroNumber_, &CountUpNumber::shownValueChanged, this, [this] { update(); });
    }

    cardsCountUp_ = new QVariantAnimation(this);
    cardsCountUp_->setEasingCurve(QEasingCurve::OutCubic);
    connect(cardsCountUp_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        cardsCountValue_ = value.toDouble();
        update();
    });

    auto* tryAgainKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    connect(tryAgainKey, &QShortcut::activated, this, [this] {
        if (callbacks_.onTryAgain) callbacks_.onTryAgain();
    });
    auto* backKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(backKey, &QShortcut::activated, this, [this] {
        if (callbacks_.onBackToDashboard) callbacks_.onBackToDashboard();
    });
    nextShortcut_ = new QShortcut(QKeySequence(Qt::Key_Return), this);
    connect(nextShortcut_, &QShortcut::activated, this, [this] { advanceToNext(); });
    for (auto* shortcut : {tryAgainKey, backKey, nextShortcut_}) shortcut->setContext(Qt::WindowShortcut);

    if (layout_ != Layout::repSeries) {
        auto* cards = new PaintedPiece([this](QPainter& painter, const QRectF&) { paintCards(painter); }, 2);
        cardsHolder_ = new FadeSlideIn(cards, 20, false, this);
        cardsHolder_->setObjectName(QStringLiteral("resultsCardsRow"));
        cardsHolder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (layout_ == Layout::gauntlet) {
        buttonsRegion_ = new QWidget(this);
        buttonsRegion_->setObjectName(QStringLiteral("gauntletButtonsRegion"));
        buttonsRegion_->setAttribute(Qt::WA_TransparentForMouseEvents);
        buttonsRegion_->hide();
        addGauntletAnchors();
    }
    escKey_ = new EscKeyButton(
        [this] {
            if (callbacks_.onBackToDashboard) callbacks_.onBackToDashboard();
        },
        this);
    pbBadge_ = new PersonalBestBadge(this);
    pbBadge_->hide();
    buildRepSeriesCards();
    buildButtons();
    layoutChildren();
    if (layout_ == Layout::repSeries || motionReduced()) finishReveal();
    updateAccessibleText();
}

void TrainingResultsView::buildRepSeriesCards() {
    if (layout_ != Layout::repSeries || !payload_.series) return;
    const DrillRepSeries& series = *payload_.series;
    const auto metadata = inputs_.diagnosis.targetMetadata();
    const QString target = rvText(TrainingResultsFigures::pairLabel(metadata));
    DrillNumbersCard::Inputs numbers;
    numbers.target = target;
    numbers.accuracyValue = std::trunc(
        std::clamp(TrainingResultsFigures::computeTargetAccuracy(inputs_.result, metadata.components), 0.0, 100.0));
    numbers.measured = payload_.verdict != ResultVerdict::notMeasured;
    numbers.deltaChip = payload_.deltaChip;
    numbers.wordAccuracy = TrainingResultsFigures::wordsAccuracy(inputs_.result);
    numbers.wpm = inputs_.result.wpm;
    numbers.paceMs = series.paceMs;
    numbers.cleanCount = series.cleanCount();
    numbers.totalCount = series.totalCount;
    numbers.verdict = payload_.verdict;
    // Both cards are revealed with the layout and count and grow on their own.
    numbersCard_ = new DrillNumbersCard(std::move(numbers), true, this);

    DrillRepChart::Inputs chart;
    chart.target = target;
    chart.series = series;
    chart.rhythm = payload_.rhythm.value_or(RhythmClassifier::classify(
        inputs_.result.consistencyCV, series.reps, payload_.verdict == ResultVerdict::firstLook,
        payload_.verdict == ResultVerdict::escapedEarly, payload_.verdict == ResultVerdict::mastered));
    chart.slip = payload_.slip.value_or(SlipClassifier::Result{});
    chart.verdict = payload_.verdict;
    repChart_ = new DrillRepChart(std::move(chart), true, this);
}

void TrainingResultsView::layoutChildren() {
    const QSize esc = escKey_->sizeHint();
    escKey_->setGeometry(width() - 16 - esc.width(), 16, esc.width(), esc.height());
    escKey_->raise();
    // Below the escape key, 24 from the trailing edge.
    pbBadge_->placeTopRight(QPointF(width() - 24, 56));
    pbBadge_->raise();
    if (cardsHolder_) {
        auto* cards = static_cast<PaintedPiece*>(cardsHolder_->content());
        const QRectF row = layout_ == Layout::gauntlet ? gauntletCardRect(0).united(gauntletCardRect(2))
                                                       : QRectF(40, 222, width() - 80, 160);
        cardsHolder_->setGeometry(cards->geometryFor(row));
    }
    if (numbersCard_ && repChart_) {
        const int top = static_cast<int>(std::lround(RepSeriesResultsHeader::bodyTop(payload_.headline.text)));
        numbersCard_->setGeometry(36, top, 250, 232);
        repChart_->setGeometry(36 + 250 + 16, top, width() - 36 - (36 + 250 + 16), 232);
    }
}

void TrainingResultsView::showPersonalBest() {
    if (!isPB_ || !displayConfig().showPBBadge || pbVisible_) return;
    pbVisible_ = true;
    pbBadge_->reveal(!motionReduced() && layout_ != Layout::repSeries);
    updateAccessibleText();
    update();  // the coaching line beside the badge makes room for it
}

TrainingResultsView::~TrainingResultsView() { ++revealGeneration_; }

void TrainingResultsView::setCallbacks(Callbacks callbacks) {
    callbacks_ = std::move(callbacks);
    nextShortcut_->setEnabled(hasNextShortcut());
    buildButtons();
}

void TrainingResultsView::setCoaching(std::optional<ResultsCoachingLines> coaching) {
    if (!inputs_.persistsResults || coaching_ == coaching) return;
    coaching_ = std::move(coaching);
    updateAccessibleText();
    update();
}

void TrainingResultsView::setHistory(const std::vector<DrillSession>& rows) {
    const auto config = displayConfig();
    lastSession_.reset();
    if (const auto last = ResultsHistory::selectLastSession(rows, inputs_.result, inputs_.diagnosis)) {
        lastSession_ =
            TrainingResultsFigures::LastSession{last->durationMs, last->accuracyPct, last->wpm, last->timestamp, std::nullopt};
    }
    isPB_ = ResultsHistory::computeIsPB(rows, inputs_.result, inputs_.diagnosis, config.heroIsAccuracy);
    // A personal best known only after its step of the reveal still comes in.
    if (pbStepReached_) showPersonalBest();
    buildButtons();  // the mood picks the primary button
    updateAccessibleText();
    update();
}

void TrainingResultsView::setLastSessionWords(std::int64_t timestampMs, const std::vector<DrillWordAttempt>& words,
                                              bool slipsRetyped) {
    if (!lastSession_ || lastSession_->timestampMs != timestampMs) return;
    lastSession_->targetAccuracyPct = TrainingResultsFigures::storedTargetAccuracy(
        words, inputs_.diagnosis.targetMetadata().components, slipsRetyped);
    updateAccessibleText();
    update();
}

void TrainingResultsView::setNextDrillCandidates(const std::vector<DrillDiagnosis>& ranked) {
    if (nextDiagnosis_ || inputs_.isPlanSession) return;
    nextDiagnosis_ = TrainingResultsFigures::chooseNextDiagnosis(ranked, inputs_.diagnosis);
    if (!nextDiagnosis_) return;
    buildButtons();  // the main button names the drill
    updateAccessibleText();
    update();
}

void TrainingResultsView::setPlannedNextDiagnosis(const std::optional<DrillDiagnosis>& next) {
    if (!next || inputs_.planNextDiagnosis) return;
    nextDiagnosis_ = next;
    nextFromPlan_ = true;
    nextShortcut_->setEnabled(hasNextShortcut());
    buildButtons();
    updateAccessibleText();
    update();
}

void TrainingResultsView::setTargetProgress(const ResultsHistory::TargetProgress& progress) {
    if (progress.keys) keyProgress_ = progress.keys;
    if (progress.words) wordProgress_ = progress.words;
}

std::optional<int> TrainingResultsView::anchorIndex(QPointF point, const QRectF& rect) {
    if (rect.contains(point)) return 0;
    return std::nullopt;
}

std::vector<std::pair<std::string, QRectF>> TrainingResultsView::hoverRows() const {
    std::vector<std::pair<std::string, QRectF>> rows;
    for (const auto& [id, row] : hoverRows_) rows.emplace_back(id, row.rect);
    return rows;
}

std::optional<TargetAccuracyMeasures::ProgressPanel> TrainingResultsView::hoverPanelContent(const std::string& id) const {
    const auto found = hoverRows_.find(id);
    if (found == hoverRows_.end()) return std::nullopt;
    const HoverRow& row = found->second;
    if (row.isWord) return TargetAccuracyMeasures::wordProgressPanel(row.target, row.accuracy, wordProgress_);
    return TargetAccuracyMeasures::keyProgressPanel(row.target, row.accuracy,
                                                    TargetAccuracyMeasures::realAccuracy(inputs_.diagnosis),
                                                    keyProgress_);
}

void TrainingResultsView::addHoverRow(QPainter& painter, const QRectF& rect, const std::string& target, double accuracy,
                                      bool isWord) {
    const std::string id =
        isWord ? TargetAccuracyMeasures::wordHoverId(target) : TargetAccuracyMeasures::keyHoverId(target);
    QRectF onScreen = painter.worldTransform().mapRect(rect);
    if (cardsOrigin_) {
        // Painted by the cards row: in the screen's coordinates, where the row has risen to.
        onScreen = rect.translated(*cardsOrigin_ + QPointF(cardsHolder_->content()->pos()));
    }
    hoverRows_[id] = HoverRow{onScreen, target, accuracy, isWord};
    if (hoverAnchors_.contains(id)) return;
    hoverAnchors_[id] = new ChartTooltipAnchor(
        this, QString::fromStdString(id),
        [this, id](QPointF local, QRectF) -> std::optional<int> {
            const auto found = hoverRows_.find(id);
            if (found == hoverRows_.end() || !reveal_.cards) return std::nullopt;
            return anchorIndex(local, found->second.rect);
        },
        [this, id](int) -> QWidget* {
            if (auto content = hoverPanelContent(id)) return new TargetProgressPanel(std::move(*content));
            return new QWidget;
        });
}

void TrainingResultsView::setWeeklyDelta(std::optional<TargetAccuracyMeasures::WeeklyDelta> delta) {
    weeklyDelta_ = delta;
    update();
}

void TrainingResultsView::setNextPlannedTarget(TrainingResultsFigures::NextPlannedTarget next) {
    nextPlanned_ = std::move(next);
    updateAccessibleText();
    update();
}

ResultsDisplayConfig TrainingResultsView::displayConfig() const {
    return ResultsDisplayConfig::make(inputs_.result, inputs_.diagnosis, coaching_);
}

bool TrainingResultsView::hasNextShortcut() const {
    return layout_ == Layout::repSeries || nextDiagnosis_.has_value() || static_cast<bool>(callbacks_.onNextDrill);
}

void TrainingResultsView::advanceToNext() {
    if (!hasNextShortcut()) return;
    if (nextDiagnosis_ && callbacks_.onNextDrill) {
        callbacks_.onNextDrill(*nextDiagnosis_);
    } else if (callbacks_.onBackToDashboard) {
        callbacks_.onBackToDashboard();
    }
}

void TrainingResultsView::buildButtons() {
    delete tryAgain_;
    delete main_;
    tryAgain_ = nullptr;
    main_ = nullptr;
    const auto tryAgain = [this] {
        if (callbacks_.onTryAgain) callbacks_.onTryAgain();
    };
    const QString retryIcon = QStringLiteral("arrow.counterclockwise");
    if (layout_ == Layout::repSeries && !payload_.series) {
        // The placeholder has no footer: Esc, Ctrl+T and Return still act.
    } else if (layout_ == Layout::repSeries) {
        const ResultVerdict verdict = payload_.verdict;
        if (verdict == ResultVerdict::escapedEarly) {
            main_ = new ActionButton({QStringLiteral("Restart"), std::nullopt, ActionButtonStyle::primary, std::nullopt},
                                     false, tryAgain, this);
        } else {
            tryAgain_ = new ActionButton({QStringLiteral("Try Again"), retryIcon, ActionButtonStyle::secondary,
                                          std::nullopt},
                                         false, tryAgain, this);
            const bool again = verdict == ResultVerdict::shaky;
            main_ = new ActionButton({again ? QStringLiteral("Drill Again") : QStringLiteral("Next Drill"),
                                      std::nullopt, ActionButtonStyle::primary, std::nullopt},
                                     false, again ? std::function<void()>(tryAgain) : [this] { advanceToNext(); },
                                     this);
        }
    } else {
        const auto config = displayConfig();
        if (!config.showNextDrill) {
            main_ = new ActionButton({QStringLiteral("Back"), std::nullopt, ActionButtonStyle::secondary}, false,
                                     [this] {
                                         if (callbacks_.onBackToDashboard) callbacks_.onBackToDashboard();
                                     },
                                     this);
            tryAgain_ = new ActionButton({QStringLiteral("Try Again"), retryIcon, ActionButtonStyle::primary,
                                          std::nullopt},
                                         false, tryAgain, this);
        } else {
            const bool bad = TrainingResultsFigures::resultsMood(inputs_.result, config, lastSession_) == TrainingResultsFigures::ResultsMood::bad;
            tryAgain_ = new ActionButton({QStringLiteral("Try Again"), retryIcon,
                                          bad ? ActionButtonStyle::primary : ActionButtonStyle::secondary,
                                          std::nullopt},
                                         false, tryAgain, this);
            const auto title = TrainingResultsFigures::nextStepTitle(nextDiagnosis_, inputs_.planNextDiagnosis.has_value(),
                                             inputs_.isPlanSession);
            main_ = new ActionButton({rvText(title), std::nullopt,
                                      bad ? ActionButtonStyle::secondary : ActionButtonStyle::primary, std::nullopt},
                                     false, [this] { advanceToNext(); }, this);
        }
    }
    for (ActionButton* button : {tryAgain_, main_}) {
        if (!button) continue;
        button->setAccessibleName(button->content().title);
        button->setVisible(reveal_.buttons);
    }
    // Key badges over the buttons the shortcuts act for: Ctrl+T and Return
    // (Back, bound to Esc, has none).
    delete tryAgainBadge_;
    delete mainBadge_;
    tryAgainBadge_ = tryAgain_ ? new ShortcutHintBadge(QStringLiteral("T"), this) : nullptr;
    const bool mainIsBack = layout_ != Layout::repSeries && !displayConfig().showNextDrill;
    mainBadge_ = main_ && !mainIsBack ? new ShortcutHintBadge(QStringLiteral("↩"), this) : nullptr;
    for (ShortcutHintBadge* badge : {tryAgainBadge_, mainBadge_}) {
        if (badge) badge->setShown(reveal_.buttons && shortcutHintState(this).isCommandHeld(), false);
    }
    layoutButtons();
}

void TrainingResultsView::updateHintBadges(bool animated) {
    const bool shown = reveal_.buttons && shortcutHintState(this).isCommandHeld();
    for (ShortcutHintBadge* badge : {tryAgainBadge_, mainBadge_}) {
        if (badge) badge->setShown(shown, animated);
    }
    placeHintBadges();
}

void TrainingResultsView::placeHintBadges() {
    const std::pair<ActionButton*, ShortcutHintBadge*> pairs[] = {{tryAgain_, tryAgainBadge_}, {main_, mainBadge_}};
    for (const auto& [button, badge] : pairs) {
        if (!button || !badge) continue;
        badge->adjustSize();
        // Centred on the button's top-right corner, moved 4 right and 6 up.
        const QPoint corner = button->geometry().topRight();
        badge->move(corner.x() + 4 - badge->width() / 2, corner.y() - 6 - badge->height() / 2);
        badge->raise();
    }
}

void TrainingResultsView::layoutButtons() {
    std::vector<ActionButton*> buttons;
    if (layout_ != Layout::repSeries && !displayConfig().showNextDrill) {
        buttons = {main_, tryAgain_};  // Back, then Try Again
    } else {
        buttons = {tryAgain_, main_};
    }
    buttons.erase(std::remove(buttons.begin(), buttons.end(), nullptr), buttons.end());
    const int minWidth = layout_ == Layout::repSeries ? 140 : 150;
    int total = 0;
    for (ActionButton* b : buttons) total += std::max(minWidth, b->sizeHint().width()) + 10;
    total -= 10;
    const int bottom = layout_ == Layout::repSeries ? height() - 24 : height() - 20;
    int x = layout_ == Layout::repSeries ? width() - 36 - total : (width() - total) / 2;
    // A gauntlet's row sits 10 under its cards.
    const auto gauntletTop = static_cast<int>(gauntletCardRect(0).bottom()) + 10;
    QRect row;
    for (ActionButton* b : buttons) {
        const int w = std::max(minWidth, b->sizeHint().width());
        const int h = b->sizeHint().height();
        b->setGeometry(x, layout_ == Layout::gauntlet ? gauntletTop : bottom - h, w, h);
        row = row.united(b->geometry());
        x += w + 10;
    }
    if (buttonsRegion_) {
        buttonsRegion_->setGeometry(row);
        buttonsRegion_->setVisible(reveal_.buttons);
    }
    placeHintBadges();
}

void TrainingResultsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutButtons();
    layoutChildren();
}

void TrainingResultsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (std::exchange(appeared_, true)) return;
    // The hint state is the window's, known once the screen is in it.
    connections_.push_back(shortcutHintState(this).commandHeldChanged.connect([self = QPointer<TrainingResultsView>(this)](bool) {
        if (self) self->updateHintBadges(true);
    }));
    recordShownCopy();
    if (buttonsRegion_) {
        if (auto* toasts = window()->findChild<AppToastHost*>()) toasts->addClearanceRegion(buttonsRegion_);
    }
    if (!reveal_.buttons) startReveal();
}

void TrainingResultsView::recordShownCopy() {
    const auto config = displayConfig();
    if (!inputs_.persistsResults || !config.isStandardDrill || payload_.verdict == ResultVerdict::escapedEarly) return;
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    if (payload_.headline.source == DrillResultCopy::Source::pool) history_.markShown(payload_.headline.id, now);
    if (payload_.subcopy.source == DrillResultCopy::Source::pool) history_.markShown(payload_.subcopy.id, now + 1);
}

void TrainingResultsView::finishReveal() {
    ++revealGeneration_;
    cardsCountUp_->stop();
    cardsCountValue_ = inputs_.result.wpm;
    for (const auto& fade : fadeAnimations_) {
        if (fade) fade->stop();
    }
    fadeAnimations_.clear();
    fades_ = {};
    if (cardsHolder_) cardsHolder_->setShown(true);
    reveal_ = {true, true, true, true, true};
    if (heroNumber_) {
        heroNumber_->setValue(displayConfig().heroValue);
        heroNumber_->show();
    }
    for (ActionButton* button : {tryAgain_, main_}) {
        if (!button) continue;
        button->setGraphicsEffect(nullptr);  // ends a running fade
        button->setVisible(true);
    }
    if (buttonsRegion_) buttonsRegion_->setVisible(true);
    updateHintBadges(false);
    pbStepReached_ = true;
    showPersonalBest();
    update();
}

void TrainingResultsView::startReveal() {
    const std::uint64_t generation = ++revealGeneration_;
    const QPointer<TrainingResultsView> self(this);
    const auto at = [this, self, generation](int ms, std::function<void()> step) {
        QTimer::singleShot(ms, this, [self, generation, step = std::move(step)] {
            if (!self || self->revealGeneration_ != generation) return;
            step();
            self->update();
        });
    };
    // A gauntlet's sections each fade over 0.3 s (the divider 0.15 s), the
    // insight 0.15 s behind its headline.
    const bool gauntlet = layout_ == Layout::gauntlet;
    reveal_.hero = true;
    if (gauntlet) fadeIn(&Fades::hero, 300);
    if (heroNumber_) {
        heroNumber_->show();
        heroNumber_->setValue(displayConfig().heroValue, Motion::countUp());
    }
    at(800, [this, gauntlet] {
        reveal_.delta = true;
        fadeIn(&Fades::delta, gauntlet ? 150 : 200);
    });
    at(1000, [this, gauntlet] {
        reveal_.coach = true;
        fadeIn(&Fades::coach, gauntlet ? 300 : 250);
        if (gauntlet) fades_.insight = 0;
    });
    if (gauntlet) at(1150, [this] { fadeIn(&Fades::insight, 300); });
    at(1200, [this, gauntlet] {
        reveal_.cards = true;
        if (cardsHolder_) cardsHolder_->setShown(true, Motion::reveal());
        cardsCountUp_->setStartValue(0.0);
        cardsCountUp_->setEndValue(inputs_.result.wpm);
        cardsCountUp_->setDuration(800);
        cardsCountUp_->start();
    });
    at(1400, [this] {
        reveal_.buttons = true;
        for (ActionButton* button : {tryAgain_, main_}) {
            if (button) button->setVisible(true);
        }
        if (buttonsRegion_) buttonsRegion_->setVisible(true);
        if (layout_ == Layout::gauntlet) fadeInButtons(300);
        updateHintBadges(false);
    });
    at(1500, [this] {
        pbStepReached_ = true;
        showPersonalBest();
    });
}

void TrainingResultsView::fadeInButtons(int ms) {
    for (ActionButton* button : {tryAgain_, main_}) {
        if (!button) continue;
        auto* effect = new QGraphicsOpacityEffect(button);
        effect->setOpacity(0);
        button->setGraphicsEffect(effect);
        auto* fade = new QVariantAnimation(button);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setDuration(ms);
        fade->setEasingCurve(QEasingCurve::OutCubic);
        connect(fade, &QVariantAnimation::valueChanged, effect,
                [effect](const QVariant& value) { effect->setOpacity(value.toDouble()); });
        // Once in, the button paints without the effect again.
        connect(fade, &QVariantAnimation::finished, button, [button] { button->setGraphicsEffect(nullptr); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void TrainingResultsView::fadeIn(qreal Fades::*section, int ms) {
    fades_.*section = 0;
    auto* fade = new QVariantAnimation(this);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(ms);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(fade, &QVariantAnimation::valueChanged, this, [this, section](const QVariant& value) {
        fades_.*section = value.toDouble();
        update();
    });
    fadeAnimations_.emplace_back(fade);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void TrainingResultsView::updateAccessibleText() {
    const auto config = displayConfig();
    QString text;
    if (layout_ == Layout::repSeries && !payload_.series) {
        text = QStringLiteral("%1. %2").arg(QString::fromLatin1(kPlaceholderTitle), QString::fromLatin1(kPlaceholderText));
    } else if (layout_ == Layout::repSeries) {
        const auto metadata = inputs_.diagnosis.targetMetadata();
        const RepSeriesResultsHeader::VerdictLook look = RepSeriesResultsHeader::verdictLook(payload_.verdict);
        text = QStringLiteral("YOU DRILLED %1 · %2. %3 %4")
                   .arg(rvText(TrainingResultsFigures::pairLabel(metadata)), QString::fromLatin1(look.label).toUpper(),
                        rvText(payload_.headline.text), rvText(payload_.subcopy.text));
        const int slips = static_cast<int>(payload_.series->reps.size()) - payload_.series->cleanCount();
        text += QStringLiteral(" %1 of %2 clean, %3 slipped.")
                    .arg(payload_.series->cleanCount())
                    .arg(payload_.series->totalCount)
                    .arg(slips);
        text += QStringLiteral(" %1.").arg(rvText(TrainingResultsFigures::nextUpLabel(nextPlanned_.target, nextPlanned_.accuracy)));
    } else if (layout_ == Layout::gauntlet) {
        text = QStringLiteral("CLEAR TIME: %1. %2").arg(rvText(TrainingResultsFigures::formatClock(TrainingResultsFigures::clearTimeMs(inputs_.result))), rvText(config.headline));
        if (const auto line = TrainingResultsFigures::speedChangeLine(inputs_.result, lastSession_)) {
            text += QStringLiteral(" %1.").arg(rvText(line->text));
        }
        const DrillResult& result = inputs_.result;
        text += result.gauntletHardestWord
                    ? QStringLiteral(" Stuck on %1, %2.")
                          .arg(rvText(*result.gauntletHardestWord),
                               rvText(GauntletResultFigures::resetsText(result.gauntletHardestWordResetCount.value_or(0))))
                    : QStringLiteral(" Clean run.");
    } else {
        text = QStringLiteral("%1: %2%3. %4")
                   .arg(rvText(config.heroLabel))
                   .arg(static_cast<long long>(std::trunc(config.heroValue)))
                   .arg(rvText(config.heroUnit), rvText(config.headline));
        if (const auto delta = TrainingResultsFigures::deltaVsLastSession(inputs_.result, config, lastSession_)) {
            text += QStringLiteral(" %1.").arg(rvText(TrainingResultsFigures::deltaAccessibilityLabel(*delta)));
        }
        if (const auto rhythm = TrainingResultsFigures::rhythmAccessibilityLabel(perWordWPMs_, inputs_.result.consistencyCV);
            rhythm && config.showSparkline) {
            text += QStringLiteral(" %1.").arg(rvText(*rhythm));
        }
        if (!config.showNextDrill) {
            // The errors card: its count read with the words under it.
            const QString caption = ResultsSuggestedNextCard::errorsCaption(inputs_.result);
            text += inputs_.result.errors == 0 ? QStringLiteral(" Errors: %1.").arg(caption)
                                               : QStringLiteral(" %1 %2.").arg(inputs_.result.errors).arg(caption);
        }
        if (pbVisible_) text += QStringLiteral(" New personal best.");
    }
    setAccessibleDescription(text);
}

std::vector<AccessibleElementSource::Element> TrainingResultsView::accessibleElements() const {
    std::vector<Element> elements;
    if (layout_ == Layout::repSeries && !payload_.series) {
        const qreal titleHeight = QFontMetricsF(tokens::system30Bold()).height();
        elements.push_back({QString::fromLatin1(kPlaceholderTitle), QRectF(36, 14, width() - 72, titleHeight),
                            QAccessible::Heading});
        elements.push_back({QString::fromLatin1(kPlaceholderText), QRectF(36, 14 + titleHeight + 12, width() - 72, 18)});
        return elements;
    }
    if (layout_ == Layout::repSeries) {
        elements.push_back({rvText(payload_.headline.text), QRectF(36, 44, 660, 80), QAccessible::Heading});
        if (!payload_.subcopy.text.empty()) elements.push_back({rvText(payload_.subcopy.text), QRectF(36, 124, 640, 44)});
        return elements;
    }
    if (layout_ != Layout::standard) return elements;
    const auto config = displayConfig();
    if (reveal_.hero) {
        elements.push_back({QStringLiteral("%1: %2%3")
                                .arg(rvText(config.heroLabel).toUpper())
                                .arg(static_cast<long long>(std::trunc(config.heroValue)))
                                .arg(rvText(config.heroUnit)),
                            QRectF(40, 58, 300, 80)});
        const auto delta = TrainingResultsFigures::deltaVsLastSession(inputs_.result, config, lastSession_);
        if (delta && reveal_.delta) {
            elements.push_back(
                {rvText(TrainingResultsFigures::deltaAccessibilityLabel(*delta)), QRectF(40, 142, 300, 18)});
        }
    }
    if (reveal_.coach) {
        std::optional<QRectF> badge;
        if (pbBadge_->isVisible()) badge = pbBadge_->pillRect().translated(pbBadge_->pos());
        const StandardResultsHero::CoachRects coach = StandardResultsHero::coachRects(config, badge, width());
        elements.push_back({rvText(config.headline), coach.headline, QAccessible::Heading});
        if (!config.subline.empty()) elements.push_back({rvText(config.subline), coach.subline});
        if (!config.insight.empty()) elements.push_back({rvText(config.insight), coach.insight});
    }
    return elements;
}

// --- painting

void TrainingResultsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ResultsMood mood = ResultsMood::neutral;
    if (layout_ != Layout::repSeries) {
        switch (TrainingResultsFigures::resultsMood(inputs_.result, displayConfig(), lastSession_)) {
            case TrainingResultsFigures::ResultsMood::good: mood = ResultsMood::good; break;
            case TrainingResultsFigures::ResultsMood::bad: mood = ResultsMood::bad; break;
            case TrainingResultsFigures::ResultsMood::neutral: break;
        }
    }
    TrainingBackground::paintAsWindow(painter, *this, mood);
    switch (layout_) {
        case Layout::repSeries:
            if (payload_.series) {
                paintRepSeries(painter);
            } else {
                RepSeriesResultsHeader::paintPlaceholder(painter, QRectF(rect()));
            }
            break;
        case Layout::standard: paintStandard(painter); break;
        case Layout::gauntlet: paintGauntlet(painter); break;
    }
}

void TrainingResultsView::paintRepSeries(QPainter& painter) {
    std::vector<QRect> buttons;
    for (const ActionButton* button : {tryAgain_, main_}) {
        if (button) buttons.push_back(button->geometry());
    }
    RepSeriesResultsHeader::paint(painter, {.viewRect = QRectF(rect()),
                                            .payload = payload_,
                                            .diagnosis = inputs_.diagnosis,
                                            .nextPlanned = nextPlanned_,
                                            .buttons = std::move(buttons)});
}

void TrainingResultsView::paintStandard(QPainter& painter) {
    const auto config = displayConfig();
    std::optional<QRectF> badge;
    if (pbBadge_->isVisible()) badge = pbBadge_->pillRect().translated(pbBadge_->pos());
    StandardResultsHero::paint(painter, {.config = config,
                                         .result = inputs_.result,
                                         .lastSession = lastSession_,
                                         .viewWidth = width(),
                                         .heroNumberFont = heroNumber_->font(),
                                         .heroNumberText = heroNumber_->text(),
                                         .badge = badge,
                                         .heroShown = reveal_.hero,
                                         .deltaShown = reveal_.delta,
                                         .coachShown = reveal_.coach,
                                         .deltaOpacity = fades_.delta,
                                         .coachOpacity = fades_.coach});
}

void TrainingResultsView::paintGauntlet(QPainter& painter) {
    const auto config = displayConfig();
    GauntletResultsHero::paint(painter, {.config = config,
                                         .result = inputs_.result,
                                         .lastSession = lastSession_,
                                         .viewWidth = width(),
                                         .heroShown = reveal_.hero,
                                         .deltaShown = reveal_.delta,
                                         .coachShown = reveal_.coach,
                                         .heroOpacity = fades_.hero,
                                         .deltaOpacity = fades_.delta,
                                         .coachOpacity = fades_.coach,
                                         .insightOpacity = fades_.insight});
}

void TrainingResultsView::paintCards(QPainter& painter) {
    hoverRows_.clear();  // the painted rows record themselves again
    // The row's rectangles are the screen's, moved to where the row stands.
    const QPointF origin = cardsHolder_->pos();
    cardsOrigin_ = origin;
    if (layout_ == Layout::gauntlet) {
        for (int i = 0; i < 3; ++i) {
            GauntletResultCards::paintCard(painter, gauntletCardRect(i).translated(-origin), GauntletResultCards::kCards[i],
                                           inputs_.result);
        }
        cardsOrigin_.reset();
        return;
    }
    const auto config = displayConfig();
    const QRectF cards = QRectF(40, 222, width() - 80, 160).translated(-origin);
    const qreal cardWidth = (cards.width() - 20) / 3;
    const QRectF speedRect(cards.left(), cards.top(), cardWidth, cards.height());
    ResultsSpeedCard::paint(painter, speedRect,
                            {.config = config,
                             .result = inputs_.result,
                             .lastSession = lastSession_,
                             .perWordWPMs = perWordWPMs_,
                             .countedWPM = cardsCountValue_});
    const auto speedGauge = [this]() -> SpeedGaugeView& {
        if (!speedGauge_) {
            speedGauge_ = new SpeedGaugeView(this);
            speedGauge_->setCompact(true);
            speedGauge_->hide();
        }
        return *speedGauge_;
    };
    const auto addRow = [this](QPainter& rowPainter, const QRectF& row, const std::string& target, double accuracy,
                               bool isWord) { addHoverRow(rowPainter, row, target, accuracy, isWord); };
    ResultsAccuracyCard::paint(painter, QRectF(speedRect.right() + 10, cards.top(), cardWidth, cards.height()),
                               {.config = config,
                                .result = inputs_.result,
                                .diagnosis = inputs_.diagnosis,
                                .weeklyDelta = weeklyDelta_,
                                .perWordWPMs = perWordWPMs_,
                                .speedGauge = speedGauge,
                                .addHoverRow = addRow});
    ResultsSuggestedNextCard::paint(
        painter, QRectF(speedRect.right() + 20 + cardWidth, cards.top(), cardWidth, cards.height()),
        {.config = config, .result = inputs_.result, .nextDiagnosis = nextDiagnosis_});
    cardsOrigin_.reset();
}

QRectF TrainingResultsView::gauntletCardRect(int index) {
    // The cards section: under the 210-point hero row, padded 12 on top and 40 at the sides.
    const QRectF row(40, 210 + 12, kSize.width() - 80, 160);
    const qreal width = (row.width() - 2 * 10) / 3;
    return {row.left() + index * (width + 10), row.top(), width, row.height()};
}

void TrainingResultsView::addGauntletAnchors() {
    for (int i = 0; i < 3; ++i) {
        const auto card = GauntletResultCards::kCards[i];
        new ChartTooltipAnchor(
            this, QString::fromLatin1(GauntletResultCards::hoverId(card)),
            [this, i](QPointF local, QRectF) -> std::optional<int> {
                if (!reveal_.cards) return std::nullopt;
                return anchorIndex(local, gauntletCardRect(i));
            },
            [this, card](int) -> QWidget* { return new GauntletHoverPanel(card, inputs_.result); });
    }
}

}  // namespace tarnwick
