#include "ui/onboarding/OnboardingPersonalWelcomeScreen.hpp"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <array>
#include <cmath>

#include "shared/Formatters.hpp"
#include "ui/onboarding/OnboardingButton.hpp"
#include "ui/onboarding/OnboardingModel.hpp"
#include "ui/shared/AnimatedKeycap.hpp"
#include "ui/shared/CountUpNumber.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/FadeSlideIn.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/PaintedPiece.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick {

namespace {

constexpr int kFirstStrikeMs = 600;
constexpr int kStrikeMs = 120;
constexpr int kStrikeGapMs = 280;
constexpr int kCardsAfterMs = 500;
constexpr int kRevealEndMs = 1200;  // the last element's delay and duration
constexpr double kCardsRowHeight = 130;
constexpr double kInsightHeight = 92;


MotionTiming pressTiming(int ms) { return {QEasingCurve(QEasingCurve::InQuad), motionDuration(ms)}; }
MotionTiming springTiming(double response) {
    return {springEasing(response, 0.7), motionDuration(springDurationMs(response, 0.7))};
}

void paintGlassCard(QPainter& painter, const QRectF& rect, std::optional<QColor> tint) {
    QPainterPath shape;
    shape.addRoundedRect(rect, 12, 12);
    if (tint) painter.fillPath(shape, *tint);
    QColor fill = tokens::glassFill();
    if (tint) fill.setAlphaF(fill.alphaF() * 0.8);
    painter.fillPath(shape, fill);
    QColor border = tint ? *tint : onboarding::whiteAt(0.08);
    if (tint) border.setAlphaF(0.15);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
}

void paintCardHeader(QPainter& painter, const QPointF& at, const QString& title) {
    QFont font = tokens::system11Medium();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.66);
    painter.setFont(font);
    painter.setPen(onboarding::whiteAt(0.60));
    painter.drawText(QRectF(at.x(), at.y(), 300, 16), Qt::AlignLeft | Qt::AlignVCenter, title.toUpper());
}

// Room for a card's outline around what a piece paints.
constexpr int kPieceMargin = 1;

QFont cardFigureFont() {
    QFont big = tokens::system28Bold();
    big.setLetterSpacing(QFont::AbsoluteSpacing, -0.84);
    return big;
}

}  // namespace

OnboardingPersonalWelcomeScreen::OnboardingPersonalWelcomeScreen(std::optional<DrillResult> result,
                                                                 std::string fullName, PlayKeyDown playKeyDown,
                                                                 std::function<void()> onFinish, QWidget* parent)
    : QWidget(parent),
      result_(std::move(result)),
      fullName_(std::move(fullName)),
      playKeyDown_(std::move(playKeyDown)),
      onFinish_(std::move(onFinish)),
      keys_({[this](const OnboardingKeyMonitor::KeyDown& key) { handleKeyDown(key); },
             [this](const QString& text) { handleKeyUp(text); }},
            this) {
    enableAccessibleElements();
    const QString word = onboarding::keycapWord(fullName_);
    for (const char32_t letter : word.toUcs4()) letters_.push_back(QString::fromUcs4(&letter, 1));
    for (int i = 0; i < letters_.size(); ++i) {
        auto* cap = new AnimatedKeycap(letters_[i], letters_.size() < 9 ? 46 : 38, KeycapState::hidden, 0, this);
        cap->setOnTap([this, i] { tapKeycap(i); });
        keycaps_.push_back(cap);
        keyStates_.push_back(KeycapState::hidden);
    }
    tagline_ = addPiece(10, &OnboardingPersonalWelcomeScreen::paintTagline);
    if (result_) {
        speedCard_ = addPiece(20, &OnboardingPersonalWelcomeScreen::paintSpeedCard);
        accuracyCard_ = addPiece(20, &OnboardingPersonalWelcomeScreen::paintAccuracyCard);
        insightCard_ = addPiece(20, &OnboardingPersonalWelcomeScreen::paintInsightCard);
        speedNumber_ = addCardNumber(speedCard_);
        speedNumber_->setGradient(onboarding::whiteAt(1), onboarding::whiteAt(0.7));
        accuracyNumber_ = addCardNumber(accuracyCard_);
        accuracyNumber_->setColor(onboarding::accuracyColor(result_->accuracy));
    }
    button_ = new OnboardingButton(QStringLiteral("Show me more"), {}, {0.20, 0.05, 0.60, false});
    button_->setOnClick([this] { finish(); });
    buttonHolder_ = new FadeSlideIn(button_, 10, false, this);
    // Frames for the numbers counting up and the detail rows fading in the cards.
    frames_.setInterval(16);
    connect(&frames_, &QTimer::timeout, this, [this] {
        if (cardsShownAt_.isValid() && cardsShownAt_.elapsed() >= kRevealEndMs) {
            revealFinished_ = true;
            frames_.stop();
        }
        update();
    });
    setAccessibleName(QStringLiteral("Personal welcome"));
}

