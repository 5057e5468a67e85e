#include "ui/drill/SpeedLadderDrillView.hpp"

#include <QPainter>
#include <QPointer>
#include <QRadialGradient>
#include <QTimer>
#include <cmath>

#include "app/DrillScreenChoice.hpp"
#include "language/WordList.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/UnicodeText.hpp"
#include "ui/drill/ClassicTypingSurface.hpp"
#include "ui/drill/DrillScreenChrome.hpp"
#include "ui/drill/TrainingCaretLayer.hpp"
#include "ui/shared/AppToastHost.hpp"
#include "ui/shared/Backgrounds.hpp"
#include "ui/shared/Buttons.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/SpeedGaugeView.hpp"

namespace tarnwick {

namespace {

constexpr int kLadderFramePeriodMs = 16;
constexpr int kLadderSidePadding = 32;
constexpr int kLadderTopPadding = 24;
constexpr int kLadderHeaderHeight = 28;
constexpr int kLadderBottomPadding = 24;
constexpr int kLadderReadoutSpacing = 10;
constexpr qreal kLadderDotSize = 8;
constexpr qreal kLadderDotSpacing = 2;
constexpr int kLadderDotCount = 5;

const QFont& ladderGlyphFont() {
    static const QFont font = drillGlyphFont(SpeedLadderLane::kGlyphPixelSize, QFont::Medium);
    return font;
}

}  // namespace

// --- the lane

SpeedLadderLane::SpeedLadderLane(QWidget* parent) : QWidget(parent) {
    installDrillSurfaceAccessibility();
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void SpeedLadderLane::setState(SpeedLadderLaneState state) {
    state_ = std::move(state);
    QString name;
    for (const auto& word : state_.words) {
        if (word.isCurrent) name = QString::fromStdString(word.word);
    }
    if (name != accessibleName()) setAccessibleName(name);
    update();
}

QColor SpeedLadderLane::glyphColor(const VisibleWord& word, std::optional<CharState> slotState, bool caretHere) {
    if (word.isCompleted) return tokens::withOpacity(tokens::mint(), 0.3);
    if (!word.isCurrent) return tokens::white18();
    if (slotState == CharState::error) return tokens::salmon();
    if (slotState == CharState::correct) return tokens::mint();
    if (slotState == CharState::pending && caretHere) return tokens::white();
    return tokens::white35();
}

QRectF SpeedLadderLane::caretRect(const QRectF& glyph, TrainingCursorStyle style) {
    if (style == TrainingCursorStyle::underline) {
        return QRectF(glyph.left(), glyph.bottom() - 2 + 4, glyph.width(), 2);
    }
    // Centred on the glyph's bottom, then moved 14 left and 2 up: at the glyph's left edge.
    return QRectF(glyph.center().x() - 1 - 14, glyph.bottom() - 42 - 2, 2, 42);
}

qreal SpeedLadderLane::rowCentreX(const VisibleWord& word, int characters) {
    const double n = characters;
    return word.xPosition + (SpeedLadderEngine::kCharWidthPx * n + 2 * n + SpeedLadderEngine::kWordGapPx) / 2;
}

const QPixmap& SpeedLadderLane::glyphImage(const std::string& character, const QColor& colour, const QSizeF& cell,
                                           qreal ratio) {
    // Glyphs this large are outlines to the raster engine; a frame draws each from an image instead.
    if (glyphRatio_ != ratio) {
        glyphs_.clear();
        glyphRatio_ = ratio;
    }
    auto& image = glyphs_[{character, colour.rgba()}];
    if (image.isNull()) {
        image = QPixmap((cell * ratio).toSize());
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter glyphPainter(&image);
        glyphPainter.setRenderHint(QPainter::Antialiasing);
        glyphPainter.setFont(ladderGlyphFont());
        glyphPainter.setPen(colour);
        glyphPainter.drawText(QRectF(QPointF(0, 0), cell), Qt::AlignCenter, QString::fromStdString(character));
    }
    return image;
}

void SpeedLadderLane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect());
    const qreal w = width();
    const qreal h = height();

    // The glow is the same every frame: drawn once per size and pixel ratio.
    const qreal ratio = painter.device()->devicePixelRatioF();
    if (glow_.isNull() || glow_.deviceIndependentSize() != QSizeF(size()) || glow_.devicePixelRatio() != ratio) {
        glow_ = QPixmap(size() * ratio);
        glow_.setDevicePixelRatio(ratio);
        glow_.fill(Qt::transparent);
        QPainter glowPainter(&glow_);
        glowPainter.setRenderHint(QPainter::Antialiasing);
        const QPointF glowCentre(w / 2, h / 2 - 20);
        QRadialGradient glow(glowCentre, 180);
        glow.setColorAt(0, tokens::withOpacity(tokens::tealLight(), 0.07));
        glow.setColorAt(1, Qt::transparent);
        glowPainter.setPen(Qt::NoPen);
        glowPainter.setBrush(glow);
        glowPainter.drawEllipse(glowCentre, 250, 125);
    }
    painter.drawPixmap(0, 0, glow_);

