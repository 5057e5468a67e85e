#include "ui/drill/FlashCardDrillView.hpp"

#include <QPainter>
#include <QTimer>
#include <cmath>

#include "shared/UnicodeText.hpp"
#include "ui/drill/ClassicTypingSurface.hpp"
#include "ui/drill/DrillScreenChrome.hpp"
#include "ui/drill/TrainingSingleLineTextSurface.hpp"
#include "ui/shared/Backgrounds.hpp"
#include "ui/shared/Buttons.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"

namespace tarnwick {

namespace {

constexpr int kCardSidePadding = 32;
constexpr int kCardTopPadding = 24;
constexpr int kCardHeaderHeight = 28;
constexpr int kCardCompletingMs = 250;
constexpr int kCardLoadingMs = 100;

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (end > start) words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

}  // namespace

FlashCardDrillView::GlyphSize FlashCardDrillView::sizeGlyphs(int characters) {
    const double estimated = characters * 42 * 0.62;
    if (estimated > 560) {
        const double s = 560 / estimated;
        return {42 * s, 26.04 * s, 42 * s * 1.2};
    }
    return {42, 26.04, 50.4};
}

FlashCardDrillView::FlashCardDrillView(std::string drillText, DrillDiagnosis diagnosis, bool allowCorrections,
                                       QWidget* parent)
    : QWidget(parent),
      drillText_(std::move(drillText)),
      diagnosis_(std::move(diagnosis)),
      timers_(this),
      engine_(std::make_unique<DrillEngine>(diagnosis_, allowCorrections, std::function<double()>{}, &timers_)),
      keys_([this](const DrillKeyEvent& event) { engine_->handleDrillKeyEvent(event); }) {
    setFixedSize(kDrillScreenWidth, kDrillScreenHeight);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    setAccessibleName(QStringLiteral("Drill"));

    card_ = new TrainingSingleLineTextSurface(this);
    const int headerRight = kDrillScreenWidth - 16 - EscKeyLabel::keycapSize().width() - 12;
    mute_ = new DrillMuteButton(this);
    mute_->setGeometry(headerRight - 20, kCardTopPadding + (kCardHeaderHeight - 20) / 2, 20, 20);
    exit_ = new EscKeyButton([this] { exitDrill(); }, this);
    const QSize size = exit_->sizeHint();
    exit_->setGeometry(kDrillScreenWidth - 16 - size.width(), 16, size.width(), size.height());

    engineChanged_ = engine_->changed.connect([this] {
        syncCard();
        update();
    });
    setUp();
}

FlashCardDrillView::~FlashCardDrillView() { stopRunning(); }

void FlashCardDrillView::setUp() {
    words_ = splitWords(drillText_);
    if (words_.empty()) {
        card_->hide();
        return;
    }
    currentWordIndex_ = 0;
    phase_ = WordPhase::typing;
    glyphs_ = sizeGlyphs(static_cast<int>(text::characters(words_[0]).size()));
    engine_->loadNextWord(words_[0]);
    engine_->onKeystroke = [](bool, const std::string& typed) { DrillSound::playKeyDown(typed); };
    engine_->onBufferExhausted = [this] { wordFinished(); };
    engine_->onEscape = [this] { exitDrill(); };
    syncCard();
}

void FlashCardDrillView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    if (std::exchange(appeared_, true)) return;
    if (callbacks_.onAppear) callbacks_.onAppear();
    engine_->start();
    keys_.install();
    DrillSound::beginSession();
    soundSession_ = true;
}

void FlashCardDrillView::stopRunning() {
    keys_.remove();
    engine_->stop();
    if (std::exchange(soundSession_, false)) DrillSound::endSession();
}

void FlashCardDrillView::syncCard() {
    const bool shown = phase_ != WordPhase::loading && currentWordIndex_ < static_cast<int>(words_.size());
    card_->setVisible(shown);
    if (!shown) return;
    const auto n = static_cast<qreal>(engine_->characters().size());
    TrainingTextSurfaceModel model;
    model.characters = engine_->characters();
    model.charStates = engine_->charStates();
    model.currentIndex = engine_->currentIndex();
    auto& m = model.metrics;
    m.fontSize = glyphs_.fontSize;
    m.fontWeight = QFont::Medium;
    m.charWidth = glyphs_.charWidth;
    m.charHeight = glyphs_.charHeight;
    m.caretHeight = std::max(0.86 * glyphs_.charHeight, 18.0);
    m.targetDotRadius = 1.05;
    m.targetDotOffset = 2 - std::max((glyphs_.charHeight - 1.2 * glyphs_.fontSize) / 2, 0.0);
    const int width = static_cast<int>(std::ceil(glyphs_.charWidth * n));
    const int height = static_cast<int>(std::ceil(glyphs_.charHeight + 10));
    const int areaTop = kCardTopPadding + kCardHeaderHeight;
    const int areaBottom = kDrillScreenHeight - 32 - 16;
    card_->setGeometry((kDrillScreenWidth - width) / 2, areaTop + (areaBottom - areaTop - height) / 2, width, height);
    card_->setState(model, phase_ == WordPhase::typing && engine_->cursorVisible(), engine_->shakeOffset(),
                    engine_->showErrorBorder(), storedCursorStyle(), motionReduced());
}