std::vector<AccessibleElementSource::Element> OnboardingPersonalWelcomeScreen::accessibleElements() const {
    if (!result_ || !cachedObservation_ || !cardsVisible_) return {};
    // Where the cards stand once in, as painted.
    const double top = headerTop();
    const double rowHeight = letters_.size() < 9 ? 76 : 68;
    const double cardsTop = top + 20 + 8 + rowHeight + 4 + 18 + top;
    const double left = 16, right = width() - 16;
    const double cardWidth = (right - left - 10) / 2;
    const QRectF insight(left, cardsTop + kCardsRowHeight + 10, right - left, kInsightHeight);
    const DrillResult& result = *result_;
    std::vector<Element> elements{
        {QStringLiteral("%1 WPM").arg(static_cast<long long>(std::trunc(result.wpm))),
         QRectF(left, cardsTop, cardWidth, kCardsRowHeight)},
        {QStringLiteral("%1% accuracy").arg(static_cast<long long>(std::trunc(result.accuracy))),
         QRectF(left + cardWidth + 10, cardsTop, cardWidth, kCardsRowHeight)},
        {QStringLiteral("Errors %1").arg(result.errors), QRectF(left + cardWidth + 24, cardsTop + 90, cardWidth - 28, 16)},
        {insightLine().value_or(QString()), QRectF(insight.left() + 14, insight.top() + 38, insight.width() - 28, 16)},
    };
    if (const auto hint = hintLine()) {
        elements.emplace_back(*hint, QRectF(insight.left() + 14, insight.top() + 62, insight.width() - 28, 16));
    }
    return elements;
}

OnboardingPersonalWelcomeScreen::~OnboardingPersonalWelcomeScreen() { stopOnDisappear(); }

// A card's figure, 14 points in and 38 down, 36 high.
CountUpNumber* OnboardingPersonalWelcomeScreen::addCardNumber(FadeSlideIn* card) {
    auto* number = new CountUpNumber(0, 0, card->content());
    number->setFont(cardFigureFont());
    number->move(kPieceMargin + 14, kPieceMargin + 38);
    return number;
}

void OnboardingPersonalWelcomeScreen::countUpNumbers(bool animated) {
    if (!speedNumber_) return;
    if (animated) {
        speedNumber_->setValue(result_->wpm, Motion::countUp());
        accuracyNumber_->setValue(result_->accuracy, Motion::countUp(), 200);
    } else {
        speedNumber_->setValue(result_->wpm);
        accuracyNumber_->setValue(result_->accuracy);
    }
}

FadeSlideIn* OnboardingPersonalWelcomeScreen::addPiece(
    qreal offset, void (OnboardingPersonalWelcomeScreen::*paint)(QPainter&, const QRectF&) const) {
    auto* piece = new PaintedPiece(
        [this, paint](QPainter& painter, const QRectF& rect) { (this->*paint)(painter, rect); }, kPieceMargin);
    return new FadeSlideIn(piece, offset, false, this);
}

QString OnboardingPersonalWelcomeScreen::greetingText() const { return onboarding::greeting(result_); }

std::optional<QString> OnboardingPersonalWelcomeScreen::insightLine() const {
    if (cachedWeakKeysSummary_) return *cachedWeakKeysSummary_ + QStringLiteral(" We have drills for that.");
    return cachedObservation_;
}

