#include "ui/results/DrillRepChart.hpp"

#include <QBoxLayout>
#include <QPainter>

#include <cmath>

#include "shared/UnicodeText.hpp"
#include "ui/results/ResultsPaint.hpp"
#include "ui/shared/ChartTooltipAnchor.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/MotionPresets.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/words/KeystrokeReplayStrip.hpp"
#include "words/KeystrokeReplayStep.hpp"

namespace tarnwick {

namespace {

constexpr qreal kRcPaddingX = 18;
constexpr qreal kRcPaddingY = 14;
constexpr qreal kRcRhythmGap = 7;
constexpr qreal kRcBarsGap = 13;
constexpr qreal kRcCaptionGap = 10;
constexpr qreal kRcRhythmLineSpacing = 3;
constexpr qreal kRcSlotSpacing = 5;
constexpr qreal kRcMinimumBar = 6;
constexpr qreal kRcPlaceholderShare = 0.14;
constexpr qreal kRcBarRadius = 4;
constexpr qreal kRcBarStaggerMs = 28;
constexpr int kRcGrowMs = 260;

struct RcFonts {
    QFont header = withLetterSpacing(tokens::system10Semibold(), 0.9);
    QFont rhythm = tokens::system13Regular();
    QFont caption = tokens::system11Regular();
    QFont word = withLetterSpacing(tokens::system10Semibold(), 0.6);
    QFont verdict = tokens::mono16Bold();
    QFont duration = tokens::system11Regular();
};

const RcFonts& rcFonts() {
    static const RcFonts fonts;
    return fonts;
}

const QString& rcCaptionTail() {
    static const QString tail =
        QStringLiteral(" · taller = slower · dashed = your median pace · hover a bar to replay the word");
    return tail;
}

qreal rcLinesHeight(const QFont& font, int lines, qreal spacing) {
    if (lines <= 0) return 0;
    return lines * QFontMetricsF(font).height() + (lines - 1) * spacing;
}

// The first line of the rep panel, on one baseline: word, verdict, duration.
class RepTooltipHeadline final : public QWidget {
public:
    explicit RepTooltipHeadline(QStringList parts, bool clean, QWidget* parent = nullptr)
        : QWidget(parent), parts_(std::move(parts)), clean_(clean) {
        const RcFonts& f = rcFonts();
        const qreal ascent = std::max({QFontMetricsF(f.word).ascent(), QFontMetricsF(f.verdict).ascent(),
                                       QFontMetricsF(f.duration).ascent()});
        const qreal descent = std::max({QFontMetricsF(f.word).descent(), QFontMetricsF(f.verdict).descent(),
                                        QFontMetricsF(f.duration).descent()});
        baseline_ = ascent;
        setFixedHeight(static_cast<int>(std::ceil(ascent + descent)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const RcFonts& f = rcFonts();
        const QFont* fonts[] = {&f.word, &f.verdict, &f.duration};
        const QColor colors[] = {tokens::white35(), clean_ ? tokens::mint() : tokens::yellow(), tokens::white60()};
        qreal x = 0;
        for (int i = 0; i < 3 && i < parts_.size(); ++i) {
            painter.setFont(*fonts[i]);
            painter.setPen(colors[i]);
            const qreal room = std::max<qreal>(0, width() - x);
            const QString text = QFontMetricsF(*fonts[i]).elidedText(parts_[i], Qt::ElideRight, room);
            painter.drawText(QPointF(x, baseline_), text);
            x += QFontMetricsF(*fonts[i]).horizontalAdvance(text) + 6;
        }
    }

private:
    QStringList parts_;
    bool clean_;
    qreal baseline_ = 0;
};

}  // namespace

DrillRepChart::DrillRepChart(Inputs inputs, bool isVisible, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), revealed_(isVisible) {
    enableAccessibleElements();
    setObjectName(QStringLiteral("drillRepChart"));
    setAccessibleName(headerText());
    setMouseTracking(true);
    const int reps = static_cast<int>(inputs_.series.reps.size());
    grow_.setStartValue(0.0);
    grow_.setEndValue(static_cast<double>(kRcGrowMs + kRcBarStaggerMs * std::max(reps - 1, 0)));
    grow_.setDuration(kRcGrowMs + static_cast<int>(kRcBarStaggerMs) * std::max(reps - 1, 0));
    connect(&grow_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        growMs_ = value.toReal();
        update();
    });
    anchor_ = new ChartTooltipAnchor(
        this, hoverId(),
        [this](QPointF local, QRectF) -> std::optional<int> {
            const QRectF area = barArea();
            return repIndex(local - area.topLeft(), area.size(), inputs_.series.totalCount,
                            static_cast<int>(inputs_.series.reps.size()));
        },
        [this](int index) { return tooltipFor(index); }, nullptr, RepTooltipContent::look());
}

void DrillRepChart::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (motionReduced() || revealed_) growBars();
}

void DrillRepChart::setRevealed(bool revealed) {
    if (!revealed) return;
    revealed_ = true;
    if (isVisible()) growBars();
}

void DrillRepChart::growBars() {
    // Once per chart: nothing sets the bars back.
    if (std::exchange(animateBars_, true)) return;
    if (motionReduced()) {
        growMs_ = grow_.endValue().toReal();
        update();
        return;
    }
    grow_.start();
}

qreal DrillRepChart::barGrowth(int index) const {
    if (!animateBars_) return 0;
    if (motionReduced()) return 1;
    const qreal t = (growMs_ - kRcBarStaggerMs * index) / kRcGrowMs;
    return Motion::barRise().curve.valueForProgress(std::clamp<qreal>(t, 0, 1));
}

QString DrillRepChart::headerText() const {
    return QStringLiteral("HOW YOU DID ON ") + inputs_.target.toUpper() + QStringLiteral(", WORD BY WORD");
}

QString DrillRepChart::captionText() const {
    return QString::fromStdString(SlipClassifier::summary(inputs_.slip)) + rcCaptionTail();
}

QString DrillRepChart::hoverId() const { return QStringLiteral("post-drill-") + inputs_.target + QStringLiteral("-reps"); }

DrillRepChart::TextLayout DrillRepChart::textLayout() const {
    const RcFonts& f = rcFonts();
    const QRectF inner = QRectF(rect()).adjusted(kRcPaddingX, kRcPaddingY, -kRcPaddingX, -kRcPaddingY);
    TextLayout out;
    out.header = QRectF(inner.left(), inner.top(), inner.width(), QFontMetricsF(f.header).height());
    const int rhythmLines = static_cast<int>(
        results_paint::wrappedLines(QString::fromStdString(inputs_.rhythm.description()), f.rhythm, inner.width(), 2).size());
    out.rhythm = QRectF(inner.left(), out.header.bottom() + kRcRhythmGap, inner.width(),
                        rcLinesHeight(f.rhythm, rhythmLines, kRcRhythmLineSpacing));
    const int captionLines = static_cast<int>(results_paint::wrappedLines(captionText(), f.caption, inner.width(), 2).size());
    const qreal captionHeight = rcLinesHeight(f.caption, captionLines, 0);
    out.caption = QRectF(inner.left(), inner.bottom() - captionHeight, inner.width(), captionHeight);
    const qreal barsTop = out.rhythm.bottom() + kRcBarsGap;
    out.bars = QRectF(inner.left(), barsTop, inner.width(), std::max<qreal>(0, out.caption.top() - kRcCaptionGap - barsTop));
    return out;
}

QRectF DrillRepChart::barArea() const { return textLayout().bars; }

QRectF DrillRepChart::slotRect(int index) const {
    const QRectF area = barArea();
    const int slots = std::max(inputs_.series.totalCount, 1);
    const qreal slotWidth = std::max<qreal>(0, (area.width() - kRcSlotSpacing * (slots - 1)) / slots);
    const qreal left = area.left() + index * (slotWidth + kRcSlotSpacing);
    qreal height = std::max(area.height() * kRcPlaceholderShare, kRcMinimumBar);
    if (index < static_cast<int>(inputs_.series.reps.size())) {
        const double percent = inputs_.series.normalizedBarHeightsPercent[static_cast<std::size_t>(index)];
        height = std::max(area.height() * percent / 100, kRcMinimumBar);
    }
    return {left, area.bottom() - height, slotWidth, height};
}

std::optional<int> DrillRepChart::repIndex(QPointF point, QSizeF size, int totalCount, int repCount) {
    if (totalCount < 1 || point.x() < 0 || point.y() < 0 || point.x() >= size.width() || point.y() >= size.height()) {
        return std::nullopt;
    }
    const qreal slotWidth = std::max<qreal>(size.width() / totalCount, 1);
    const int position = std::clamp(static_cast<int>(point.x() / slotWidth), 0, totalCount - 1);
    if (position >= repCount) return std::nullopt;
    return position;
}

std::set<std::string> DrillRepChart::targetLetters() const {
    std::set<std::string> letters;
    for (const QChar c : inputs_.target.toLower()) {
        if (c.isLetter()) letters.insert(QString(c).toStdString());
    }
    return letters;
}

long long DrillRepChart::roundedMs(double ms) { return std::llround(ms); }

QString DrillRepChart::barLabel(const DrillRep& rep) {
    return QStringLiteral("word %1, %2, %3 ms")
        .arg(QString::fromStdString(rep.word), rep.clean ? QStringLiteral("clean") : QStringLiteral("slip"))
        .arg(roundedMs(rep.durationMs));
}

QWidget* DrillRepChart::tooltipFor(int index) const {
    const auto& reps = inputs_.series.reps;
    if (index < 0 || index >= static_cast<int>(reps.size())) return new QWidget;
    return new RepTooltipContent(reps[static_cast<std::size_t>(index)], targetLetters());
}

std::vector<AccessibleElementSource::Element> DrillRepChart::accessibleElements() const {
    const TextLayout at = textLayout();
    std::vector<Element> elements{{headerText(), at.header},
                                  {QString::fromStdString(inputs_.rhythm.description()), at.rhythm}};
    const auto& reps = inputs_.series.reps;
    for (int i = 0; i < std::max(inputs_.series.totalCount, static_cast<int>(reps.size())); ++i) {
        const QString label = i < static_cast<int>(reps.size()) ? barLabel(reps[static_cast<std::size_t>(i)])
                                                                 : QStringLiteral("word not completed");
        elements.push_back({label, slotRect(i)});
    }
    elements.push_back({captionText(), at.caption});
    return elements;
}

void DrillRepChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    results_paint::paintCardSurface(painter, QRectF(rect()));
    painter.setClipPath(continuousRoundedRect(QRectF(rect()), 16));
    const RcFonts& f = rcFonts();
    const TextLayout at = textLayout();

