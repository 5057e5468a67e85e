#include "ui/onboarding/OnboardingView.hpp"

#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include "shared/RandomIndex.hpp"
#include "ui/drill/TrainingDrillView.hpp"
#include "ui/onboarding/OnboardingPersonalWelcomeScreen.hpp"
#include "ui/onboarding/OnboardingWelcomeScreen.hpp"
#include "ui/shared/Backgrounds.hpp"
#include "ui/shared/Motion.hpp"

namespace tarnwick {

using onboarding::OnboardingScreen;

namespace {

constexpr int kFrameWidth = 800;
constexpr int kFrameHeight = 500;
constexpr double kTestStartDelaySeconds = 0.4;

}  // namespace

OnboardingView::OnboardingView(Services services, std::function<void()> completeOnboarding,
                               std::function<void()> onPermissionGranted, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      completeOnboarding_(std::move(completeOnboarding)),
      onPermissionGranted_(std::move(onPermissionGranted)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Onboarding"));
    if (!services_.fullName) services_.fullName = [] { return onboarding::currentUserFullName(); };
    if (!services_.randomIndex) services_.randomIndex = [](std::uint64_t below) { return randomIndex(below); };
    if (!services_.permission.playKeyDown) services_.permission.playKeyDown = services_.playKeyDown;

    backgroundFade_ = new QVariantAnimation(this);
    backgroundFade_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(backgroundFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        trainingBgOpacity_ = value.toDouble();
        if (backgroundChanged_) backgroundChanged_();
        update();
    });
    screenEntrance_ = new QVariantAnimation(this);
    connect(screenEntrance_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (!screen_) return;
        const QRect area = frame();
        screen_->move(area.left() + qRound(value.toDouble()), area.top());
    });
    showScreen(OnboardingScreen::welcome, 0);
}

OnboardingView::~OnboardingView() {
    // The screens go first: their key monitors and sounds end with them.
    delete screen_.data();
    if (suppressing_ && services_.setCaptureSuppression) services_.setCaptureSuppression(false);
}

QRect OnboardingView::frame() const {
    return QRect((width() - kFrameWidth) / 2, (height() - kFrameHeight) / 2, kFrameWidth, kFrameHeight);
}

void OnboardingView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    renderBackgrounds();
    if (screen_ && !screenEntrance_->state()) screen_->setGeometry(frame());
    else if (screen_) screen_->resize(frame().size());
}

void OnboardingView::renderBackgrounds() {
    if (size().isEmpty()) return;
    // Pre-rendered once per size, so the cross-fade only blends two images.
    dashboardBackground_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    QPainter dashboard(&dashboardBackground_);
    DashboardBackground::paint(dashboard, QRectF(rect()));
    dashboard.end();
    trainingBackground_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    QPainter training(&trainingBackground_);
    TrainingBackground::paint(training, QRectF(rect()), ResultsMood::neutral);
    training.end();
}

void OnboardingView::lendBackground(std::function<void()> changed) {
    backgroundChanged_ = std::move(changed);
    setAttribute(Qt::WA_OpaquePaintEvent, !backgroundChanged_);
    update();
}

void OnboardingView::paintBackground(QPainter& painter, const QRectF& area) const {
    if (trainingBgOpacity_ < 1) DashboardBackground::paint(painter, area);
    if (trainingBgOpacity_ > 0) {
        painter.save();
        painter.setOpacity(trainingBgOpacity_);
        TrainingBackground::paint(painter, area, ResultsMood::neutral);
        painter.restore();
    }
}

void OnboardingView::paintEvent(QPaintEvent*) {
    if (backgroundChanged_) return;  // the window paints it, under the toolbar's strip too
    QPainter painter(this);
    if (dashboardBackground_.size() != size()) renderBackgrounds();
    if (trainingBgOpacity_ < 1) painter.drawImage(0, 0, dashboardBackground_);
    if (trainingBgOpacity_ > 0) {
        painter.setOpacity(trainingBgOpacity_);
        painter.drawImage(0, 0, trainingBackground_);
    }
}