std::optional<QString> OnboardingPersonalWelcomeScreen::hintLine() const {
    if (!cachedHint_ || cachedHint_->isEmpty()) return std::nullopt;
    return cachedHint_;
}

qreal OnboardingPersonalWelcomeScreen::keySize() const { return letters_.size() < 9 ? 46 : 38; }
qreal OnboardingPersonalWelcomeScreen::keySpacing() const { return letters_.size() < 9 ? 8 : 6; }

double OnboardingPersonalWelcomeScreen::headerTop() const {
    const double row = letters_.size() < 9 ? 76 : 68;
    const double header = 20 + 8 + row + 4 + 18;
    const bool cards = result_ && cachedObservation_;
    const double fixed = header + (cards ? kCardsRowHeight + 10 + kInsightHeight : 0) + 16 + 32 + 40;
    return std::max(0.0, (height() - fixed) / 2);
}

namespace {

void placePiece(FadeSlideIn* holder, const QRectF& painted) {
    holder->setGeometry(static_cast<PaintedPiece*>(holder->content())->geometryFor(painted));
}

}  // namespace

void OnboardingPersonalWelcomeScreen::layoutChildren() {
    const double rowTop = headerTop() + 28;
    const double rowHeight = letters_.size() < 9 ? 76 : 68;
    const double total = letters_.size() * keySize() + std::max<qsizetype>(0, letters_.size() - 1) * keySpacing();
    for (int i = 0; i < int(keycaps_.size()); ++i) {
        const QSize size = keycaps_[i]->sizeHint();
        keycaps_[i]->resize(size);
        const double cx = width() / 2.0 - total / 2 + keySize() / 2 + i * (keySize() + keySpacing());
        keycaps_[i]->move(qRound(cx - size.width() / 2.0), qRound(rowTop + rowHeight / 2 - size.height() / 2.0));
    }
    const double top = headerTop();
    placePiece(tagline_, QRectF(0, rowTop + rowHeight + 4, width(), 18));
    if (speedCard_) {
        const double cardsTop = top + 20 + 8 + rowHeight + 4 + 18 + top;  // the two flexible spaces are equal
        const double left = 16, right = width() - 16;
        const double cardWidth = (right - left - 10) / 2;
        placePiece(speedCard_, QRectF(left, cardsTop, cardWidth, kCardsRowHeight));
        placePiece(accuracyCard_, QRectF(left + cardWidth + 10, cardsTop, cardWidth, kCardsRowHeight));
        placePiece(insightCard_, QRectF(left, cardsTop + kCardsRowHeight + 10, right - left, kInsightHeight));
        speedNumber_->resize(std::max(0, qRound(cardWidth) - 28), 36);
        accuracyNumber_->resize(std::max(0, qRound(cardWidth) - 28), 36);
    }
    const QSize button = button_->sizeHint();
    buttonHolder_->setGeometry(qRound(width() / 2.0 - button.width() / 2.0),
                               qRound(height() - 40 - 16 - button.height() / 2.0), button.width(), button.height());
}

void OnboardingPersonalWelcomeScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void OnboardingPersonalWelcomeScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    prepareOnAppear();
}

void OnboardingPersonalWelcomeScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    stopOnDisappear();
}

void OnboardingPersonalWelcomeScreen::prepareOnAppear() {
    for (int i = 0; i < int(keyStates_.size()); ++i) setKeyState(KeycapState::hidden, i, false);
    if (result_) {
        const auto texts = onboarding::accuracyTexts(result_->accuracy);
        cachedObservation_ = texts.observation;
        cachedHint_ = texts.hint;
        cachedWeakKeysSummary_ = onboarding::weakKeysSummary(result_->keyErrors);
    }
    layoutChildren();
    setAccessibleName(greetingText() + QLatin1Char(' ') + letters_.join(QString()));
    startEntranceSequence();
    keys_.install();
}

void OnboardingPersonalWelcomeScreen::stopOnDisappear() {
    ++entranceGeneration_;
    keys_.remove();
}

