#include "ui/results/DrillNumbersCard.hpp"

#include <QPainter>
#include <QTimer>

#include <cmath>

#include "ui/results/ResultsPaint.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/MotionPresets.hpp"
#include "ui/shared/Painting.hpp"

namespace tarnwick {

namespace {

constexpr qreal kNcPaddingX = 18;
constexpr qreal kNcPaddingY = 14;
constexpr qreal kNcHairlineGap = 12;
constexpr qreal kNcFiguresGap = 14;
constexpr int kNcFiguresDelayMs = 100;

struct NcFonts {
    QFont number = tokens::mono46Heavy();
    QFont percent = tokens::mono24Heavy();
    QFont caption = withLetterSpacing(tokens::system10Semibold(), 0.9);
    QFont chip = tokens::mono10Medium();
    QFont value = tokens::mono18Bold();
    QFont label = withLetterSpacing(tokens::system10Semibold(), 0.7);
};

const NcFonts& ncFonts() {
    static const NcFonts fonts;
    return fonts;
}

qreal ncAscent(const QFont& font) { return QFontMetricsF(font).ascent(); }
qreal ncWidth(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }

// Two runs on one baseline, in a row as tall as the larger ascent plus the larger descent.
qreal ncRowHeight(const QFont& a, const QFont& b) {
    return std::max(ncAscent(a), ncAscent(b)) +
           std::max(QFontMetricsF(a).descent(), QFontMetricsF(b).descent());
}

}  // namespace

DrillNumbersCard::DrillNumbersCard(Inputs inputs, bool isVisible, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), revealed_(isVisible) {
    enableAccessibleElements();
    setObjectName(QStringLiteral("drillNumbersCard"));
    setAccessibleName(QStringLiteral("%1 numbers").arg(inputs_.target.toUpper()));
    for (QVariantAnimation* count : {&accuracyCount_, &figuresCount_}) {
        count->setStartValue(0.0);
        count->setEndValue(1.0);
        count->setDuration(Motion::countUp().durationMs);
        count->setEasingCurve(Motion::countUp().curve);
    }
    connect(&accuracyCount_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        accuracyProgress_ = value.toReal();
        update();
    });
    connect(&figuresCount_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        figuresProgress_ = value.toReal();
        update();
    });
    if (motionReduced()) showFinalNumbers();
}

void DrillNumbersCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (motionReduced()) {
        showFinalNumbers();
    } else if (revealed_) {
        startCount();
    }
}

void DrillNumbersCard::setRevealed(bool revealed) {
    if (!revealed) return;
    revealed_ = true;
    if (motionReduced()) {
        showFinalNumbers();
    } else if (isVisible()) {
        startCount();
    }
}

void DrillNumbersCard::showFinalNumbers() {
    counted_ = true;
    accuracyCount_.stop();
    figuresCount_.stop();
    accuracyProgress_ = figuresProgress_ = 1;
    update();
}

void DrillNumbersCard::startCount() {
    // The numbers only ever move up to the final ones, once.
    if (std::exchange(counted_, true)) return;
    accuracyCount_.start();
    QTimer::singleShot(kNcFiguresDelayMs, this, [this] { figuresCount_.start(); });
}

double DrillNumbersCard::displayedAccuracy() const { return inputs_.accuracyValue * accuracyProgress_; }

QString DrillNumbersCard::spokenNumber(double value) {
    return QString::number(static_cast<long long>(std::lround(value)));
}

QString DrillNumbersCard::captionText() const { return inputs_.target.toUpper() + QStringLiteral(" ACCURACY"); }

QString DrillNumbersCard::accuracySpoken() const {
    if (!inputs_.measured) return inputs_.target.toUpper() + QStringLiteral(" accuracy, not measured");
    return inputs_.target.toUpper() + QStringLiteral(" accuracy, ") + spokenNumber(inputs_.accuracyValue) +
           QStringLiteral(" percent");
}

std::vector<DrillNumbersCard::Figure> DrillNumbersCard::figures() const {
    const qreal p = figuresProgress_;
    const Inputs& in = inputs_;
    Figure pace{QStringLiteral("PACE"), QStringLiteral("n/a"), QStringLiteral("not available")};
    if (in.paceMs) {
        pace.shown = results_paint::countText(*in.paceMs * p) + QStringLiteral("ms");
        pace.spoken = spokenNumber(*in.paceMs) + QStringLiteral(" milliseconds");
    }
    return {
        {QStringLiteral("WORD ACCURACY"), results_paint::countText(in.wordAccuracy * p) + QStringLiteral("%"),
         spokenNumber(in.wordAccuracy) + QStringLiteral(" percent")},
        {QStringLiteral("WPM"), results_paint::countText(in.wpm * p),
         spokenNumber(in.wpm) + QStringLiteral(" words per minute")},
        pace,
        {QStringLiteral("CLEAN WORDS"),
         results_paint::countText(in.cleanCount * p) + QStringLiteral("/") + QString::number(in.totalCount),
         QStringLiteral("%1 of %2").arg(in.cleanCount).arg(in.totalCount)},
    };
}

