#include "ui/keyboard/BigramVizCard.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/keyboard/MovementConnectorView.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Painting.hpp"

namespace tarnwick {
namespace {

QColor cardWhite(qreal opacity) { return QColor::fromRgbF(1, 1, 1, float(opacity)); }

QFont cardMonoFont(int pixelSize, qreal letterSpacing) {
    const QFont font = tokens::monoFont(pixelSize, QFont::DemiBold);
    return letterSpacing > 0 ? withLetterSpacing(font, letterSpacing) : font;
}

// One line of text that shrinks to fit its width, down to `minimumScale`, and
// is elided past that; it never wraps.
class CardFitLabel final : public QWidget {
public:
    CardFitLabel(QString text, QFont font, QColor color, qreal minimumScale, QWidget* parent)
        : QWidget(parent), text_(std::move(text)), font_(std::move(font)), color_(color), minimumScale_(minimumScale) {
        setAccessibleName(text_);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font_);
        return QSize(int(std::ceil(metrics.horizontalAdvance(text_))) + 1, int(std::ceil(metrics.height())));
    }
    QSize minimumSizeHint() const override {
        const QSize natural = sizeHint();
        return QSize(int(natural.width() * minimumScale_), natural.height());
    }
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QFont font = font_;
        const qreal natural = QFontMetricsF(font_).horizontalAdvance(text_);
        if (natural > width() && natural > 0) {
            const qreal scale = std::max(minimumScale_, width() / natural);
            font.setPixelSize(std::max(1, int(font_.pixelSize() * scale)));
        }
        painter.setFont(font);
        painter.setPen(color_);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetricsF(font).elidedText(text_, Qt::ElideRight, width()));
    }

private:
    QString text_;
    QFont font_;
    QColor color_;
    qreal minimumScale_;
};

// The movement's name on a tinted capsule.
class CardBadge final : public QWidget {
public:
    CardBadge(QString text, QColor tint, QWidget* parent) : QWidget(parent), tint_(tint) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 4, 8, 4);
        label_ = new CardFitLabel(std::move(text), cardMonoFont(9, 0.7), tint, 0.72, this);
        layout->addWidget(label_);
        setObjectName(QStringLiteral("bigramVizBadge"));
        setAccessibleName(label_->text());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF shape = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
        QColor fill = tint_;
        fill.setAlphaF(0.10f);
        QColor outline = tint_;
        outline.setAlphaF(0.32f);
        painter.fillPath(capsulePath(shape), fill);
        painter.strokePath(capsulePath(shape), QPen(outline, 0.8));
    }

private:
    QColor tint_;
    CardFitLabel* label_;
};

QWidget* cardDivider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, cardWhite(0.06));
    line->setPalette(palette);
    return line;
}

}  // namespace

QString BigramVizCard::badgeText(BigramMovementType type) {
    switch (type) {
    case BigramMovementType::roll: return QStringLiteral("ROLL");
    case BigramMovementType::sfb: return QStringLiteral("SAME FINGER");
    case BigramMovementType::skip: return QStringLiteral("SKIP");
    case BigramMovementType::lsb: return QStringLiteral("LATERAL STRETCH");
    case BigramMovementType::scissor: return QStringLiteral("SCISSOR");
    case BigramMovementType::alt: return QStringLiteral("ALT");
    }
    return {};
}

QString BigramVizCard::movementLabel(BigramMovementType type) {
    switch (type) {
    case BigramMovementType::roll: return QStringLiteral("SAME HAND · ADJACENT FINGERS");
    case BigramMovementType::sfb: return QStringLiteral("SAME FINGER · TWO PRESSES");
    case BigramMovementType::skip: return QStringLiteral("SAME HAND · SKIP A FINGER");
    case BigramMovementType::lsb: return QStringLiteral("SAME HAND · LATERAL STRETCH");
    case BigramMovementType::scissor: return QStringLiteral("SAME HAND · CROSSING ROWS");
    case BigramMovementType::alt: return QStringLiteral("DIFFERENT HANDS · HANDOFF");
    }
    return {};
}

BigramVizCard::CoachingCue BigramVizCard::coachingCue(BigramMovementType type) {
    switch (type) {
    case BigramMovementType::roll:
        return {QStringLiteral("Smooth roll."),
                QStringLiteral("Adjacent fingers, same hand — let one start lifting before the next lands.")};
    case BigramMovementType::sfb:
        return {QStringLiteral("Lift, don't drag."), QStringLiteral("Two crisp taps — make it clean before fast.")};
    case BigramMovementType::skip:
        return {QStringLiteral("Hop over a finger."),
                QStringLiteral("Same hand, non-adjacent — let the skipped finger ride the lift.")};
    case BigramMovementType::lsb:
        return {QStringLiteral("Index reaches out."),
                QStringLiteral("Adjacent fingers but one is stretched laterally — relax the wrist, don't twist.")};
    case BigramMovementType::scissor:
        return {QStringLiteral("Top row + bottom row."),
                QStringLiteral("Adjacent fingers crossing rows — float the hand, don't curl.")};
    case BigramMovementType::alt:
        return {QStringLiteral("Hands trade off."), QStringLiteral("While one fires, the other is already moving.")};
    }
    return {};
}

QString BigramVizCard::pairText(const BigramVizView::Input& input) {
    return QString::fromStdString(input.from).toLower() + QStringLiteral(" → ") +
           QString::fromStdString(input.to).toLower();
}

BigramVizCard::BigramVizCard(BigramVizView::Input input, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("bigramVizCard"));
    const BigramMovementType type = input.movementType;
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(12);
    stack->setAlignment(Qt::AlignTop);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* title = new QHBoxLayout;
    title->setSpacing(4);
    title->addWidget(new CardFitLabel(tr("DRILL HELPS WITH"), cardMonoFont(9, 0.9), cardWhite(0.4), 0.78, this));
    QFont pairFont = cardMonoFont(11, 0);
    title->addWidget(new CardFitLabel(pairText(input), pairFont, cardWhite(0.95), 0.78, this));
    header->addLayout(title);
    header->addStretch(1);
    header->addWidget(new CardBadge(badgeText(type), movementColor(type), this));
    stack->addLayout(header);
    stack->addWidget(cardDivider(this));
    stack->addWidget(new CardFitLabel(movementLabel(type), cardMonoFont(10, 0.8), cardWhite(0.6), 0.74, this));
    viz_ = new BigramVizView(input, this);
    stack->addWidget(viz_);
    stack->addWidget(cardDivider(this));

    const CoachingCue cue = coachingCue(type);
    auto* cueLabel = new QLabel(this);
    cueLabel->setObjectName(QStringLiteral("bigramVizCue"));
    cueLabel->setTextFormat(Qt::RichText);
    cueLabel->setWordWrap(true);
    cueLabel->setFont(tokens::system12p5Regular());
    cueLabel->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 153);"));
    cueLabel->setText(QStringLiteral("<div style=\"line-height: 130%;\"><b>%1</b> %2</div>")
                          .arg(cue.headline.toHtmlEscaped(), cue.body.toHtmlEscaped()));
    cueLabel->setAccessibleName(cue.headline + QLatin1Char(' ') + cue.body);
    stack->addWidget(cueLabel);
    setAccessibleName(tr("DRILL HELPS WITH") + QLatin1Char(' ') + pairText(input) + QStringLiteral(", ") +
                      badgeText(type));
}

void BigramVizCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16);
    painter.fillPath(shape, QColor(30, 40, 45, int(0.45 * 255)));
    paintMaterial(painter, shape);
    painter.strokePath(shape, QPen(cardWhite(0.08), 1));
}

}  // namespace tarnwick
