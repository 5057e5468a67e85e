#include "ui/drill/WordDrillScreen.hpp"

#include <QPainter>
#include <QTimer>
#include <cmath>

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

constexpr int kSidePadding = 32;
constexpr int kTopPadding = 24;
constexpr int kHeaderHeight = 28;
constexpr qreal kCellWidth = 22;
constexpr qreal kCellHeight = 44;
constexpr int kSurfaceHeight = 54;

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
    mute_->setGeometry(headerRight - 20, kTopPadding + (kHeaderHeight - 20) / 2, 20, 20);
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
    m.charWidth = kCellWidth;
    m.charHeight = kCellHeight;
    m.caretHeight = 0.86 * kCellHeight;
    m.targetDotRadius = 1.05;
    m.targetDotOffset = 1.6;
    const int width = std::min(600, static_cast<int>(std::ceil(kCellWidth * static_cast<qreal>(characters.size()))));
    surface_->setGeometry((kDrillScreenWidth - width) / 2, surfaceCentreY() - kSurfaceHeight / 2, width,
                          kSurfaceHeight);
    surface_->setState(model, engine_->cursorVisible(), engine_->shakeOffset(), engine_->showErrorBorder(),
                       storedCursorStyle(), motionReduced());
    surface_->show();
}

void WordDrillScreen::exitDrill() { finish(DrillCompletionReason::manualExit); }

void WordDrillScreen::finish(DrillCompletionReason reason) {
    if (std::exchange(finished_, true)) return;
    keys_.remove();
    auto result = engine_->finish(reason, drillText_);
    stopRunning();
    // After the current event: the shell replaces this screen while its key is still being handled.
    QTimer::singleShot(0, this, [this, result = std::move(result)] {
        if (callbacks_.onComplete) callbacks_.onComplete(result);
    });
}

QString WordDrillScreen::accuracyText() const {
    return QStringLiteral("%1%").arg(static_cast<int>(std::trunc(engine_->liveAccuracy())));
}

void WordDrillScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    TrainingBackground::paint(painter, QRectF(rect()), ResultsMood::neutral);
    const QRectF header(kSidePadding, kTopPadding, width() - 2 * kSidePadding, kHeaderHeight);
    paintDrillReasoningHeader(painter, header, diagnosis_);

    qreal right = mute_->geometry().left() - 16;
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
    painter.setPen(tokens::white90());
    painter.drawText(QRectF(right - accuracyWidth, header.top(), accuracyWidth, header.height()), Qt::AlignCenter,
                     accuracy);
    paintBody(painter);
}

}  // namespace tarnwick