QWidget* OnboardingView::makeScreen(OnboardingScreen screen) {
    switch (screen) {
    case OnboardingScreen::welcome:
        return new OnboardingWelcomeScreen(services_.playKeyDown,
                                           [this] { showScreen(OnboardingScreen::permission, 300); }, this);
    case OnboardingScreen::permission:
        return new OnboardingPermissionScreen(services_.permission, [this] { permissionGranted(); }, this);
    case OnboardingScreen::typingTest: {
        // Drawn once, where the test is built: the running test keeps its text.
        typingTestText_ = std::string(onboarding::kFirstTestTexts[services_.randomIndex(onboarding::kFirstTestTexts.size())]);
        // The classic drill screen, which cannot be left: no exit control, and
        // Escape does nothing; it takes keys 0.4 s after it appears.
        const bool corrections = services_.allowDrillCorrections ? services_.allowDrillCorrections() : true;
        auto* drill = new TrainingDrillView(typingTestText_, onboarding::firstTypingTestDiagnosis(),
                                            kTestStartDelaySeconds, false, corrections, this);
        if (services_.loadAverageWpm) drill->setAverageWpmRead(services_.loadAverageWpm);
        drill->setCallbacks({{}, [this](const DrillResult& result) { typingTestFinished(result); }, [] {}});
        return drill;
    }
    case OnboardingScreen::personalWelcome:
        return new OnboardingPersonalWelcomeScreen(typingTestResult_, services_.fullName(), services_.playKeyDown,
                                                   [this] {
                                                       if (std::exchange(finished_, true)) return;
                                                       if (completeOnboarding_) completeOnboarding_();
                                                   },
                                                   this);
    }
    return nullptr;
}

void OnboardingView::showScreen(OnboardingScreen screen, int durationMs) {
    currentScreen_ = screen;
    if (screen_) {
        // The old screen goes after the event that asked for the change.
        screen_->hide();
        screen_->deleteLater();
    }
    QWidget* next = makeScreen(screen);
    screen_ = next;
    const QRect area = frame();
    next->setGeometry(area);
    const int duration = motionDuration(durationMs);
    if (duration > 0) {
        // Enters from the trailing edge (the test grows in place instead).
        screenEntrance_->stop();
        screenEntrance_->setStartValue(screen == OnboardingScreen::typingTest ? 0.0 : 40.0);
        screenEntrance_->setEndValue(0.0);
        screenEntrance_->setDuration(duration);
        screenEntrance_->setEasingCurve(screen == OnboardingScreen::typingTest ? QEasingCurve::OutCubic
                                                                                : QEasingCurve::InOutCubic);
        screenEntrance_->start();
    }
    next->show();
    next->setFocus(Qt::OtherFocusReason);
}

void OnboardingView::permissionGranted() {
    if (std::exchange(granted_, true)) return;
    if (onPermissionGranted_) onPermissionGranted_();
    // From here capture runs; nothing typed on these screens is everyday typing.
    if (services_.setCaptureSuppression) {
        services_.setCaptureSuppression(true);
        suppressing_ = true;
    }
    showTrainingBg_ = true;
    backgroundFade_->stop();
    backgroundFade_->setStartValue(trainingBgOpacity_);
    backgroundFade_->setEndValue(1.0);
    backgroundFade_->setDuration(motionDuration(500));
    backgroundFade_->start();
    QTimer::singleShot(motionReduced() ? 0 : 200, this, [this] { showScreen(OnboardingScreen::typingTest, 400); });
}

void OnboardingView::typingTestFinished(const DrillResult& result) {
    if (currentScreen_ != OnboardingScreen::typingTest) return;
    typingTestResult_ = result;
    if (services_.saveTypingTest) services_.saveTypingTest(result, onboarding::firstTypingTestDiagnosis());
    showScreen(OnboardingScreen::personalWelcome, 300);
}

}  // namespace tarnwick