void OnboardingPersonalWelcomeScreen::startEntranceSequence() {
    if (motionReduced()) {
        for (int i = 0; i < int(keyStates_.size()); ++i) setKeyState(KeycapState::held, i, false);
        ambientGlowOpacity_ = 1;
        cardsVisible_ = true;
        revealFinished_ = true;
        for (FadeSlideIn* piece : {tagline_, speedCard_, accuracyCard_, insightCard_, buttonHolder_}) {
            if (piece) piece->setShown(true);
        }
        countUpNumbers(false);
        update();
        return;
    }
    const std::uint64_t generation = ++entranceGeneration_;
    const int count = int(letters_.size());
    for (int i = 0; i < count; ++i) {
        const int down = kFirstStrikeMs + i * (kStrikeMs + kStrikeGapMs);
        QTimer::singleShot(down, this, [this, i, count, generation] {
            if (generation != entranceGeneration_) return;
            setKeyState(KeycapState::pressing, i, false);
            ambientGlowOpacity_ = double(i + 1) / count;
            update();
            if (playKeyDown_) playKeyDown_(letters_[i].toStdString());
        });
        QTimer::singleShot(down + kStrikeMs, this, [this, i, generation] {
            if (generation == entranceGeneration_) setKeyState(KeycapState::held, i, true);
        });
    }
    const int end = count == 0 ? kFirstStrikeMs + kCardsAfterMs
                               : kFirstStrikeMs + (count - 1) * (kStrikeMs + kStrikeGapMs) + kStrikeMs + kCardsAfterMs;
    QTimer::singleShot(end, this, [this, generation] { showCards(generation); });
}

void OnboardingPersonalWelcomeScreen::showCards(std::uint64_t generation) {
    if (generation != entranceGeneration_ || cardsVisible_) return;
    cardsVisible_ = true;
    cardsShownAt_.start();
    frames_.start();
    const auto reveal = [](FadeSlideIn* piece, int delayMs) {
        if (piece) piece->setShown(true, Motion::reveal(), delayMs);
    };
    reveal(tagline_, 0);
    reveal(speedCard_, 0);
    reveal(accuracyCard_, 200);
    reveal(insightCard_, 400);
    reveal(buttonHolder_, 400);
    countUpNumbers(true);
}

void OnboardingPersonalWelcomeScreen::finishRevealForTesting() {
    cardsVisible_ = true;
    revealFinished_ = true;
    frames_.stop();
    for (FadeSlideIn* piece : {tagline_, speedCard_, accuracyCard_, insightCard_, buttonHolder_}) {
        if (piece) piece->setShown(true);
    }
    countUpNumbers(false);
    update();
}

double OnboardingPersonalWelcomeScreen::reveal(double delaySeconds, int durationMs) const {
    if (!cardsVisible_) return 0;
    if (revealFinished_ || motionReduced() || !cardsShownAt_.isValid()) return 1;
    const double t = std::clamp((cardsShownAt_.elapsed() - delaySeconds * 1000) / durationMs, 0.0, 1.0);
    return 1 - (1 - t) * (1 - t);
}

void OnboardingPersonalWelcomeScreen::setKeyState(KeycapState state, int index, bool spring) {
    if (index < 0 || index >= int(keyStates_.size())) return;
    keyStates_[index] = state;
    if (spring) {
        keycaps_[index]->setState(state, springTiming(0.15));
    } else if (state == KeycapState::pressing) {
        keycaps_[index]->setState(state, pressTiming(kStrikeMs));
    } else {
        keycaps_[index]->setState(state);
    }
}

void OnboardingPersonalWelcomeScreen::tapKeycap(int index) {
    if (index >= 0 && index < int(keyStates_.size()) && keyStates_[index] == KeycapState::held) {
        if (playKeyDown_) playKeyDown_(letters_[index].toStdString());
        keyStates_[index] = KeycapState::pressing;
        keycaps_[index]->setState(KeycapState::pressing, pressTiming(80));
    }
    QTimer::singleShot(120, this, [this, index] {
        if (index < int(keyStates_.size()) && keyStates_[index] == KeycapState::pressing) {
            keyStates_[index] = KeycapState::held;
            keycaps_[index]->setState(KeycapState::held, springTiming(0.12));
        }
    });
}

