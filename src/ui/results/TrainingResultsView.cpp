#include "ui/results/TrainingResultsView.hpp"

#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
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
#include "shared/Formatters.hpp"
#include "ui/results/DrillNumbersCard.hpp"
#include "ui/results/DrillRepChart.hpp"
#include "ui/results/GauntletResultCards.hpp"
#include "ui/results/PersonalBestBadge.hpp"
#include "ui/results/ResultsPaint.hpp"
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
#include "ui/shared/Symbols.hpp"

namespace tarnwick {

// Names here are distinct: the UI library is built in unity batches.
namespace {

QString rvText(const std::string& text) { return QString::fromStdString(text); }

struct RvVerdictLook {
    const char* label;
    QColor dot;
};

RvVerdictLook rvLook(ResultVerdict verdict) {
    switch (verdict) {
        case ResultVerdict::mastered: return {"Locked in", tokens::green()};
        case ResultVerdict::notMastered: return {"Not mastered yet", tokens::yellow()};
        case ResultVerdict::shaky: return {"Below the gate", tokens::orange()};
        case ResultVerdict::firstLook: return {"First read", tokens::teal()};
        case ResultVerdict::escapedEarly: return {"Stopped early", tokens::white35()};
        case ResultVerdict::notMeasured: return {"Not measured", tokens::white35()};
    }
    return {"Below the gate", tokens::orange()};
}

QFont rvSpaced(QFont font, qreal spacing) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

void rvDraw(QPainter& painter, const QRectF& rect, const QFont& font, const QColor& color, const QString& text,
              int flags = Qt::AlignLeft | Qt::AlignVCenter) {
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, flags, text);
}

// At most `lines` lines of `text` wrapped into `width`, the last one elided.
QString rvWrapped(const QString& text, const QFont& font, qreal width, int lines) {
    return results_paint::wrappedLines(text, font, width, lines).join('\n');
}

QString rvPercent(double accuracy) { return QString::fromStdString(TargetAccuracyMeasures::percentText(accuracy)); }

// Under the error count: a left drill's errors came before the exit; a finished one's are all it had.
QString errorsCaption(const DrillResult& result) {
    if (result.completionReason == DrillCompletionReason::manualExit) {
        return result.errors == 0 ? QStringLiteral("clean so far") : QStringLiteral("mistakes before exit");
    }
    return result.errors == 0 ? QStringLiteral("clean run") : QStringLiteral("mistakes in this drill");
}

// A target row's value: its accuracy, or that a target never typed was not measured.
QString rvMeasured(double accuracy, int attempts) {
    return attempts >= 1 ? rvPercent(accuracy) : QStringLiteral("not measured");
}

qreal rvWidth(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }

// Text filled top to bottom from white to white at 70%; returns its right edge.
qreal rvGradientText(QPainter& painter, const QPointF& topLeft, qreal height, const QFont& font, const QString& text,
                     qreal opacity = 1) {
    const QRectF box(topLeft, QSizeF(rvWidth(font, text) + 2, height));
    QLinearGradient fill(0, box.top(), 0, box.bottom());
    fill.setColorAt(0, tokens::withOpacity(Qt::white, opacity));
    fill.setColorAt(1, tokens::withOpacity(tokens::white70(), opacity));
    painter.setFont(font);
    painter.setPen(QPen(QBrush(fill), 1));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignBottom, text);
    return box.right();
}

