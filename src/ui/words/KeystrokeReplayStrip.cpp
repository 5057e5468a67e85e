#include "ui/words/KeystrokeReplayStrip.hpp"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>

#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Interaction.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick {

namespace {

constexpr int kPanelHeight = 44;
constexpr int kTooltipHeight = 28;
constexpr int kPanelLeading = 36;
constexpr int kTrailing = 12;
constexpr qreal kCornerRadius = 6;

}  // namespace

QColor KeystrokeReplayStrip::color(KeystrokeReplayPlayback::CharRole role) {
    switch (role) {
        case KeystrokeReplayPlayback::CharRole::typed: return QColor(56, 178, 172);
        case KeystrokeReplayPlayback::CharRole::highlighted: return QColor(111, 255, 233);
        case KeystrokeReplayPlayback::CharRole::erasing: return QColor(237, 137, 54);
        case KeystrokeReplayPlayback::CharRole::settled: return QColor::fromRgbF(1, 1, 1, 0.95);
    }
    return Qt::white;
}

KeystrokeReplayStrip::KeystrokeReplayStrip(std::vector<KeystrokeReplayStep> steps, Style style, bool autoplay,
                                           QWidget* parent)
    : QWidget(parent), style_(style), autoplay_(autoplay), replayButton_(new QToolButton(this)) {
    setObjectName(QStringLiteral("keystrokeReplayStrip"));
    QPointer<KeystrokeReplayStrip> guard(this);
    playback_ = KeystrokeReplayPlayback::create(std::move(steps), [guard](std::uint64_t ms, std::function<void()> done) {
        if (!guard) return;
        QTimer::singleShot(std::chrono::milliseconds(ms), guard.data(), std::move(done));
    });
    playbackConnection_ = playback_->changed.connect([this] { playbackChanged(); });

    setFixedHeight(style_ == Style::panel ? kPanelHeight : kTooltipHeight);
    replayButton_->setObjectName(QStringLiteral("replayButton"));
    replayButton_->setAccessibleName(QStringLiteral("Replay"));
    replayButton_->setAutoRaise(true);
    replayButton_->setCursor(Qt::PointingHandCursor);
    replayButton_->setIcon(symbolIcon("arrow.counterclockwise", QColor(56, 178, 172)));
    replayButton_->setIconSize(QSize(11, 11));
    replayButton_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    new HoverBrighten(replayButton_);
    auto* opacity = new QGraphicsOpacityEffect(replayButton_);
    replayButton_->setGraphicsEffect(opacity);
    connect(replayButton_, &QToolButton::clicked, this, [this] { playback_->startReplay(); });
    playbackChanged();
}

QString KeystrokeReplayStrip::shownText() const {
    QString text;
    for (const auto& shown : playback_->displayedChars()) text += QString::fromStdString(shown.character);
    return text;
}

QSize KeystrokeReplayStrip::sizeHint() const {
    return {240, style_ == Style::panel ? kPanelHeight : kTooltipHeight};
}

void KeystrokeReplayStrip::playbackChanged() {
    const bool playing = playback_->isPlaying();
    replayButton_->setEnabled(!playing);
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(replayButton_->graphicsEffect())) {
        effect->setOpacity(playing ? 0.4 : 1.0);
    }
    setAccessibleName(shownText());
    update();
}

void KeystrokeReplayStrip::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const int side = 20;
    replayButton_->setGeometry(width() - kTrailing - side, (height() - side) / 2, side, side);
    if (autoplay_) playback_->startReplay();
}

void KeystrokeReplayStrip::hideEvent(QHideEvent* event) {
    playback_->stopReplay();
    QWidget::hideEvent(event);
}

void KeystrokeReplayStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.setClipPath(clip);
    if (style_ == Style::panel) painter.fillRect(rect(), QColor::fromRgbF(1, 1, 1, 0.02));
    replayButton_->move(width() - kTrailing - replayButton_->width(), (height() - replayButton_->height()) / 2);

    QFont font = style_ == Style::panel ? tokens::mono11Medium() : tokens::mono11Medium();
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    qreal x = style_ == Style::panel ? kPanelLeading : 0;
    const qreal baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
    for (const auto& shown : playback_->displayedChars()) {
        const auto text = QString::fromStdString(shown.character);
        painter.setPen(color(shown.role));
        painter.drawText(QPointF(x, baseline), text);
        x += metrics.horizontalAdvance(text);
    }
}

}  // namespace tarnwick