void FlashCardDrillView::wordFinished() {
    if (finished_) return;
    const int next = currentWordIndex_ + 1;
    if (next >= static_cast<int>(words_.size())) {
        finish(DrillCompletionReason::textExhausted);
        return;
    }
    phase_ = WordPhase::completing;
    syncCard();
    // Dies with the screen; a finished screen loads no word.
    QTimer::singleShot(kCardCompletingMs, this, [this, next] {
        if (!finished_) advance(next);
    });
}

void FlashCardDrillView::advance(int index) {
    phase_ = WordPhase::loading;
    currentWordIndex_ = index;
    syncCard();
    update();
    QTimer::singleShot(kCardLoadingMs, this, [this, index] {
        if (!finished_) showWord(index);
    });
}

void FlashCardDrillView::showWord(int index) {
    glyphs_ = sizeGlyphs(static_cast<int>(text::characters(words_[static_cast<std::size_t>(index)]).size()));
    phase_ = WordPhase::typing;
    // Banks the finished word and scores the keys held meanwhile.
    engine_->loadNextWord(words_[static_cast<std::size_t>(index)]);
    syncCard();
}

void FlashCardDrillView::exitDrill() {
    if (finished_) return;
    // Left before any key: decided by the keystroke log, since Backspace lowers totalTyped.
    if (engine_->keystrokeLog().empty()) {
        finished_ = true;
        stopRunning();
        QTimer::singleShot(0, this, [this] {
            if (callbacks_.onExit) callbacks_.onExit();
        });
        return;
    }
    finish(DrillCompletionReason::manualExit);
}

void FlashCardDrillView::finish(DrillCompletionReason reason) {
    if (std::exchange(finished_, true)) return;
    keys_.remove();
    auto result = engine_->finish(reason, drillText_);
    QTimer::singleShot(0, this, [this, result = std::move(result)] {
        if (callbacks_.onComplete) callbacks_.onComplete(result);
    });
}

QString FlashCardDrillView::counterText() const {
    const int count = static_cast<int>(words_.size());
    return QStringLiteral("%1 / %2").arg(std::min(currentWordIndex_ + 1, count)).arg(count);
}

void FlashCardDrillView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    TrainingBackground::paint(painter, QRectF(rect()), ResultsMood::neutral);
    const QRectF header(kCardSidePadding, kCardTopPadding, width() - 2 * kCardSidePadding, kCardHeaderHeight);
    paintDrillReasoningHeader(painter, header, diagnosis_);

    qreal right = mute_->geometry().left() - 16;
    const QString timer = drillTimerText(engine_->elapsedSeconds());
    const QFont timerFont = drillGlyphFont(12, QFont::Medium);
    const qreal timerWidth = QFontMetricsF(timerFont).horizontalAdvance(timer);
    painter.setFont(timerFont);
    painter.setPen(tokens::white40());
    painter.drawText(QRectF(right - timerWidth, header.top(), timerWidth, header.height()), Qt::AlignCenter, timer);
    right -= timerWidth + 16;
    const double accuracy = engine_->liveAccuracy();
    const QString accuracyText = QStringLiteral("%1%").arg(static_cast<int>(std::trunc(accuracy)));
    const QFont accuracyFont = drillGlyphFont(16, QFont::DemiBold);
    const qreal accuracyWidth = QFontMetricsF(accuracyFont).horizontalAdvance(accuracyText);
    painter.setFont(accuracyFont);
    painter.setPen(drillAccuracyColor(accuracy));
    painter.drawText(QRectF(right - accuracyWidth, header.top(), accuracyWidth, header.height()), Qt::AlignCenter,
                     accuracyText);

    painter.setFont(drillGlyphFont(12, QFont::Medium));
    painter.setPen(tokens::white40());
    painter.drawText(QRectF(0, height() - 32 - 16, width(), 16), Qt::AlignCenter, counterText());
}

}  // namespace tarnwick