    const QFontMetricsF metrics(ladderGlyphFont());
    const qreal cell = metrics.horizontalAdvance(QLatin1Char('M'));
    const qreal glyphHeight = metrics.height();
    const qreal top = std::round(h / 2 - glyphHeight / 2);
    for (const auto& word : state_.words) {
        auto characters = text::characters(word.word);
        const int n = static_cast<int>(characters.size());
        characters.emplace_back(" ");
        const qreal rowWidth = (n + 1) * cell + n * kGlyphSpacing;
        const qreal left = rowCentreX(word, n) - rowWidth / 2;
        if (left > w || left + rowWidth < 0) continue;
        for (int i = 0; i <= n; ++i) {
            std::optional<CharState> slotState;
            if (word.isCurrent && i < static_cast<int>(state_.charStates.size())) {
                slotState = state_.charStates[static_cast<std::size_t>(i)];
            }
            const bool caretHere = word.isCurrent && state_.currentCharIndex == i;
            const QRectF glyph(left + i * (cell + kGlyphSpacing), top, cell, glyphHeight);
            if (i < n) {
                painter.drawPixmap(glyph.topLeft(),
                                   glyphImage(characters[static_cast<std::size_t>(i)], glyphColor(word, slotState, caretHere),
                                              glyph.size(), ratio));
            }
            if (caretHere && slotState == CharState::pending && !state_.isComplete) {
                const QRectF caret = caretRect(glyph, state_.cursorStyle);
                painter.setPen(Qt::NoPen);
                painter.setBrush(tokens::mint());
                painter.drawRoundedRect(caret, 1, 1);
            }
        }
    }
}

// --- the screen

SpeedLadderDrillView::SpeedLadderDrillView(DrillDiagnosis diagnosis, std::vector<std::string> words, QWidget* parent,
                                           std::function<double()> now)
    : QWidget(parent),
      diagnosis_(std::move(diagnosis)),
      now_(now ? std::move(now) : std::function<double()>(&MonotonicClock::nowSeconds)),
      engine_(speedLadderTargetKey(diagnosis_), words, kStartingWpm, now_, &WordList::shared()),
      keys_([this](const DrillKeyEvent& event) { engine_.handleKey(event); }) {
    setFixedSize(kDrillScreenWidth, kDrillScreenHeight);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    setAccessibleName(QStringLiteral("Drill"));

    const int headerRight = kDrillScreenWidth - 16 - EscKeyLabel::keycapSize().width() - 12;
    mute_ = new DrillMuteButton(this);
    mute_->setGeometry(headerRight - 20, kLadderTopPadding + (kLadderHeaderHeight - 20) / 2, 20, 20);
    header_ = new DrillReasoningHeader(diagnosis_, this);
    header_->placeIn(
        QRectF(kLadderSidePadding, kLadderTopPadding, kDrillScreenWidth / 2.0 - kLadderSidePadding, kLadderHeaderHeight));
    exit_ = new EscKeyButton([this] { exitDrill(); }, this);
    const QSize size = exit_->sizeHint();
    exit_->setGeometry(kDrillScreenWidth - 16 - size.width(), 16, size.width(), size.height());

    // The gauge and the dots (painted by the screen, under the transparent block) form the readout block.
    readout_ = new QWidget(this);
    readout_->setAttribute(Qt::WA_TransparentForMouseEvents);
    gauge_ = new SpeedGaugeView(readout_);
    gauge_->setCompact(false);
    const int gaugeHeight = gauge_->sizeHint().height();
    const int dotsTop = kDrillScreenHeight - kLadderBottomPadding - static_cast<int>(kLadderDotSize);
    const int gaugeTop = dotsTop - kLadderReadoutSpacing - gaugeHeight;
    readout_->setGeometry(0, gaugeTop, kDrillScreenWidth, dotsTop + static_cast<int>(kLadderDotSize) - gaugeTop);
    gauge_->setGeometry(0, 0, kDrillScreenWidth, gaugeHeight);
    const int dotsWidth = static_cast<int>(kLadderDotCount * kLadderDotSize + (kLadderDotCount - 1) * kLadderDotSpacing);
    dotsRect_ = QRect((kDrillScreenWidth - dotsWidth) / 2, dotsTop, dotsWidth, static_cast<int>(kLadderDotSize));

    const int laneTop = kLadderTopPadding + kLadderHeaderHeight;
    lane_ = new SpeedLadderLane(this);
    lane_->setGeometry(0, laneTop, kDrillScreenWidth, gaugeTop - laneTop);

    frames_ = new QTimer(this);
    frames_->setTimerType(Qt::PreciseTimer);
    frames_->setInterval(kLadderFramePeriodMs);
    connect(frames_, &QTimer::timeout, this, [this] { tick(); });

    engine_.onKeystroke = [](bool, const std::string& typed) { DrillSound::playKeyDown(typed); };
    engine_.onComplete = [this] { handOver(); };
    engine_.onEscape = [this] { handOver(); };
    engineChanged_ = engine_.changed.connect([this] {
        syncViews();
        update();
    });
    syncViews();
}

