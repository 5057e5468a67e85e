#include "ui/drill/WordDrillScreen.hpp"

#include <QPainter>
#include <QTimer>
#include <cmath>

#include "results/TargetAccuracyMeasures.hpp"
#include "ui/drill/ClassicTypingSurface.hpp"
#include "ui/drill/DrillScreenChrome.hpp"
#include "ui/drill/TrainingCaretLayer.hpp"
#include "ui/drill/TrainingSingleLineTextSurface.hpp"
#include "ui/shared/Backgrounds.hpp"
#include "ui/shared/Buttons.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"

namespace tarnwick {

namespace {

constexpr int kWordScreenSidePadding = 32;
constexpr int kWordScreenTopPadding = 24;
constexpr int kWordScreenHeaderHeight = 28;
constexpr qreal kWordScreenCellWidth = 22;
constexpr qreal kWordScreenCellHeight = 44;
constexpr int kWordScreenSurfaceHeight = 54;

}  // namespace

std::vector<std::string> drillTextWords(const std::string& text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (end > start) words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

WordDrillScreen::WordDrillScreen(std::string drillText, DrillDiagnosis diagnosis, bool allowCorrections,
                                 QWidget* parent)
    : QWidget(parent),
      drillText_(std::move(drillText)),
      diagnosis_(std::move(diagnosis)),
      showsTarget_(TargetAccuracyMeasures::showsTarget(drillText_, diagnosis_)),
      timers_(this),
      engine_(std::make_unique<DrillEngine>(diagnosis_, allowCorrections, std::function<double()>{}, &timers_)),
      keys_([this](const DrillKeyEvent& event) { engine_->handleDrillKeyEvent(event); }) {
    setFixedSize(kDrillScreenWidth, kDrillScreenHeight);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    setAccessibleName(QStringLiteral("Drill"));

    surface_ = new TrainingSingleLineTextSurface(this);
    surface_->hide();
    const int headerRight = kDrillScreenWidth - 16 - EscKeyLabel::keycapSize().width() - 12;
    mute_ = new DrillMuteButton(this);
    mute_->setGeometry(headerRight - 20, kWordScreenTopPadding + (kWordScreenHeaderHeight - 20) / 2, 20, 20);
    header_ = new DrillReasoningHeader(diagnosis_, this, showsTarget_);
    header_->placeIn(QRectF(kWordScreenSidePadding, kWordScreenTopPadding, kDrillScreenWidth / 2.0 - kWordScreenSidePadding,
                            kWordScreenHeaderHeight));
    exit_ = new EscKeyButton([this] { exitDrill(); }, this);
    const QSize size = exit_->sizeHint();
    exit_->setGeometry(kDrillScreenWidth - 16 - size.width(), 16, size.width(), size.height());

    engine_->onKeystroke = [](bool, const std::string& typed) { DrillSound::playKeyDown(typed); };
    engine_->onEscape = [this] { exitDrill(); };
    engineChanged_ = engine_->changed.connect([this] {
        syncSurface();
        update();
    });
}

WordDrillScreen::~WordDrillScreen() { stopRunning(); }

void WordDrillScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    if (std::exchange(appeared_, true)) return;
    if (callbacks_.onAppear) callbacks_.onAppear();
    startWords();
    if (finished_) return;  // a text without words ends at once
    engine_->start();
    keys_.install();
    DrillSound::beginSession();
    soundSession_ = true;
    syncSurface();
}

void WordDrillScreen::stopRunning() {
    keys_.remove();
    engine_->stop();
    if (std::exchange(soundSession_, false)) DrillSound::endSession();
}

void WordDrillScreen::syncSurface() {
    const auto& characters = engine_->characters();
    if (characters.empty()) {
        surface_->hide();
        return;
    }
    TrainingTextSurfaceModel model;
    model.characters = characters;
    model.charStates = engine_->charStates();
    model.currentIndex = engine_->currentIndex();
    auto& m = model.metrics;
    m.fontSize = 36;
    m.fontWeight = QFont::Medium;
    m.charWidth = kWordScreenCellWidth;
    m.charHeight = kWordScreenCellHeight;
    m.caretHeight = 0.86 * kWordScreenCellHeight;
    m.targetDotRadius = 1.05;
    m.targetDotOffset = 1.6;
    const int width = std::min(600, static_cast<int>(std::ceil(kWordScreenCellWidth * static_cast<qreal>(characters.size()))));
    surface_->setGeometry((kDrillScreenWidth - width) / 2, surfaceCentreY() - kWordScreenSurfaceHeight / 2, width,
                          kWordScreenSurfaceHeight);
    surface_->setState(model, engine_->cursorVisible(), engine_->shakeOffset(), engine_->showErrorBorder(),
                       storedCursorStyle(), motionReduced());
    surface_->show();
}

void WordDrillScreen::exitDrill() {
    if (!finished_) finish(DrillCompletionReason::manualExit);
}

DrillResult WordDrillScreen::finishEngine(DrillCompletionReason reason) {
    finished_ = true;
    keys_.remove();
    auto result = engine_->finish(reason, drillText_);
    stopRunning();
    return result;
}

void WordDrillScreen::handOver(DrillResult result, int delayMs) {
    finished_ = true;
    if (std::exchange(handedOver_, true)) return;
    stopRunning();
    // Dies with the screen; the shell replaces it while its key is still being handled.
    QTimer::singleShot(delayMs, this, [this, result = std::move(result)] {
        if (callbacks_.onComplete) callbacks_.onComplete(result);
    });
}

void WordDrillScreen::leaveWithoutResult() {
    finished_ = true;
    if (std::exchange(handedOver_, true)) return;
    stopRunning();
    QTimer::singleShot(0, this, [this] {
        if (callbacks_.onExit) callbacks_.onExit();
    });
}

QString WordDrillScreen::accuracyText() const {
    return QStringLiteral("%1%").arg(static_cast<int>(std::trunc(engine_->liveAccuracy())));
}

QColor WordDrillScreen::accuracyColor() const { return tokens::white90(); }

void WordDrillScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    TrainingBackground::paintAsWindow(painter, *this, ResultsMood::neutral);
    const QRectF header(kWordScreenSidePadding, kWordScreenTopPadding, width() - 2 * kWordScreenSidePadding, kWordScreenHeaderHeight);

    paintHeaderFigures(painter, mute_->geometry().left() - 16, header);
    paintBody(painter);
}

void WordDrillScreen::paintHeaderFigures(QPainter& painter, qreal right, const QRectF& header) {
    const QString timer = drillTimerText(engine_->elapsedSeconds());
    const QFont timerFont = drillGlyphFont(12, QFont::Medium);
    const qreal timerWidth = QFontMetricsF(timerFont).horizontalAdvance(timer);
    painter.setFont(timerFont);
    painter.setPen(tokens::white40());
    painter.drawText(QRectF(right - timerWidth, header.top(), timerWidth, header.height()), Qt::AlignCenter, timer);
    right -= timerWidth + 16;
    const QString accuracy = accuracyText();
    const QFont accuracyFont = drillGlyphFont(16, QFont::DemiBold);
    const qreal accuracyWidth = QFontMetricsF(accuracyFont).horizontalAdvance(accuracy);
    painter.setFont(accuracyFont);
    painter.setPen(accuracyColor());
    painter.drawText(QRectF(right - accuracyWidth, header.top(), accuracyWidth, header.height()), Qt::AlignCenter,
                     accuracy);
}

}  // namespace tarnwick
