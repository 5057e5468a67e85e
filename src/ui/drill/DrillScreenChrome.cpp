#include "ui/drill/DrillScreenChrome.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "sounds/KeypressSoundEngine.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Interaction.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick {

QString drillTimerText(int elapsedSeconds) {
    const int seconds = std::max(elapsedSeconds, 0);
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QColor drillAccuracyColor(double accuracy, bool speedPhase) {
    if (accuracy >= 97) return speedPhase ? tokens::mint() : tokens::teal();
    if (accuracy >= 90) return tokens::yellow();
    return tokens::orange();
}

namespace {

constexpr qreal kReasoningBarWidth = 2;
constexpr qreal kReasoningTextLeft = kReasoningBarWidth + 8;
constexpr qreal kReasoningLineSpacing = 1;

const QString& reasoningLead() {
    static const QString lead = QStringLiteral("Targeting: ");
    return lead;
}

}  // namespace

DrillReasoningHeader::DrillReasoningHeader(const DrillDiagnosis& diagnosis, QWidget* parent, bool showsTarget)
    : QWidget(parent),
      target_(QString::fromStdString(diagnosis.targetLabel())),
      title_(QString::fromStdString(diagnosis.displayTitle())),
      baselineAccuracy_(diagnosis.baselineAccuracy),
      baselineMeasure_(diagnosis.baselineMeasure) {
    if (!showsTarget) title_ += QStringLiteral(" · ") + target_ + QStringLiteral(" is not in this text, so it is not measured");
    enableAccessibleElements();
    setObjectName(QStringLiteral("drillReasoningHeader"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString DrillReasoningHeader::baselineText(double accuracy, BaselineMeasure measure) {
    if (measure == BaselineMeasure::none) return {};
    const double shown = std::isfinite(accuracy) ? std::trunc(accuracy) : 0;
    // Named, so the figure reads as what it is next to the results' own figures.
    const QString name = measure == BaselineMeasure::mastery ? QStringLiteral("mastery") : QStringLiteral("accuracy");
    return QStringLiteral(" (%1% %2)").arg(static_cast<long long>(shown)).arg(name);
}

QColor DrillReasoningHeader::baselineColor(double accuracy) {
    if (accuracy >= 95) return tokens::teal();
    if (accuracy >= 85) return tokens::yellow();
    return tokens::orange();
}

QString DrillReasoningHeader::targetingText() const {
    return reasoningLead() + target_ + baselineText(baselineAccuracy_, baselineMeasure_);
}

qreal DrillReasoningHeader::firstLineWidth() const {
    return QFontMetricsF(tokens::system11Medium()).horizontalAdvance(reasoningLead()) +
           QFontMetricsF(tokens::system11Semibold()).horizontalAdvance(target_) +
           QFontMetricsF(tokens::mono11Medium()).horizontalAdvance(baselineText(baselineAccuracy_, baselineMeasure_));
}

namespace {

// The first line's three fonts share one baseline: the line is as tall as the
// largest ascent over it and the largest descent under it.
qreal reasoningAscent() {
    return std::max({QFontMetricsF(tokens::system11Medium()).ascent(), QFontMetricsF(tokens::system11Semibold()).ascent(),
                     QFontMetricsF(tokens::mono11Medium()).ascent()});
}

}  // namespace

qreal DrillReasoningHeader::firstLineHeight() const {
    return reasoningAscent() +
           std::max({QFontMetricsF(tokens::system11Medium()).descent(), QFontMetricsF(tokens::system11Semibold()).descent(),
                     QFontMetricsF(tokens::mono11Medium()).descent()});
}

QRectF DrillReasoningHeader::titleRect(qreal width) const {
    const qreal textWidth = std::max<qreal>(1, width - kReasoningTextLeft);
    const QRectF bounds = QFontMetricsF(tokens::system10Medium())
                              .boundingRect(QRectF(0, 0, textWidth, 1000), Qt::AlignLeft | Qt::TextWordWrap, title_);
    return {kReasoningTextLeft, firstLineHeight() + kReasoningLineSpacing, textWidth, std::ceil(bounds.height())};
}

QSize DrillReasoningHeader::sizeHint() const {
    const qreal titleWidth = QFontMetricsF(tokens::system10Medium()).horizontalAdvance(title_);
    const int width = static_cast<int>(std::ceil(kReasoningTextLeft + std::max(firstLineWidth(), titleWidth))) + 1;
    return {width, heightForWidth(width)};
}

int DrillReasoningHeader::heightForWidth(int width) const {
    return static_cast<int>(std::ceil(titleRect(width).bottom()));
}

void DrillReasoningHeader::placeIn(const QRectF& row) {
    const int width = std::min(sizeHint().width(), static_cast<int>(row.width()));
    const int height = heightForWidth(width);
    setGeometry(static_cast<int>(row.left()), static_cast<int>(std::lround(row.center().y() - height / 2.0)), width,
                height);
}

std::vector<AccessibleElementSource::Element> DrillReasoningHeader::accessibleElements() const {
    return {{targetingText(), QRectF(kReasoningTextLeft, 0, width() - kReasoningTextLeft, firstLineHeight())},
            {title_, titleRect(width())}};
}

void DrillReasoningHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, kReasoningBarWidth, height()), tokens::teal());

    // One line on a shared baseline: lead, target, its standing.
    const qreal baseline = reasoningAscent();
    qreal x = kReasoningTextLeft;
    const auto run = [&](const QFont& font, const QColor& color, const QString& text) {
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QPointF(x, baseline), text);
        x += QFontMetricsF(font).horizontalAdvance(text);
    };
    run(tokens::system11Medium(), tokens::white60(), reasoningLead());
    run(tokens::system11Semibold(), tokens::white95(), target_);
    run(tokens::mono11Medium(), baselineColor(baselineAccuracy_), baselineText(baselineAccuracy_, baselineMeasure_));

    painter.setFont(tokens::system10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(titleRect(width()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title_);
}

namespace {
bool mutedWithoutEngine = false;
}

bool DrillSound::isMuted() {
    return KeypressSoundEngine::hasShared() ? KeypressSoundEngine::shared().isMuted() : mutedWithoutEngine;
}

void DrillSound::toggleMuted() {
    if (KeypressSoundEngine::hasShared()) {
        auto& engine = KeypressSoundEngine::shared();
        engine.setMuted(!engine.isMuted());
    } else {
        mutedWithoutEngine = !mutedWithoutEngine;
    }
}

void DrillSound::beginSession() {
    if (KeypressSoundEngine::hasShared()) KeypressSoundEngine::shared().beginLowLatencySession();
}

void DrillSound::endSession() {
    if (KeypressSoundEngine::hasShared()) KeypressSoundEngine::shared().endLowLatencySession();
}

void DrillSound::playKeyDown(const std::string& typed) {
    if (KeypressSoundEngine::hasShared()) KeypressSoundEngine::shared().playKeyDown(typed);
}

DrillMuteButton::DrillMuteButton(QWidget* parent) : QAbstractButton(parent), hover_(new HoverBrighten(this)) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        DrillSound::toggleMuted();
        refresh();
    });
    refresh();
}

void DrillMuteButton::refresh() {
    const bool muted = DrillSound::isMuted();
    const QString help = muted ? QStringLiteral("Unmute sound") : QStringLiteral("Mute sound");
    setToolTip(help);
    setAccessibleName(help);
    update();
}

void DrillMuteButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = 14;
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    paintSymbol(painter, box, DrillSound::isMuted() ? "speaker.slash.fill" : "speaker.wave.2.fill", tokens::white40());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 4, 4);
    hover_->paint(painter, shape);
}

}  // namespace tarnwick