void rvGlass(QPainter& painter, const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(rect, 14, 14);
    painter.fillPath(path, tokens::glassFill());
    painter.setPen(QPen(tokens::white08(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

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
        heroNumber_->setFont(rvSpaced(tokens::mono64Heavy(), -1.92));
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
    numbers.wordAccuracy = inputs_.result.accuracy;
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

qreal TrainingResultsView::repSeriesBodyTop() const {
    // Under the verdict header, its headline and its subcopy.
    const QFont headlineFont = rvSpaced(tokens::system30Bold(), -0.3);
    const QString headline = rvWrapped(rvText(payload_.headline.text), tokens::system30Bold(), 660, 2);
    const qreal headlineBottom =
        14 + 18 + 12 +
        QFontMetricsF(headlineFont).boundingRect(QRectF(0, 0, 660, 80), Qt::AlignLeft | Qt::AlignTop, headline).height();
    return std::max(headlineBottom + 10 + 48, 170.0);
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
        const int top = static_cast<int>(std::lround(repSeriesBodyTop()));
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
        lastSession_ = TrainingResultsFigures::LastSession{last->durationMs, last->accuracyPct, last->wpm};
    }
    isPB_ = ResultsHistory::computeIsPB(rows, inputs_.result, inputs_.diagnosis, config.heroIsAccuracy);
    // A personal best known only after its step of the reveal still comes in.
    if (pbStepReached_) showPersonalBest();
    buildButtons();  // the mood picks the primary button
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
    return TargetAccuracyMeasures::keyProgressPanel(row.target, row.accuracy, inputs_.diagnosis.baselineAccuracy,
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
        text = QStringLiteral("YOU DRILLED %1 · %2. %3 %4")
                   .arg(rvText(TrainingResultsFigures::pairLabel(metadata)), QString::fromLatin1(rvLook(payload_.verdict).label).toUpper(),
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
        const QRectF coach(372, 48, width() - 372 - 40, 150);
        elements.push_back({rvText(config.headline), QRectF(coach.left(), coach.top(), coach.width(), 28),
                            QAccessible::Heading});
        qreal y = coach.top() + 32;
        if (!config.subline.empty()) {
            elements.push_back({rvText(config.subline), QRectF(coach.left(), y, coach.width(), 28)});
            y += 32;
        }
        if (!config.insight.empty()) {
            elements.push_back({rvText(config.insight), QRectF(coach.left(), y + 6, std::min(coach.width(), 420.0), 60)});
        }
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
    TrainingBackground::paint(painter, QRectF(rect()), mood);
    switch (layout_) {
        case Layout::repSeries:
            if (payload_.series) {
                paintRepSeries(painter);
            } else {
                paintRepSeriesPlaceholder(painter);
            }
            break;
        case Layout::standard: paintStandard(painter); break;
        case Layout::gauntlet: paintGauntlet(painter); break;
    }
}

void TrainingResultsView::paintRepSeries(QPainter& painter) {
    const QRectF content = QRectF(rect()).adjusted(36, 14, -36, -24);
    const auto metadata = inputs_.diagnosis.targetMetadata();
    const QString target = rvText(TrainingResultsFigures::pairLabel(metadata));
    const RvVerdictLook look = rvLook(payload_.verdict);

    // Header row: YOU DRILLED <target> · ● VERDICT
    qreal x = content.left();
    const QRectF row(x, content.top(), content.width(), 18);
    const QFont caption = rvSpaced(tokens::system11Semibold(), 0.99);
    const QString lead = QStringLiteral("YOU DRILLED ");
    rvDraw(painter, QRectF(x, row.top(), 200, row.height()), caption, tokens::white35(), lead);
    x += QFontMetricsF(caption).horizontalAdvance(lead);
    rvDraw(painter, QRectF(x, row.top(), 200, row.height()), tokens::mono12Medium(), tokens::mint(), target.toUpper());
    x += QFontMetricsF(tokens::mono12Medium()).horizontalAdvance(target.toUpper()) + 8;
    rvDraw(painter, QRectF(x, row.top(), 20, row.height()), tokens::system11Semibold(), tokens::white35(), "·");
    x += QFontMetricsF(tokens::system11Semibold()).horizontalAdvance("·") + 8;
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.dot);
    painter.drawEllipse(QRectF(x, row.center().y() - 4, 8, 8));
    x += 16;
    rvDraw(painter, QRectF(x, row.top(), 300, row.height()), rvSpaced(tokens::system11Semibold(), 0.66),
             tokens::white60(), QString::fromLatin1(look.label).toUpper());

    // Headline with the target tinted, then the subcopy.
    const QString headline = rvWrapped(rvText(payload_.headline.text), tokens::system30Bold(), 660, 2);
    const QRectF headlineRect(content.left(), row.bottom() + 12, 660, 80);
    painter.setFont(rvSpaced(tokens::system30Bold(), -0.3));
    const QRectF used = painter.boundingRect(headlineRect, Qt::AlignLeft | Qt::AlignTop, headline);
    if (!target.isEmpty() && headline.indexOf('\n') < 0) {
        // In runs, each glyph drawn once: the main colour, and the target's occurrences tinted.
        const QFontMetricsF metrics(painter.font());
        const QColor tint = payload_.verdict == ResultVerdict::mastered ? tokens::green() : tokens::mint();
        const auto run = [&](qsizetype from, qsizetype to, const QColor& color) {
            if (to <= from) return;
            painter.setPen(color);
            const qreal left = headlineRect.left() + metrics.horizontalAdvance(headline.left(from));
            painter.drawText(QRectF(left, headlineRect.top(), headlineRect.right() - left, used.height()),
                             Qt::AlignLeft | Qt::AlignTop, headline.mid(from, to - from));
        };
        qsizetype done = 0;
        for (qsizetype at = headline.indexOf(target, 0, Qt::CaseInsensitive); at >= 0;
             at = headline.indexOf(target, at + target.size(), Qt::CaseInsensitive)) {
            run(done, at, tokens::white92());
            run(at, at + target.size(), tint);
            done = at + target.size();
        }
        run(done, headline.size(), tokens::white92());
    } else {
        painter.setPen(tokens::white92());
        painter.drawText(headlineRect, Qt::AlignLeft | Qt::AlignTop, headline);
    }
    const QRectF subRect(content.left(), used.bottom() + 10, 640, 44);
    rvDraw(painter, subRect, tokens::system14Regular(), tokens::white60(),
             rvWrapped(rvText(payload_.subcopy.text), tokens::system14Regular(), 640, 2), Qt::AlignLeft | Qt::AlignTop);


    // The footer's label on one line, in what the buttons leave of the row (spacing 14).
    qreal footerRight = content.right();
    for (const ActionButton* button : {tryAgain_, main_}) {
        if (button) footerRight = std::min<qreal>(footerRight, button->geometry().left() - 14);
    }
    painter.setFont(tokens::system11Regular());
    painter.setPen(tokens::white35());
    drawElidedText(painter, QRectF(content.left(), content.bottom() - 36, footerRight - content.left(), 36),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   rvText(TrainingResultsFigures::nextUpLabel(nextPlanned_.target, nextPlanned_.accuracy)));
}

void TrainingResultsView::paintRepSeriesPlaceholder(QPainter& painter) {
    const QRectF content = QRectF(rect()).adjusted(36, 14, -36, -24);
    const QFont title = tokens::system30Bold();
    const qreal titleHeight = QFontMetricsF(title).height();
    rvDraw(painter, QRectF(content.left(), content.top(), content.width(), titleHeight), title, tokens::white92(),
           QString::fromLatin1(kPlaceholderTitle));
    rvDraw(painter,
           QRectF(content.left(), content.top() + titleHeight + 12, content.width(),
                  QFontMetricsF(tokens::system14Regular()).height()),
           tokens::system14Regular(), tokens::white60(), QString::fromLatin1(kPlaceholderText));
}

void TrainingResultsView::paintCoach(QPainter& painter, const QRectF& rect, const ResultsDisplayConfig& config) {
    if (!reveal_.coach) return;
    painter.save();
    painter.setOpacity(fades_.coach);
    paintCoachLines(painter, rect, config);
    painter.restore();
}

void TrainingResultsView::paintCoachLines(QPainter& painter, const QRectF& rect, const ResultsDisplayConfig& config) {
    // Each line on one line, elided; a line beside the personal-best badge ends before it.
    const auto line = [&](qreal y, const std::string& text) {
        qreal width = rect.width();
        if (pbBadge_->isVisible()) {
            const QRectF badge = pbBadge_->pillRect().translated(pbBadge_->pos());
            if (badge.bottom() > y && badge.top() < y + 28) width = std::min(width, badge.left() - 12 - rect.left());
        }
        rvDraw(painter, QRectF(rect.left(), y, width, 28), tokens::system20Semibold(), tokens::white92(),
               QFontMetricsF(tokens::system20Semibold()).elidedText(rvText(text), Qt::ElideRight, width));
    };
    qreal y = rect.top();
    line(y, config.headline);
    y += 32;
    if (!config.subline.empty()) {
        line(y, config.subline);
        y += 32;
    }
    const qreal width = std::min(rect.width(), 420.0);
    rvDraw(painter, QRectF(rect.left(), y + 6, width, 60), tokens::system13Medium(), tokens::white45(),
             rvWrapped(rvText(config.insight), tokens::system13Medium(), width, 3), Qt::AlignLeft | Qt::AlignTop);
}

void TrainingResultsView::paintStandard(QPainter& painter) {
    const auto config = displayConfig();
    // Hero row, 210 high.
    const QRectF hero(40, 0, 300, 210);
    if (reveal_.hero) {
        rvDraw(painter, QRectF(hero.left(), 40, hero.width(), 14), rvSpaced(tokens::system10Medium(), 1),
                 tokens::white35(), rvText(config.heroLabel).toUpper());
        // The number is `heroNumber_`; the unit stands 2 after what it shows.
        const QRectF numberRect(hero.left(), 58,
                                QFontMetricsF(heroNumber_->font()).horizontalAdvance(heroNumber_->text()) + 4, 80);
        if (!config.heroUnit.empty()) {
            rvDraw(painter, QRectF(numberRect.right() + 2, 58, 200, 80), tokens::mono28Semibold(),
                     tokens::withOpacity(tokens::white95(), 0.5), rvText(config.heroUnit), Qt::AlignLeft | Qt::AlignVCenter);
        }
        const auto delta = TrainingResultsFigures::deltaVsLastSession(inputs_.result, config, lastSession_);
        if (delta && reveal_.delta) {
            painter.setOpacity(fades_.delta);
            const QColor color = *delta >= 0 ? tokens::green() : tokens::yellow();
            QFont arrow = tokens::system10Semibold();
            arrow.setWeight(QFont::Bold);
            const qreal side = symbolSide(arrow);
            paintSymbol(painter, QRectF(hero.left(), 142 + (18 - side) / 2, side, side),
                        *delta >= 0 ? "arrow.up" : "arrow.down", color);
            rvDraw(painter, QRectF(hero.left() + side + 3, 142, hero.width(), 18), tokens::mono14Bold(), color,
                   rvText(TrainingResultsFigures::deltaChipLabel(*delta)));
            painter.setOpacity(1);
        }
    }
    if (reveal_.delta) painter.fillRect(QRectF(hero.right() + 16, 24, 1, 162), tokens::white08());
    paintCoach(painter, QRectF(hero.right() + 32, 48, width() - hero.right() - 32 - 40, 150), config);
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
    paintSpeedCard(painter, speedRect, config);
    paintAccuracyCard(painter, QRectF(speedRect.right() + 10, cards.top(), cardWidth, cards.height()), config);
    paintSuggestedNext(painter, QRectF(speedRect.right() + 20 + cardWidth, cards.top(), cardWidth, cards.height()),
                       config);
    cardsOrigin_.reset();
}

void TrainingResultsView::paintSpeedCard(QPainter& painter, const QRectF& rect, const ResultsDisplayConfig& config) {
    rvGlass(painter, rect);
    const QRectF inner = rect.adjusted(14, 12, -14, -12);
    rvDraw(painter, QRectF(inner.left(), inner.top(), inner.width(), 14), rvSpaced(tokens::system10Semibold(), 1),
           tokens::white40(), rvText(config.speedCardTitle).toUpper());
    const QFont caption = rvSpaced(tokens::system9Medium(), 0.72);
    const QFont number = tokens::mono20Bold();
    const auto valueGradient = [](const QRectF& box) {
        QLinearGradient fill(0, box.top(), 0, box.bottom());
        fill.setColorAt(0, Qt::white);
        fill.setColorAt(1, tokens::white70());
        return QBrush(fill);
    };
    qreal x = inner.left();
    const qreal captionTop = inner.top() + 22;
    const QRectF numberBox(0, captionTop + 14, 0, 28);
    const auto column = [&](const QString& title, const QString& value, const std::optional<TrainingResultsFigures::WPMChange>& change) {
        rvDraw(painter, QRectF(x, captionTop, 80, 12), caption, tokens::white35(), title);
        const QRectF box(x, numberBox.top(), QFontMetricsF(number).horizontalAdvance(value) + 2, numberBox.height());
        painter.setFont(number);
        painter.setPen(QPen(valueGradient(box), 1));
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, value);
        qreal right = box.right();
        if (change) {
            const QFont changeFont = tokens::system10Semibold();
            const QString text = rvText(change->text);
            const QRectF changeBox(right + 4, box.top() + 4, QFontMetricsF(changeFont).horizontalAdvance(text) + 2,
                                   box.height() - 4);
            rvDraw(painter, changeBox, changeFont, change->up ? tokens::green() : tokens::yellow(), text);
            right = changeBox.right();
        }
        x = std::max(right, x + QFontMetricsF(caption).horizontalAdvance(title)) + 24;
    };
    const QString countedWPM = QString::number(static_cast<long long>(std::trunc(cardsCountValue_)));
    if (config.showKeyBreakdown) {
        column(QStringLiteral("WPM"), countedWPM, TrainingResultsFigures::wpmChangeText(inputs_.result.wpm, lastSession_));
    }
    column(QStringLiteral("TIME"), rvText(formatCompactDuration(inputs_.result.timeSeconds)), std::nullopt);
    if (config.showPartialWPM) column(QStringLiteral("~WPM"), countedWPM, std::nullopt);

    if (!config.showSparkline || perWordWPMs_.size() < 3) return;
    const auto [low, high] = std::minmax_element(perWordWPMs_.begin(), perWordWPMs_.end());
    const auto minimum = static_cast<long long>(std::trunc(*low));
    const auto maximum = static_cast<long long>(std::trunc(*high));
    const QFont small = tokens::mono7Medium();
    const qreal labelHeight = 10;
    const QRectF minLabel(inner.left(), inner.bottom() - labelHeight, inner.width(), labelHeight);
    const QRectF chart(inner.left(), minLabel.top() - 2 - 20, inner.width(), 20);
    const QRectF maxLabel(inner.left(), chart.top() - 2 - labelHeight, inner.width(), labelHeight);
    rvDraw(painter, maxLabel, small, tokens::white25(), QString::number(maximum));
    rvDraw(painter, maxLabel, small, tokens::white25(),
           rvText(TrainingResultsFigures::rhythmStabilityLabel(inputs_.result.consistencyCV)),
           Qt::AlignRight | Qt::AlignVCenter);
    rvDraw(painter, minLabel, small, tokens::white25(), QStringLiteral("%1 WPM").arg(minimum));
    paintSparkline(painter, chart, perWordWPMs_);
}

void TrainingResultsView::paintSparkline(QPainter& painter, const QRectF& rect, const std::vector<double>& values) {
    if (values.size() < 2) return;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    std::vector<QPointF> points;
    points.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const qreal t = *high > *low ? (values[i] - *low) / (*high - *low) : 0.5;
        points.emplace_back(rect.left() + rect.width() * static_cast<qreal>(i) / static_cast<qreal>(values.size() - 1),
                            rect.bottom() - t * rect.height());
    }
    // A Catmull-Rom curve through the points, as cubic segments.
    QPainterPath path(points.front());
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const QPointF p0 = points[i == 0 ? 0 : i - 1];
        const QPointF p1 = points[i];
        const QPointF p2 = points[i + 1];
        const QPointF p3 = points[std::min(i + 2, points.size() - 1)];
        path.cubicTo(p1 + (p2 - p0) / 6.0, p2 - (p3 - p1) / 6.0, p2);
    }
    QColor line = tokens::teal();
    line.setAlphaF(0.7f);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(line, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

void TrainingResultsView::paintSuggestedNext(QPainter& painter, const QRectF& rect, const ResultsDisplayConfig& config) {
    rvGlass(painter, rect);
    const QRectF inner = rect.adjusted(14, 12, -14, -12);
    const QFont titleFont = rvSpaced(tokens::system10Semibold(), 1);
    if (!config.showNextDrill) {
        rvDraw(painter, QRectF(inner.left(), inner.top(), inner.width(), 14), titleFont, tokens::white40(),
               QStringLiteral("ERRORS"));
        const QRectF count(inner.left(), inner.top() + 22, inner.width(), 26);
        QLinearGradient fill(0, count.top(), 0, count.bottom());
        fill.setColorAt(0, Qt::white);
        fill.setColorAt(1, tokens::white70());
        painter.setFont(tokens::mono20Bold());
        painter.setPen(QPen(QBrush(fill), 1));
        painter.drawText(count, Qt::AlignLeft | Qt::AlignVCenter, QString::number(inputs_.result.errors));
        rvDraw(painter, QRectF(inner.left(), count.bottom() + 2, inner.width(), 14), tokens::system10Medium(),
               tokens::white40(),
               errorsCaption(inputs_.result));
        return;
    }
    rvDraw(painter, QRectF(inner.left(), inner.top(), inner.width(), 14), titleFont, tokens::white40(),
           QStringLiteral("SUGGESTED NEXT"));
    if (!nextDiagnosis_) {
        rvDraw(painter, QRectF(inner.left(), inner.top() + 22, inner.width(), 60), tokens::system10Medium(),
               tokens::white40(),
               rvWrapped(QStringLiteral("All caught up. Keep typing naturally and we'll find your next target."),
                         tokens::system10Medium(), inner.width(), 4),
               Qt::AlignLeft | Qt::AlignTop);
        return;
    }
    const auto targets = nextDiagnosis_->targets();
    const QString target = rvText(targets.empty() ? nextDiagnosis_->target : targets.front());
    rvDraw(painter, QRectF(inner.left(), inner.top() + 22, inner.width(), 14), rvSpaced(tokens::system9Medium(), 0.72),
           tokens::white40(), rvText(std::string(displayName(nextDiagnosis_->drillType))).toUpper());
    rvDraw(painter, QRectF(inner.left(), inner.top() + 38, inner.width(), 32), tokens::mono24Bold(), tokens::white95(),
           QFontMetricsF(tokens::mono24Bold()).elidedText(target, Qt::ElideRight, inner.width()));
    // The explanation sits at the card's foot, at most three lines.
    const QFont explanationFont = tokens::system11Regular();
    const qreal lineHeight = QFontMetricsF(explanationFont).lineSpacing() + 2;
    const QString explanation = rvWrapped(rvText(nextDiagnosis_->explanation), explanationFont, inner.width(), 3);
    const qreal height = lineHeight * static_cast<qreal>(explanation.count(QLatin1Char('\n')) + 1);
    rvDraw(painter, QRectF(inner.left(), inner.bottom() - height, inner.width(), height), explanationFont,
           tokens::white40(), explanation, Qt::AlignLeft | Qt::AlignBottom);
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

namespace {

struct RvClearTimeFonts {
    QFont caption = rvSpaced(tokens::system10Medium(), 1);
    QFont clock = rvSpaced(tokens::mono64Heavy(), -1.92);
    QFont arrow = tokens::system10Semibold();
    QFont change = tokens::mono14Bold();
    RvClearTimeFonts() { arrow.setWeight(QFont::Bold); }
};

QColor rvSpeedChangeColor(TrainingResultsFigures::SpeedChangeTone tone) {
    switch (tone) {
        case TrainingResultsFigures::SpeedChangeTone::faster: return tokens::green();
        case TrainingResultsFigures::SpeedChangeTone::slower: return tokens::yellow();
        case TrainingResultsFigures::SpeedChangeTone::same: return tokens::white40();
    }
    return tokens::white40();
}

}  // namespace

qreal TrainingResultsView::gauntletClearTimeWidth() const {
    const RvClearTimeFonts fonts;
    qreal width = rvWidth(fonts.caption, QStringLiteral("CLEAR TIME"));
    width = std::max(width, rvWidth(fonts.clock, rvText(TrainingResultsFigures::formatClock(
                                                     TrainingResultsFigures::clearTimeMs(inputs_.result)))));
    if (const auto line = TrainingResultsFigures::speedChangeLine(inputs_.result, lastSession_)) {
        width = std::max(width, symbolSide(fonts.arrow) + 3 + rvWidth(fonts.change, rvText(line->text)));
    }
    return std::ceil(width);
}

void TrainingResultsView::paintGauntletClearTime(QPainter& painter, qreal left) {
    const RvClearTimeFonts fonts;
    const auto line = TrainingResultsFigures::speedChangeLine(inputs_.result, lastSession_);
    const qreal captionHeight = QFontMetricsF(fonts.caption).height();
    const qreal clockHeight = QFontMetricsF(fonts.clock).height();
    const qreal changeHeight = QFontMetricsF(fonts.change).height();
    const qreal height = captionHeight + 4 + clockHeight + (line ? 4 + changeHeight : 0);
    qreal y = (210 - height) / 2;
    rvDraw(painter, QRectF(left, y, 300, captionHeight), fonts.caption, tokens::white35(), QStringLiteral("CLEAR TIME"));
    y += captionHeight + 4;
    const QString clock = rvText(TrainingResultsFigures::formatClock(TrainingResultsFigures::clearTimeMs(inputs_.result)));
    const QRectF clockRect(left, y, rvWidth(fonts.clock, clock) + 4, clockHeight);
    QLinearGradient fill(0, clockRect.top(), 0, clockRect.bottom());
    fill.setColorAt(0, tokens::white95());
    fill.setColorAt(1, tokens::white50());
    painter.setFont(fonts.clock);
    painter.setPen(QPen(QBrush(fill), 1));
    painter.drawText(clockRect, Qt::AlignLeft | Qt::AlignVCenter, clock);
    if (!line) return;
    y += clockHeight + 4;
    const QColor color = rvSpeedChangeColor(line->tone);
    const qreal side = symbolSide(fonts.arrow);
    paintSymbol(painter, QRectF(left, y + (changeHeight - side) / 2, side, side),
                line->isFaster() ? "arrow.up" : "arrow.down", color);
    rvDraw(painter, QRectF(left + side + 3, y, 400, changeHeight), fonts.change, color, rvText(line->text));
}

void TrainingResultsView::paintGauntletCopy(QPainter& painter, const QRectF& rect, const ResultsDisplayConfig& config) {
    const QFont headlineFont = tokens::system20Semibold();
    const QFont insightFont = tokens::system13Medium();
    const qreal headlineHeight = QFontMetricsF(headlineFont).height();
    const qreal insightLine = QFontMetricsF(insightFont).height() + 4;
    const qreal insightWidth = std::min<qreal>(rect.width(), 420);
    const QStringList insight =
        rvWrapped(rvText(config.insight), insightFont, insightWidth, 3).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const bool subline = !config.subline.empty();
    const qreal headlines = headlineHeight + (subline ? 4 + headlineHeight : 0);
    const qreal insightHeight = insight.isEmpty() ? 0 : static_cast<qreal>(insight.size()) * insightLine - 4;
    qreal y = rect.top() + (rect.height() - headlines - 10 - insightHeight) / 2;
    painter.save();
    painter.setOpacity(fades_.coach);
    const auto line = [&](const std::string& text) {
        rvDraw(painter, QRectF(rect.left(), y, rect.width(), headlineHeight), headlineFont, tokens::white92(),
               QFontMetricsF(headlineFont).elidedText(rvText(text), Qt::ElideRight, rect.width()));
        y += headlineHeight;
    };
    line(config.headline);
    if (subline) {
        y += 4;
        line(config.subline);
    }
    y += 10;
    painter.setOpacity(fades_.insight);
    for (const QString& text : insight) {
        rvDraw(painter, QRectF(rect.left(), y, insightWidth, insightLine - 4), insightFont, tokens::white45(), text);
        y += insightLine;
    }
    painter.restore();
}

void TrainingResultsView::paintGauntlet(QPainter& painter) {
    const auto config = displayConfig();
    // The hero row: clear time, a hairline, then the verdict copy; 210 high.
    const qreal clearLeft = 40;
    const qreal copyLeft = clearLeft + gauntletClearTimeWidth();
    if (reveal_.hero) {
        painter.save();
        painter.setOpacity(fades_.hero);
        paintGauntletClearTime(painter, clearLeft);
        painter.restore();
    }
    if (reveal_.delta) {
        painter.save();
        painter.setOpacity(fades_.delta);
        painter.fillRect(QRectF(copyLeft + 16, 24, 1, 210 - 48), tokens::white08());
        painter.restore();
    }
    if (reveal_.coach) paintGauntletCopy(painter, QRectF(copyLeft + 32, 0, width() - copyLeft - 32 - 40, 210), config);
}

void TrainingResultsView::paintAccuracyCard(QPainter& painter, const QRectF& rect, const ResultsDisplayConfig& config) {
    using TargetAccuracyMeasures::AccuracySection;
    rvGlass(painter, rect);
    const QRectF inner = rect.adjusted(14, 12, -14, -12);
    rvDraw(painter, QRectF(inner.left(), inner.top(), inner.width(), 14), rvSpaced(tokens::system10Semibold(), 1),
           tokens::white40(), rvText(TargetAccuracyMeasures::accuracyCardTitle(config.showKeyBreakdown)));
    const auto section =
        TargetAccuracyMeasures::accuracySection(inputs_.result, config.showKeyBreakdown, config.showPartialAccuracy);
    QRectF area(inner.left(), inner.top() + 14 + 8, inner.width(), inner.bottom() - inner.top() - 22);
    painter.save();
    painter.setClipRect(rect.adjusted(1, 1, -1, -1));
    switch (section) {
        case AccuracySection::notEnoughData:
            rvDraw(painter, QRectF(area.left(), area.top(), area.width(), 18), results_paint::systemFont(13, QFont::Medium),
                   tokens::white40(), QStringLiteral("Not enough data to measure."));
            painter.restore();
            return;
        case AccuracySection::partial:
            paintPartialAccuracy(painter, area);
            painter.restore();
            return;
        case AccuracySection::singleKey:
        case AccuracySection::keyList:
            area.setTop(area.top() + paintKeyBreakdown(painter, area, section));
            break;
        case AccuracySection::pairs:
            area.setTop(area.top() + paintPairBreakdown(painter, area));
            break;
        case AccuracySection::words:
            area.setTop(area.top() + paintWordBreakdown(painter, area));
            break;
        default:
            area.setTop(area.top() + paintSpeedSection(painter, area, section));
            break;
    }
    const QFont lineFont = results_paint::systemFont(10, QFont::Medium);
    if (const auto transfer = TargetAccuracyMeasures::transferLine(inputs_.result, inputs_.diagnosis)) {
        area.setTop(area.top() + 8 + 4);
        rvDraw(painter, QRectF(area.left(), area.top(), area.width(), 13), lineFont, tokens::white60(),
               QFontMetricsF(lineFont).elidedText(rvText(*transfer), Qt::ElideRight, area.width()));
        area.setTop(area.top() + 13);
    }
    if (const auto weekly = TargetAccuracyMeasures::weeklyDeltaLine(inputs_.diagnosis, weeklyDelta_)) {
        area.setTop(area.top() + 8);
        rvDraw(painter, QRectF(area.left(), area.top(), area.width(), 13), lineFont, tokens::white40(),
               QFontMetricsF(lineFont).elidedText(rvText(*weekly), Qt::ElideRight, area.width()));
    }
    painter.restore();
}

qreal TrainingResultsView::paintKeyBreakdown(QPainter& painter, const QRectF& area,
                                             TargetAccuracyMeasures::AccuracySection section) {
    if (section == TargetAccuracyMeasures::AccuracySection::singleKey) {
        const auto row = TargetAccuracyMeasures::singleKeyRow(inputs_.result);
        const QFont keyFont = results_paint::mono(16, QFont::Bold);
        const QString key = rvText(row.key);
        const qreal keyWidth = std::max<qreal>(20, rvWidth(keyFont, key));
        rvDraw(painter, QRectF(area.left(), area.top(), keyWidth, 20), keyFont, tokens::white90(), key);
        rvDraw(painter, QRectF(area.left() + keyWidth + 12, area.top(), area.width() - keyWidth - 12, 20),
               results_paint::mono(13, QFont::Normal), row.attempts >= 1 ? tokens::white80() : tokens::white40(),
               rvMeasured(row.accuracy, row.attempts));
        if (row.attempts >= 1) addHoverRow(painter, QRectF(area.left(), area.top(), area.width(), 20), row.key, row.accuracy, false);
        qreal y = area.top() + 20 + 8;
        const auto statLine = [&](const QString& label, const QString& value) {
            rvDraw(painter, QRectF(area.left(), y, area.width(), 13), results_paint::mono(10, QFont::Normal), tokens::white30(), label);
            rvDraw(painter, QRectF(area.left(), y, area.width(), 13), results_paint::mono(10, QFont::DemiBold), tokens::white55(),
                   value, Qt::AlignRight | Qt::AlignVCenter);
            y += 13 + 2;
        };
        if (row.slowestMs) statLine(QStringLiteral("hesitation"), QStringLiteral("%1ms").arg(*row.slowestMs));
        if (row.errors >= 1) statLine(QStringLiteral("errors"), QString::number(row.errors));
        if (row.attempts >= 1) statLine(QStringLiteral("attempts"), QString::number(row.attempts));
        return y - area.top() - 2;
    }
    qreal y = area.top();
    for (const auto& row : TargetAccuracyMeasures::multiKeyRows(inputs_.result)) {
        const QFont keyFont = results_paint::mono(14, QFont::Bold);
        const QString key = rvText(row.key);
        const qreal keyWidth = std::max<qreal>(16, rvWidth(keyFont, key));
        rvDraw(painter, QRectF(area.left(), y, keyWidth, 18), keyFont, tokens::white90(), key);
        rvDraw(painter, QRectF(area.left() + keyWidth + 8, y, 100, 18), results_paint::mono(12, QFont::Normal),
               row.attempts >= 1 ? results_paint::toneColor(TargetAccuracyMeasures::accuracyTone(row.accuracy))
                                 : tokens::white40(),
               rvMeasured(row.accuracy, row.attempts));
        if (row.attempts >= 1) addHoverRow(painter, QRectF(area.left(), y, area.width(), 18), row.key, row.accuracy, false);
        qreal right = area.right();
        const QFont small = results_paint::mono(10, QFont::Normal);
        if (row.errors >= 1) {
            const QString text = QStringLiteral("%1 err").arg(row.errors);
            rvDraw(painter, QRectF(right - rvWidth(small, text), y, rvWidth(small, text) + 1, 18), small, tokens::yellow(),
                   text);
            right -= rvWidth(small, text) + 8;
        }
        if (row.slowestMs) {
            const QString text = QStringLiteral("%1ms").arg(*row.slowestMs);
            rvDraw(painter, QRectF(right - rvWidth(small, text), y, rvWidth(small, text) + 1, 18), small,
                   tokens::white35(), text);
        }
        y += 18 + 4;
    }
    return std::max<qreal>(0, y - area.top() - 4);
}

qreal TrainingResultsView::paintPairBreakdown(QPainter& painter, const QRectF& area) {
    const auto rows = TargetAccuracyMeasures::pairRows(inputs_.result, inputs_.diagnosis);
    if (rows.empty()) {
        rvDraw(painter, QRectF(area.left(), area.top(), area.width(), 18), results_paint::systemFont(14, QFont::Medium), tokens::white40(),
               QStringLiteral("Not enough target data."));
        return 18;
    }
    qreal y = area.top();
    for (const auto& row : rows) {
        const QFont labelFont = results_paint::mono(14, QFont::Bold);
        const QString label = rvText(row.label);
        const qreal labelWidth = std::max<qreal>(54, rvWidth(labelFont, label));
        rvDraw(painter, QRectF(area.left(), y, labelWidth, 18), labelFont, tokens::white90(), label);
        rvDraw(painter, QRectF(area.left() + labelWidth + 8, y, 100, 18), results_paint::mono(12, QFont::Normal),
               row.attempts >= 1 ? results_paint::toneColor(TargetAccuracyMeasures::accuracyTone(row.accuracy))
                                 : tokens::white40(),
               rvMeasured(row.accuracy, row.attempts));
        rvDraw(painter, QRectF(area.left(), y, area.width(), 18), results_paint::mono(10, QFont::Normal), tokens::white35(),
               QStringLiteral("%1 attempts").arg(row.attempts), Qt::AlignRight | Qt::AlignVCenter);
        y += 18 + 4;
    }
    return y - area.top() - 4;
}

qreal TrainingResultsView::paintWordBreakdown(QPainter& painter, const QRectF& area) {
    qreal y = area.top();
    const QFont wordFont = results_paint::mono(13, QFont::Bold);
    const QFont valueFont = results_paint::mono(13, QFont::Normal);
    for (const auto& row : TargetAccuracyMeasures::wordRows(inputs_.result)) {
        const QString value = rvPercent(row.accuracy);
        const qreal valueWidth = rvWidth(valueFont, value) + 2;
        rvDraw(painter, QRectF(area.left(), y, area.width() - valueWidth - 8, 17), wordFont, tokens::white90(),
               QFontMetricsF(wordFont).elidedText(rvText(row.word), Qt::ElideRight, area.width() - valueWidth - 8));
        rvDraw(painter, QRectF(area.right() - valueWidth, y, valueWidth, 17), valueFont, results_paint::toneColor(TargetAccuracyMeasures::accuracyTone(row.accuracy)),
               value, Qt::AlignRight | Qt::AlignVCenter);
        addHoverRow(painter, QRectF(area.left(), y, area.width(), 17), row.word, row.accuracy, true);
        y += 17 + 6;
    }
    return std::max<qreal>(0, y - area.top() - 6);
}

qreal TrainingResultsView::paintSpeedSection(QPainter& painter, const QRectF& area,
                                             TargetAccuracyMeasures::AccuracySection section) {
    using TargetAccuracyMeasures::AccuracySection;
    const DrillResult& result = inputs_.result;
    const QString wpm = QString::number(static_cast<long long>(std::trunc(result.wpm)));
    switch (section) {
        case AccuracySection::speedCap: {
            const auto line = TargetAccuracyMeasures::speedCapLine(result.wpm);
            const QColor color = line.under ? tokens::teal() : tokens::yellow();
            const QFont font = results_paint::systemFont(14, QFont::Medium);
            const qreal side = symbolSide(font);
            paintSymbol(painter, QRectF(area.left(), area.top() + (18 - side) / 2, side, side),
                        line.under ? "checkmark.circle.fill" : "exclamationmark.triangle.fill", color);
            rvDraw(painter, QRectF(area.left() + side + 6, area.top(), area.width() - side - 6, 18), font, color,
                   QFontMetricsF(font).elidedText(rvText(line.text), Qt::ElideRight, area.width() - side - 6));
            return 18;
        }
        case AccuracySection::speedLadder: {
            rvDraw(painter, QRectF(area.left(), area.top(), area.width(), 18), results_paint::systemFont(14, QFont::Medium),
                   tokens::white60(), rvText(TargetAccuracyMeasures::speedLadderWordsText(result)));
            if (!speedGauge_) {
                speedGauge_ = new SpeedGaugeView(this);
                speedGauge_->setCompact(true);
                speedGauge_->hide();
            }
            const auto range = TargetAccuracyMeasures::speedLadderGaugeRange(result.wpm);
            speedGauge_->setValues(result.wpm, range.minWpm, range.maxWpm);
            const QSize size(static_cast<int>(area.width()), speedGauge_->sizeHint().height());
            speedGauge_->resize(size);
            const QPointF at(area.left(), area.top() + 18 + 6);
            painter.save();
            painter.translate(at);
            speedGauge_->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
            painter.restore();
            return 18 + 6 + size.height();
        }
        case AccuracySection::rhythmAverage: {
            rvGradientText(painter, area.topLeft(), 26, results_paint::mono(20, QFont::Bold), wpm + QStringLiteral(" WPM avg"));
            if (perWordWPMs_.size() < 3) return 26;
            paintSparkline(painter, QRectF(area.left(), area.top() + 26 + 4, area.width(), 24), perWordWPMs_);
            return 26 + 4 + 24;
        }
        case AccuracySection::startingSpeed:
            rvGradientText(painter, area.topLeft(), 26, results_paint::mono(20, QFont::Bold), wpm + QStringLiteral(" WPM"));
            rvDraw(painter, QRectF(area.left(), area.top() + 26 + 4, area.width(), 13), results_paint::systemFont(10, QFont::Medium),
                   tokens::white40(), QStringLiteral("Your starting speed"));
            return 26 + 4 + 13;
        default:
            return 0;
    }
}

qreal TrainingResultsView::paintPartialAccuracy(QPainter& painter, const QRectF& area) {
    rvDraw(painter, QRectF(area.left(), area.top(), area.width(), 12), rvSpaced(results_paint::systemFont(9, QFont::Medium), 0.72),
           tokens::white35(), QStringLiteral("PARTIAL"));
    const qreal top = area.top() + 12 + 2;
    const QFont numberFont = results_paint::mono(20, QFont::Bold);
    const QFont percentFont = results_paint::mono(16, QFont::DemiBold);
    const QString number = QStringLiteral("~%1").arg(static_cast<long long>(std::trunc(inputs_.result.accuracy)));
    // Both sit on the first text baseline: bottom-aligned boxes of their own ascent plus the larger descent.
    const qreal descent = std::max(QFontMetricsF(numberFont).descent(), QFontMetricsF(percentFont).descent());
    const qreal baseline = top + QFontMetricsF(numberFont).ascent();
    const qreal right = rvGradientText(painter, QPointF(area.left(), top), baseline + descent - top, numberFont, number);
    const qreal percentTop = baseline - QFontMetricsF(percentFont).ascent();
    rvGradientText(painter, QPointF(right + 2, percentTop), baseline + descent - percentTop, percentFont,
                   QStringLiteral("%"), 0.5);
    return baseline + descent - area.top();
}

}  // namespace tarnwick