void OnboardingPersonalWelcomeScreen::pressKeycaps(const QString& letter) {
    for (int i = 0; i < int(letters_.size()); ++i) {
        if (letters_[i] != letter || keyStates_[i] != KeycapState::held) continue;
        if (playKeyDown_) playKeyDown_(letters_[i].toStdString());
        keyStates_[i] = KeycapState::pressing;
        keycaps_[i]->setState(KeycapState::pressing, pressTiming(80));
    }
}

void OnboardingPersonalWelcomeScreen::releaseKeycaps(const QString& letter) {
    for (int i = 0; i < int(letters_.size()); ++i) {
        if (letters_[i] != letter || keyStates_[i] != KeycapState::pressing) continue;
        keyStates_[i] = KeycapState::held;
        keycaps_[i]->setState(KeycapState::held, springTiming(0.12));
    }
}

void OnboardingPersonalWelcomeScreen::handleKeyDown(const OnboardingKeyMonitor::KeyDown& key) {
    if (key.isAutoRepeat) return;
    if (key.isReturn) {
        if (cardsVisible_) finish();
        return;
    }
    if (key.text.isEmpty()) return;
    const auto first = key.text.toUcs4();
    if (first.isEmpty()) return;
    pressKeycaps(QString::fromUcs4(reinterpret_cast<const char32_t*>(&first.front()), 1).toUpper());
}

void OnboardingPersonalWelcomeScreen::handleKeyUp(const QString& text) {
    const auto first = text.toUcs4();
    if (!first.isEmpty()) releaseKeycaps(QString::fromUcs4(reinterpret_cast<const char32_t*>(&first.front()), 1).toUpper());
}

void OnboardingPersonalWelcomeScreen::finish() {
    if (playKeyDown_) playKeyDown_("\r");
    if (onFinish_) onFinish_();
}

void OnboardingPersonalWelcomeScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double top = headerTop();
    const double cx = width() / 2.0;
    const double rowHeight = letters_.size() < 9 ? 76 : 68;

    painter.setFont(tokens::system16Medium());
    painter.setPen(onboarding::whiteAt(0.95));
    painter.drawText(QRectF(0, top, width(), 20), Qt::AlignCenter, greetingText());

    // The glow behind the key caps.
    const double rowTop = top + 28;
    const double glowWidth = (keySize() + keySpacing()) * letters_.size() + 60;
    painter.setOpacity(ambientGlowOpacity_);
    QRadialGradient glow(QPointF(cx, rowTop + rowHeight / 2), glowWidth / 2);
    glow.setColorAt(0, onboarding::accentAt(0.08));
    glow.setColorAt(0.6, onboarding::accentAt(0.04));
    glow.setColorAt(1, onboarding::accentAt(0));
    painter.save();
    painter.translate(cx, rowTop + rowHeight / 2);
    painter.scale(1.0, 100.0 / glowWidth * 1.6);
    painter.translate(-cx, -(rowTop + rowHeight / 2));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(QPointF(cx, rowTop + rowHeight / 2), glowWidth / 2, glowWidth / 2);
    painter.restore();
}

void OnboardingPersonalWelcomeScreen::paintTagline(QPainter& painter, const QRectF& rect) const {
    painter.setFont(tokens::system13Regular());
    painter.setPen(onboarding::whiteAt(0.40));
    painter.drawText(rect, Qt::AlignCenter, QStringLiteral("Your typing tells a story."));
}