DrillNumbersCard::Layout DrillNumbersCard::layout() const {
    const NcFonts& f = ncFonts();
    const QRectF inner = QRectF(rect()).adjusted(kNcPaddingX, kNcPaddingY, -kNcPaddingX, -kNcPaddingY);
    Layout out;
    out.number = QRectF(inner.left(), inner.top(), inner.width(), ncRowHeight(f.number, f.percent));
    out.caption = QRectF(inner.left(), out.number.bottom(), inner.width(), ncRowHeight(f.caption, f.chip));
    if (inputs_.deltaChip) {
        // A chip too long for the caption's line takes the line under it, whole, rather than losing its end.
        const qreal captionBaseline = out.caption.top() + std::max(ncAscent(f.caption), ncAscent(f.chip));
        const qreal beside = ncWidth(f.caption, captionText()) + 5;
        const qreal chipWidth = ncWidth(f.chip, QString::fromStdString(inputs_.deltaChip->text));
        out.chipBelow = beside + chipWidth > inner.width();
        if (out.chipBelow) {
            const qreal lineHeight = ncRowHeight(f.chip, f.chip);
            out.chip = QPointF(inner.left(), captionBaseline + lineHeight);
            out.caption.setHeight(out.caption.height() + lineHeight);
        } else {
            out.chip = QPointF(inner.left() + beside, captionBaseline);
        }
    }
    out.hairline = QRectF(inner.left(), out.caption.bottom() + kNcHairlineGap, inner.width(), 1);
    // The figures share what is left: equal flexible gaps between them, none below.
    const qreal top = out.hairline.bottom() + kNcFiguresGap;
    const qreal rowHeight = ncRowHeight(f.value, f.label);
    const qreal gap = std::max<qreal>(0, (inner.bottom() - top - 4 * rowHeight) / 3);
    for (int i = 0; i < 4; ++i) out.figures.emplace_back(inner.left(), top + i * (rowHeight + gap), inner.width(), rowHeight);
    return out;
}

bool DrillNumbersCard::chipBelowCaption() const { return layout().chipBelow; }

std::vector<AccessibleElementSource::Element> DrillNumbersCard::accessibleElements() const {
    const Layout at = layout();
    std::vector<Element> elements{
        {accuracySpoken(), at.number, QAccessible::StaticText,
         inputs_.measured ? results_paint::countText(displayedAccuracy()) + "%" : QStringLiteral("—")},
        {captionText(), at.caption}};
    if (inputs_.deltaChip) elements.push_back({QString::fromStdString(inputs_.deltaChip->text), at.caption});
    const auto rows = figures();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        elements.push_back({rows[i].spoken + QStringLiteral(", ") + rows[i].label.toLower(), at.figures[i],
                            QAccessible::StaticText, rows[i].shown + QStringLiteral(" ") + rows[i].label});
    }
    return elements;
}

void DrillNumbersCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    results_paint::paintCardSurface(painter, QRectF(rect()));
    painter.setClipPath(continuousRoundedRect(QRectF(rect()), 16));
    const NcFonts& f = ncFonts();
    const Layout at = layout();

    // The large number and its "%", on one baseline; a dash for a target never typed.
    qreal baseline = at.number.top() + std::max(ncAscent(f.number), ncAscent(f.percent));
    const QString number = inputs_.measured ? results_paint::countText(displayedAccuracy()) : QStringLiteral("—");
    painter.setFont(f.number);
    painter.setPen(inputs_.measured ? tokens::white92() : tokens::white40());
    painter.drawText(QPointF(at.number.left(), baseline), number);
    if (inputs_.measured) {
        painter.setFont(f.percent);
        painter.setPen(tokens::white60());
        painter.drawText(QPointF(at.number.left() + ncWidth(f.number, number) + 2, baseline), QStringLiteral("%"));
    }

    // The caption and its chip.
    baseline = at.caption.top() + std::max(ncAscent(f.caption), ncAscent(f.chip));
    painter.setFont(f.caption);
    painter.setPen(tokens::white35());
    const QString caption = captionText();
    painter.drawText(QPointF(at.caption.left(), baseline), caption);
    if (inputs_.deltaChip) {
        const bool delta = inputs_.deltaChip->kind == DrillDeltaChip::Kind::delta;
        painter.setFont(f.chip);
        painter.setPen(!delta ? tokens::white35()
                              : inputs_.verdict == ResultVerdict::mastered ? tokens::green() : tokens::teal());
        painter.drawText(at.chip,
                         QFontMetricsF(f.chip).elidedText(QString::fromStdString(inputs_.deltaChip->text), Qt::ElideRight,
                                                          std::max<qreal>(0, at.caption.right() - at.chip.x())));
    }

    painter.fillRect(at.hairline, tokens::white06());

    const auto rows = figures();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QRectF& row = at.figures[i];
        const qreal rowBaseline = row.top() + std::max(ncAscent(f.value), ncAscent(f.label));
        painter.setFont(f.value);
        painter.setPen(tokens::white92());
        painter.drawText(QPointF(row.left(), rowBaseline), rows[i].shown);
        painter.setFont(f.label);
        painter.setPen(tokens::white35());
        painter.drawText(QPointF(row.right() - ncWidth(f.label, rows[i].label), rowBaseline), rows[i].label);
    }
}

}  // namespace tarnwick