    painter.setFont(f.header);
    painter.setPen(tokens::white35());
    painter.drawText(at.header, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(f.header).elidedText(headerText(), Qt::ElideRight, at.header.width()));

    painter.setFont(f.rhythm);
    painter.setPen(tokens::white60());
    qreal y = at.rhythm.top();
    for (const QString& line :
         results_paint::wrappedLines(QString::fromStdString(inputs_.rhythm.description()), f.rhythm, at.rhythm.width(), 2)) {
        painter.drawText(QRectF(at.rhythm.left(), y, at.rhythm.width(), QFontMetricsF(f.rhythm).height()),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        y += QFontMetricsF(f.rhythm).height() + kRcRhythmLineSpacing;
    }

    // The median line lies under the bars.
    const QRectF area = at.bars;
    if (const auto median = inputs_.series.medianCleanLineHeightPercent) {
        const qreal lineY = area.bottom() - area.height() * *median / 100;
        QPen dashed(tokens::withOpacity(tokens::aqua(), 0.6), 1);
        dashed.setDashPattern({4, 5});
        painter.setPen(dashed);
        painter.drawLine(QPointF(area.left(), lineY), QPointF(area.right(), lineY));
    }

    const auto& reps = inputs_.series.reps;
    const int slots = std::max(inputs_.series.totalCount, static_cast<int>(reps.size()));
    for (int i = 0; i < slots; ++i) {
        const QRectF slot = slotRect(i);
        if (i >= static_cast<int>(reps.size())) {
            // A word the drill never reached.
            painter.fillPath(continuousRoundedRect(slot, kRcBarRadius), tokens::white04());
            QPen dashed(tokens::white08(), 1);
            dashed.setDashPattern({3, 3});
            painter.setPen(dashed);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(insetContinuousRoundedRect(slot, kRcBarRadius, 1));
            continue;
        }
        const qreal growth = barGrowth(i);
        if (growth <= 0) continue;
        // Grows from its bottom edge, fading in as it rises.
        const QRectF bar(slot.left(), slot.bottom() - slot.height() * growth, slot.width(), slot.height() * growth);
        painter.save();
        painter.setOpacity(std::clamp<qreal>(growth, 0, 1));
        if (reps[static_cast<std::size_t>(i)].clean) {
            QLinearGradient fill(0, bar.top(), 0, bar.bottom());
            fill.setColorAt(0, tokens::mint());
            fill.setColorAt(1, tokens::teal());
            painter.fillPath(continuousRoundedRect(bar, kRcBarRadius), fill);
        } else {
            painter.fillPath(continuousRoundedRect(bar, kRcBarRadius), tokens::withOpacity(tokens::salmon(), 0.2));
            painter.setPen(QPen(tokens::salmon(), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(insetContinuousRoundedRect(bar, kRcBarRadius, 1.5));
        }
        painter.restore();
    }

    painter.setFont(f.caption);
    painter.setPen(tokens::white35());
    y = at.caption.top();
    for (const QString& line : results_paint::wrappedLines(captionText(), f.caption, at.caption.width(), 2)) {
        painter.drawText(QRectF(at.caption.left(), y, at.caption.width(), QFontMetricsF(f.caption).height()),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        y += QFontMetricsF(f.caption).height();
    }
}

// --- the rep's hover panel

RepTooltipContent::RepTooltipContent(const DrillRep& rep, const std::set<std::string>& highlighting, QWidget* parent)
    : QWidget(parent),
      word_(QString::fromStdString(rep.word)),
      clean_(rep.clean),
      durationMs_(DrillRepChart::roundedMs(rep.durationMs)) {
    setObjectName(QStringLiteral("repTooltip"));
    const FloatingPanelLook frame = look();
    setFixedWidth(kWidth - frame.padding.left() - frame.padding.right());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(new RepTooltipHeadline(headline(), clean_));
    layout->addSpacing(2);
    replay_ = new KeystrokeReplayStrip(KeystrokeReplayStep::fromDrillKeystrokes(rep.keystrokes, highlighting),
                                       KeystrokeReplayStrip::Style::tooltip, true);
    layout->addWidget(replay_);
    setAccessibleName(headline().join(QLatin1Char(' ')));
}

FloatingPanelLook RepTooltipContent::look() {
    FloatingPanelLook look;
    look.cornerRadius = 6;
    look.fill = tokens::withOpacity(QColor(12, 18, 20), 0.96);
    look.border = tokens::withOpacity(Qt::white, 0.14);
    look.borderWidth = 1;
    return look;
}

QStringList RepTooltipContent::headline() const {
    return {word_.toUpper(), clean_ ? QStringLiteral("clean") : QStringLiteral("slip"),
            QStringLiteral("%1ms").arg(durationMs_)};
}

}  // namespace tarnwick