namespace {

// Both cards' detail rows read alike: label, figure, a divider, label, figure,
// from the card's leading edge.
void paintDetailRow(QPainter& painter, const QRectF& card, const std::array<std::pair<QString, QColor>, 4>& items) {
    const double detailY = card.top() + 90;
    painter.setFont(tokens::system10Medium());
    const QFontMetricsF metrics(painter.font());
    double x = card.left() + 14;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i == 2) {
            painter.fillRect(QRectF(x, detailY, 1, 16), onboarding::whiteAt(0.08));
            x += 7;
        }
        const double w = metrics.horizontalAdvance(items[i].first);
        painter.setPen(items[i].second);
        drawElidedText(painter, QRectF(x, detailY, std::max(0.0, std::min(w + 2, card.right() - 14 - x)), 16),
                       Qt::AlignLeft | Qt::AlignVCenter, items[i].first);
        x += w + 6;
    }
}

}  // namespace

void OnboardingPersonalWelcomeScreen::paintSpeedCard(QPainter& painter, const QRectF& speed) const {
    if (!result_ || !cachedObservation_) return;
    const DrillResult& result = *result_;
    paintGlassCard(painter, speed, std::nullopt);
    paintCardHeader(painter, speed.topLeft() + QPointF(14, 14), QStringLiteral("WPM"));
    painter.save();
    painter.setOpacity(painter.opacity() * reveal(0.1, 300));
    paintDetailRow(painter, speed,
                   {{{QStringLiteral("Time"), onboarding::whiteAt(0.40)},
                     {QString::fromStdString(formatCompactDuration(result.timeSeconds)), onboarding::whiteAt(0.60)},
                     {QStringLiteral("Words"), onboarding::whiteAt(0.40)},
                     {QString::number(onboarding::wordCount(result)), onboarding::kAccent}}});
    painter.restore();
}

void OnboardingPersonalWelcomeScreen::paintAccuracyCard(QPainter& painter, const QRectF& accuracy) const {
    if (!result_ || !cachedObservation_) return;
    const DrillResult& result = *result_;
    paintGlassCard(painter, accuracy, std::nullopt);
    paintCardHeader(painter, accuracy.topLeft() + QPointF(14, 14), QStringLiteral("ACCURACY"));
    const QColor accuracyColor = onboarding::accuracyColor(result.accuracy);
    // The "%" after the figure's final width, where the count ends.
    const double numberWidth = QFontMetricsF(cardFigureFont()).horizontalAdvance(accuracyNumber_->finalText());
    painter.setFont(tokens::system14Medium());
    QColor percent = accuracyColor;
    percent.setAlphaF(0.7);
    painter.setPen(percent);
    painter.drawText(QRectF(accuracy.left() + 16 + numberWidth, accuracy.top() + 44, 20, 30),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("%"));
    painter.save();
    painter.setOpacity(painter.opacity() * reveal(0.3, 300));
    paintDetailRow(painter, accuracy,
                   {{{QStringLiteral("Errors"), onboarding::whiteAt(0.40)},
                     {QString::number(result.errors), onboarding::errorColor(result.errors)},
                     {QStringLiteral("Keys"), onboarding::whiteAt(0.40)},
                     {QString::number(result.keystrokeLog.size()), onboarding::whiteAt(0.60)}}});
    painter.restore();
}

void OnboardingPersonalWelcomeScreen::paintInsightCard(QPainter& painter, const QRectF& insight) const {
    if (!result_ || !cachedObservation_) return;
    paintGlassCard(painter, insight, onboarding::accentAt(0.15));
    paintSymbol(painter, QRectF(insight.left() + 14, insight.top() + 16, 11, 11), "sparkles", onboarding::kAccent);
    paintCardHeader(painter, insight.topLeft() + QPointF(31, 14), QStringLiteral("INSIGHT"));
    painter.setFont(tokens::system12Regular());
    painter.setPen(cachedWeakKeysSummary_ ? onboarding::whiteAt(0.95) : onboarding::whiteAt(0.60));
    painter.drawText(QRectF(insight.left() + 14, insight.top() + 38, insight.width() - 28, 16),
                     Qt::AlignLeft | Qt::AlignVCenter, insightLine().value_or(QString()));
    if (const auto hint = hintLine()) {
        painter.setPen(onboarding::whiteAt(0.40));
        painter.drawText(QRectF(insight.left() + 14, insight.top() + 62, insight.width() - 28, 16),
                         Qt::AlignLeft | Qt::AlignVCenter, *hint);
    }
}

}  // namespace tarnwick