SpeedLadderDrillView::~SpeedLadderDrillView() { stopRunning(); }

void SpeedLadderDrillView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    if (std::exchange(appeared_, true)) return;
    if (callbacks_.onAppear) callbacks_.onAppear();
    engine_.start();
    keys_.install();
    frames_->start();
    DrillSound::beginSession();
    soundSession_ = true;
    // Toasts stay above the gauge and the dots.
    if (auto* toasts = window()->findChild<AppToastHost*>()) toasts->addClearanceRegion(readout_);
    if (baselineRead_) {
        // A screen gone before the answer gets nothing; it only moves the start speed.
        baselineRead_([screen = QPointer<SpeedLadderDrillView>(this)](double wpm) {
            if (screen) screen->engine_.updateStartingWpm(wpm);
        });
    }
}

void SpeedLadderDrillView::tick() { engine_.tick(now_()); }

void SpeedLadderDrillView::stopRunning() {
    keys_.remove();
    frames_->stop();
    engine_.stop();
    if (std::exchange(soundSession_, false)) DrillSound::endSession();
}

void SpeedLadderDrillView::exitDrill() {
    if (engine_.isComplete()) return;
    // The engine's own manual exit; its completion notice hands the result over.
    engine_.finish(SpeedLadderOutcome::manualExit);
}

void SpeedLadderDrillView::handOver() {
    keys_.remove();
    frames_->stop();
    if (std::exchange(handedOver_, true)) return;
    auto result = engine_.makeDrillResult(diagnosis_);
    // Dies with the screen; the shell replaces it while its key is still being handled.
    QTimer::singleShot(0, this, [this, result = std::move(result)] {
        if (callbacks_.onComplete) callbacks_.onComplete(result);
    });
}

void SpeedLadderDrillView::syncViews() {
    SpeedLadderLaneState state;
    state.words = engine_.visibleWords();
    state.charStates = engine_.charStates();
    state.currentCharIndex = engine_.currentCharIndex();
    state.isComplete = engine_.isComplete();
    state.cursorStyle = storedCursorStyle();
    lane_->setState(std::move(state));
    const double start = engine_.startingWpm();
    gauge_->setValues(engine_.liveWpm(), start * 0.8, start * 2.5);
}

QString SpeedLadderDrillView::accuracyText(double accuracy) {
    return QStringLiteral("%1%").arg(static_cast<int>(std::trunc(accuracy)));
}

QColor SpeedLadderDrillView::accuracyDotColor(const std::vector<double>& rollingAccuracies, int k) {
    const auto index = static_cast<long>(rollingAccuracies.size()) - kLadderDotCount + k;
    if (index < 0) return tokens::white06();
    const double accuracy = rollingAccuracies[static_cast<std::size_t>(index)];
    return accuracy >= 90 ? tokens::teal() : tokens::teal30();
}

void SpeedLadderDrillView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    TrainingBackground::paintAsWindow(painter, *this, ResultsMood::neutral);
    const QRectF header(kLadderSidePadding, kLadderTopPadding, width() - 2 * kLadderSidePadding, kLadderHeaderHeight);

    const qreal right = mute_->geometry().left() - 16;
    const QString accuracy = accuracyText(engine_.liveAccuracy());
    const QFont accuracyFont = drillGlyphFont(16, QFont::DemiBold);
    const qreal accuracyWidth = QFontMetricsF(accuracyFont).horizontalAdvance(accuracy);
    painter.setFont(accuracyFont);
    painter.setPen(tokens::white90());
    painter.drawText(QRectF(right - accuracyWidth, header.top(), accuracyWidth, header.height()), Qt::AlignCenter,
                     accuracy);

    painter.setPen(Qt::NoPen);
    const auto& accuracies = engine_.rollingAccuracies();
    for (int k = 0; k < kLadderDotCount; ++k) {
        painter.setBrush(accuracyDotColor(accuracies, k));
        painter.drawRoundedRect(QRectF(dotsRect_.left() + k * (kLadderDotSize + kLadderDotSpacing), dotsRect_.top(), kLadderDotSize, kLadderDotSize),
                                2, 2);
    }
}

}  // namespace tarnwick
