#include "ui/overview/OverviewCards.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QHideEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "shared/CountUpText.hpp"
#include "shared/Formatters.hpp"
#include "ui/overview/OverviewCardText.hpp"
#include "ui/shared/Buttons.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/FloatingPanels.hpp"
#include "ui/shared/InfoTooltip.hpp"
#include "ui/shared/LanguageAccuracyViews.hpp"
#include "ui/shared/MotionPresets.hpp"
#include "ui/shared/Pills.hpp"
#include "ui/shared/PanelHoverAnchor.hpp"
#include "ui/shared/SparkLine.hpp"
#include "ui/shared/StatCardContent.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick {

namespace {

QString ovText(const std::string& text) { return QString::fromStdString(text); }

const QColor& ovToneColor(overview::Tone tone) {
    switch (tone) {
        case overview::Tone::teal: return tokens::teal();
        case overview::Tone::yellow: return tokens::yellow();
        case overview::Tone::orange: return tokens::orange();
    }
    return tokens::teal();
}

QLabel* ovLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setAccessibleName(text);
    return label;
}

QFont ovFigureFont(const QFont& base, qreal tracking) {
    QFont font = base;
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

// The tab's reveal: 0.4 s ease-out.
MotionTiming ovRevealTiming() { return {easeOutCurve(), 400}; }

QWidget* ovInfo(const QString& text) { return new InfoTooltip(text); }

StatDetailRow* ovDetailRow(const std::string& leftLabel, const std::string& leftValue, const std::string& rightLabel,
                         const std::string& rightValue) {
    auto* row = new StatDetailRow({ovText(leftLabel), ovText(leftValue), false}, {ovText(rightLabel), ovText(rightValue), true});
    row->setAccessibleName(ovText(leftLabel + " " + leftValue + ", " + rightLabel + " " + rightValue));
    return row;
}

void ovAddComparison(QVBoxLayout* column, const std::optional<TrendComparison>& comparison) {
    if (!comparison) return;
    auto* label = new TrendComparisonLabel(*comparison);
    label->setAccessibleName(label->text());
    column->addWidget(label);
}

QPixmap ovRoundedIcon(const QIcon& icon, int side, qreal devicePixelRatio) {
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), 6, 6);
    painter.setClipPath(clip);
    icon.paint(&painter, QRect(0, 0, side, side));
    return pixmap;
}

QLabel* ovIconLabel(const QIcon& icon, int side) {
    auto* label = new QLabel;
    label->setFixedSize(side, side);
    label->setPixmap(ovRoundedIcon(icon, side, 2.0));
    label->setScaledContents(true);
    return label;
}

}  // namespace

QLabel* overviewLabel(const QString& text, const QFont& font, const QColor& color) {
    return ovLabel(text, font, color);
}

QFont overviewFigureFont(const QFont& base, qreal tracking) { return ovFigureFont(base, tracking); }

StatDetailRow* overviewDetailRow(const std::string& leftLabel, const std::string& leftValue,
                                 const std::string& rightLabel, const std::string& rightValue) {
    return ovDetailRow(leftLabel, leftValue, rightLabel, rightValue);
}

void addOverviewComparison(QVBoxLayout* column, const std::optional<TrendComparison>& comparison) {
    ovAddComparison(column, comparison);
}

QColor correctionRateColor(double rate) { return ovToneColor(overview::correctionRateTone(rate)); }

// MARK: figure

OverviewFigure::OverviewFigure(Kind kind, int decimals, const QFont& font, QWidget* parent)
    : CountUpNumber(kind, 0, parent), kind_(kind), decimals_(decimals) {
    setDecimals(decimals);
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void OverviewFigure::setFlatColor(const QColor& color) {
    flat_ = color;
    update();
}

void OverviewFigure::setFixedText(const QString& text) {
    fixed_ = text;
    updateGeometry();
    update();
}

QString OverviewFigure::finalText() const {
    if (fixed_) return *fixed_;
    return ovText(kind_ == Kind::duration ? countUpDurationText(targetValue()) : countUpNumberText(targetValue(), decimals_));
}

QSize OverviewFigure::sizeHint() const {
    const QFontMetricsF metrics(font());
    const qreal wide = std::max(metrics.horizontalAdvance(finalText()), metrics.horizontalAdvance(shownText()));
    return {int(std::ceil(wide)) + 4, int(std::ceil(metrics.height()))};
}

void OverviewFigure::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    if (flat_) {
        painter.setPen(*flat_);
    } else {
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, QColor(255, 255, 255));
        fill.setColorAt(1, tokens::white70());
        painter.setPen(QPen(QBrush(fill), 1));
    }
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

// MARK: split bar

TimeLostSplitBar::TimeLostSplitBar(double cleanMs, double lostMs, double lostPct, QWidget* parent)
    : QWidget(parent), cleanMs_(cleanMs), lostMs_(lostMs), lostPct_(lostPct) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(cleanText() + QStringLiteral(", ") + lostText() + QStringLiteral(" lost"));
}

std::pair<double, double> TimeLostSplitBar::segmentWidths(double cleanMs, double lostMs, double width) {
    const double total = cleanMs + lostMs;
    const double fraction = total > 0 ? lostMs / total : 0;
    const double minimum = fraction > 0 ? 2 : 0;
    const double lost = std::max(minimum, fraction * width);
    return {std::max(0.0, width - lost), lost};
}

QString TimeLostSplitBar::cleanText() const { return ovText(formatCompactDuration(cleanMs_ / 1000) + " clean"); }

QString TimeLostSplitBar::lostText() const { return ovText(overview::percentText(lostPct_)); }

QSize TimeLostSplitBar::sizeHint() const {
    return {160, 6 + 4 + int(std::ceil(QFontMetricsF(tokens::system10Medium()).height()))};
}

QSize TimeLostSplitBar::minimumSizeHint() const { return {0, sizeHint().height()}; }

void TimeLostSplitBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar(0, 0, width(), 6);
    const auto [clean, lost] = segmentWidths(cleanMs_, lostMs_, bar.width());
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(bar, 3, 3);
    painter.setClipPath(clip);
    painter.fillRect(QRectF(0, 0, clean, 6), tokens::withOpacity(tokens::teal(), 0.3));
    painter.fillRect(QRectF(clean, 0, lost, 6), tokens::withOpacity(tokens::orange(), 0.7));
    painter.restore();

    painter.setFont(tokens::system10Medium());
    const QRectF legend(0, 10, width(), height() - 10);
    painter.setPen(tokens::withOpacity(tokens::teal(), 0.5));
    painter.drawText(legend, Qt::AlignLeft | Qt::AlignVCenter, cleanText());
    painter.setPen(tokens::withOpacity(tokens::orange(), 0.7));
    painter.drawText(legend, Qt::AlignRight | Qt::AlignVCenter, lostText());
}

// MARK: card frame

OverviewCard::OverviewCard(const QString& title, const QString& accessibleTitle, const QString& info, int spacing,
                           QWidget* parent)
    : GlassCard(std::nullopt, parent), accessibleTitle_(accessibleTitle), spacing_(spacing) {
    setAccessibleName(accessibleTitle);
    header_ = new CardHeader(title, tokens::white60(), ovInfo(info));
    contentLayout()->setSpacing(spacing);
    contentLayout()->addWidget(header_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void OverviewCard::setInputs(const OverviewCardInputs& inputs) {
    if (inputs_ == inputs) return;
    // The reveal of unchanged figures starts their count in the body on
    // screen: a new body would be laid out and painted whole in the tab's
    // first frames.
    if (inputs_ && !inputs_->animateValues && inputs.animateValues && inputs_->range == inputs.range &&
        inputs_->data == inputs.data) {
        inputs_ = inputs;
        reveal();
        return;
    }
    countUpPending_ = (!inputs_ || !inputs_->animateValues) && inputs.animateValues;
    inputs_ = inputs;
    rebuild();
}

void OverviewCard::reveal() {
    for (const auto& held : std::exchange(held_, {})) {
        if (!held.figure) continue;
        held.figure->setValue(held.value, ovRevealTiming());
        held.figure->setAccessibleName(accessibleTitle_ + QStringLiteral(": ") + held.figure->finalText() + held.suffix);
        held.figure->updateGeometry();
    }
}

void OverviewCard::setFigureValue(OverviewFigure* figure, double value, const OverviewCardInputs& inputs, bool countUp,
                                  const QString& suffix) {
    if (inputs.animateValues) figure->setValue(value, countUp ? std::optional(ovRevealTiming()) : std::nullopt);
    else held_.push_back({figure, value, suffix});
    figure->setAccessibleName(accessibleTitle_ + QStringLiteral(": ") + figure->finalText() + suffix);
}

void OverviewCard::rebuild() {
    if (!inputs_) return;
    held_.clear();
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget;
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing_);
    buildBody(column, *inputs_, std::exchange(countUpPending_, false));
    contentLayout()->addWidget(body_, 1);
}

QStringList OverviewCard::bodyTexts() const {
    QStringList texts;
    if (!body_) return texts;
    for (auto* child : body_->findChildren<QWidget*>()) {
        if (auto* figure = qobject_cast<OverviewFigure*>(child)) {
            texts << figure->shownText();
        } else if (auto* label = qobject_cast<QLabel*>(child)) {
            if (!label->text().isEmpty()) texts << label->text();
        } else if (auto* trend = qobject_cast<TrendComparisonLabel*>(child)) {
            texts << trend->text();
        } else if (auto* row = qobject_cast<StatDetailRow*>(child)) {
            texts << row->accessibleName();
        } else if (auto* bar = qobject_cast<TimeLostSplitBar*>(child)) {
            texts << bar->cleanText() << bar->lostText();
        }
    }
    return texts;
}

void OverviewCard::addEmptyState(QVBoxLayout* column, const QString& message) {
    auto* group = new QWidget;
    auto* inner = new QVBoxLayout(group);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(4);
    inner->addWidget(ovLabel(QStringLiteral("--"), tokens::system28Bold(), tokens::white40()));
    inner->addStretch(1);
    inner->addWidget(ovLabel(message, tokens::system10Medium(), tokens::white40()));
    column->addWidget(group, 1);
}

OverviewFigure* OverviewCard::addFigure(QVBoxLayout* column, CountUpNumber::Kind kind, double value, int decimals,
                                        const OverviewCardInputs& inputs, bool countUp, QWidget* trailing) {
    auto* figure = new OverviewFigure(kind, decimals, ovFigureFont(tokens::system28Bold(), -0.84));
    setFigureValue(figure, value, inputs, countUp);
    auto* row = new QHBoxLayout;
    row->setSpacing(trailing ? 2 : 6);
    row->addWidget(figure, 0, Qt::AlignBottom);
    if (trailing) row->addWidget(trailing, 0, Qt::AlignBottom);
    row->addStretch(1);
    column->addLayout(row);
    return figure;
}

// MARK: correction rate

CorrectionRateCard::CorrectionRateCard(QWidget* parent)
    : OverviewCard(QStringLiteral("CORRECTION RATE"), QStringLiteral("Correction rate"),
                   QStringLiteral("Number of corrections per 100 keystrokes."), 8, parent) {}

QColor CorrectionRateCard::rateColor() const {
    return correctionRateColor(inputs() ? inputs()->data.correctionRate : 0);
}

void CorrectionRateCard::buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs, bool countUp) {
    const auto& data = inputs.data;
    if (!data.hasKeystrokeData) {
        addEmptyState(column, QStringLiteral("Keep typing..."));
        return;
    }
    const QColor color = correctionRateColor(data.correctionRate);
    auto* unit = ovLabel(QStringLiteral("per 100 keys"), tokens::system11Medium(), tokens::withOpacity(color, 0.5));
    auto* figure = addFigure(column, CountUpNumber::Kind::number, data.correctionRate, 1, inputs, countUp, unit);
    figure->setFlatColor(color);
    auto* spark = new SparkLine(data.correctionSparkData, color);
    spark->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(spark, 1);
}

// MARK: peak WPM

PeakWpmCard::PeakWpmCard(QWidget* parent)
    : OverviewCard(QStringLiteral("WPM"), QStringLiteral("WPM"),
                   QStringLiteral("Your sustained typing speed: the 90th percentile of long (40+ character) typing "
                                  "bursts. Real-world output, which includes short fragments and pauses, is shown "
                                  "below."),
                   8, parent) {}

void PeakWpmCard::buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs, bool countUp) {
    const auto& data = inputs.data;
    if (!data.flowWpm || !std::isfinite(*data.flowWpm)) {
        addEmptyState(column, QStringLiteral("Keep typing..."));
        return;
    }
    addFigure(column, CountUpNumber::Kind::number, *data.flowWpm, 0, inputs, countUp);
    column->addStretch(1);
    ovAddComparison(column, data.wpmComparison);
    const bool today = inputs.range == OverviewTimeRange::today;
    column->addWidget(ovDetailRow("Output", data.hasWpmData ? overview::wpmText(data.wpm) : "--",
                                today ? "Daily avg" : "Best", today ? data.wpmDailyAvg : data.wpmBest));
}

// MARK: time lost

TimeLostCard::TimeLostCard(QWidget* parent)
    : OverviewCard(QStringLiteral("TIME LOST"), QStringLiteral("Time lost"),
                   QStringLiteral("Extra time spent correcting mistakes compared to clean typing."), 8, parent) {}

void TimeLostCard::buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs, bool countUp) {
    const auto& data = inputs.data;
    if (!data.hasTimeLostData) {
        addEmptyState(column, QStringLiteral("Keep typing..."));
        return;
    }
    // A lost time that is not a number counts as none rather than as a wrong figure.
    const double seconds = std::isfinite(data.timeLostMs) ? data.timeLostMs / 1000 : 0;
    addFigure(column, CountUpNumber::Kind::duration, seconds, 0, inputs, countUp);
    column->addWidget(new TimeLostSplitBar(data.cleanTypingMs, data.timeLostMs, data.timeLostPct));
    column->addStretch(1);
    ovAddComparison(column, data.timeLostComparison);
    column->addWidget(ovDetailRow("of", overview::totalTypedText(data), "Corrections",
                                std::to_string(data.correctedWordCount)));
}

// MARK: words typed

WordsTypedCard::WordsTypedCard(QWidget* parent)
    : OverviewCard(QStringLiteral("WORDS TYPED"), QStringLiteral("Words typed"),
                   QStringLiteral("Total words typed across all tracked apps in this period."), 8, parent) {}

void WordsTypedCard::buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs, bool countUp) {
    const auto& data = inputs.data;
    if (data.words >= 10000) {
        auto* figure = addFigure(column, CountUpNumber::Kind::number, 0, 0, inputs, false);
        figure->setFixedText(ovText(formatCompactCount(data.words)));
        figure->setAccessibleName(accessibleTitle_ + QStringLiteral(": ") + figure->finalText());
    } else {
        addFigure(column, CountUpNumber::Kind::number, data.words, 0, inputs, countUp);
    }
    column->addStretch(1);
    if (data.wordsComparison) {
        TrendComparison comparison;
        comparison.delta = double(data.wordsComparison->percent);
        comparison.isPositive = data.wordsComparison->isUp;
        comparison.label = data.wordsComparison->label;
        ovAddComparison(column, comparison);
    }
    const bool today = inputs.range == OverviewTimeRange::today;
    column->addWidget(ovDetailRow(overview::wordsRangeLabel(inputs.range), data.wordsAvg,
                                today ? "Daily avg" : "Best", today ? data.wordsDailyAvg : data.wordsBest));
}

// MARK: word accuracy

WordAccuracyCard::WordAccuracyCard(RowsFetch fetch, QWidget* parent)
    : OverviewCard(QStringLiteral("WORD ACCURACY"), QStringLiteral("Word accuracy"),
                   QStringLiteral("Words committed without corrections or misspellings. Keystroke accuracy is "
                                  "shown below."),
                   8, parent),
      fetch_(std::move(fetch)) {
    hoverDelay_.setSingleShot(true);
    hoverDelay_.setInterval(hoverDelayMs);
    connect(&hoverDelay_, &QTimer::timeout, this, [this] {
        if (!inputs() || !fetch_) return;
        const auto generation = hoverGeneration_;
        loadPending_ = true;
        fetch_(inputs()->range, [guard = QPointer<WordAccuracyCard>(this), generation](auto rows) {
            if (guard) guard->rowsArrived(generation, std::move(rows));
        });
    });
}

void WordAccuracyCard::setLanguages(std::vector<std::string> displayNames) {
    if (languages_ == displayNames) return;
    languages_ = std::move(displayNames);
    if (languages_.size() < 2) accuracyHoverChanged(false);
    rebuild();
}

void WordAccuracyCard::setRescoring(bool running, double progress) {
    if (!std::isfinite(progress)) progress = 0;
    progress = std::clamp(progress, 0.0, 1.0);
    if (rescoring_ == running && (!running || progress_ == progress)) return;
    rescoring_ = running;
    progress_ = progress;
    rebuild();
}

void WordAccuracyCard::sortLanguageAccuracyRows(std::vector<LanguageAccuracyRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const LanguageAccuracyRow& a, const LanguageAccuracyRow& b) {
        const bool aUnknown = a.code == "unknown";
        const bool bUnknown = b.code == "unknown";
        if (aUnknown != bUnknown) return bUnknown;
        if (aUnknown) return false;
        return a.wordCount > b.wordCount;
    });
}

void WordAccuracyCard::accuracyHoverChanged(bool hovering) {
    // Every change drops the pending load; only a load that finishes after
    // 0.3 s of rest, uncancelled, opens the panel.
    ++hoverGeneration_;
    hoverDelay_.stop();
    loadPending_ = false;
    if (languages_.size() < 2 || !hovering) {
        closePanel();
        return;
    }
    hoverDelay_.start();
}

void WordAccuracyCard::rowsArrived(std::uint64_t generation, std::vector<LanguageAccuracyRow> rows) {
    if (generation != hoverGeneration_ || !loadPending_) return;
    loadPending_ = false;
    sortLanguageAccuracyRows(rows);
    languageAccuracyRows_ = std::move(rows);
    showAccuracyTooltip_ = true;
    if (figureGroup_ && figureGroup_->isVisible()) {
        FloatingPanels::showBelow(new LanguageAccuracyTooltipContent(languageAccuracyRows_), "overview-word-accuracy",
                                  figureGroup_);
    }
}

void WordAccuracyCard::closePanel() {
    if (!showAccuracyTooltip_) return;
    showAccuracyTooltip_ = false;
    if (auto* panels = FloatingPanels::existingPanels()) panels->hide("overview-word-accuracy");
}

void WordAccuracyCard::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) accuracyHoverChanged(false);
    OverviewCard::hideEvent(event);
}

void WordAccuracyCard::buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs, bool countUp) {
    const auto& data = inputs.data;
    if (!data.hasKeystrokeData) {
        figureGroup_.clear();
        addEmptyState(column, QStringLiteral("Keep typing..."));
        return;
    }
    auto* group = new QWidget;
    auto* groupRow = new QHBoxLayout(group);
    groupRow->setContentsMargins(0, 0, 0, 0);
    groupRow->setSpacing(2);
    auto* figure = new OverviewFigure(CountUpNumber::Kind::number, 1, ovFigureFont(tokens::system28Bold(), -0.84));
    setFigureValue(figure, data.wordAccuracy, inputs, countUp, QStringLiteral("%"));
    groupRow->addWidget(figure, 0, Qt::AlignBottom);
    groupRow->addWidget(ovLabel(QStringLiteral("%"), tokens::system14Medium(), tokens::white50()), 0, Qt::AlignBottom);
    if (rescoring_) {
        auto* effect = new QGraphicsOpacityEffect(group);
        effect->setOpacity(0.6);
        group->setGraphicsEffect(effect);
    }
    new PanelHoverAnchor(
        group, [this](QWidget*) { accuracyHoverChanged(true); }, [this] { accuracyHoverChanged(false); });
    figureGroup_ = group;
    auto* row = new QHBoxLayout;
    row->addWidget(group);
    row->addStretch(1);
    column->addLayout(row);

    if (languages_.size() >= 2) {
        std::string summary;
        for (const auto& name : languages_) summary += (summary.empty() ? "" : ", ") + name;
        auto* line = ovLabel(ovText(summary), tokens::system10Medium(), tokens::white30());
        line->setAccessibleName(ovText("Active languages: " + summary));
        column->addWidget(line);
    }
    if (rescoring_) {
        auto* progressRow = new QWidget;
        progressRow->setAccessibleName(QStringLiteral("Updating scores"));
        auto* rowLayout = new QHBoxLayout(progressRow);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(6);
        auto* bar = new QProgressBar;
        bar->setRange(0, 1000);
        bar->setValue(int(std::lround(progress_ * 1000)));
        bar->setTextVisible(false);
        bar->setFixedSize(60, 4);
        bar->setStyleSheet(QStringLiteral("QProgressBar { background: rgba(255,255,255,0.1); border: none; "
                                          "border-radius: 2px; } QProgressBar::chunk { background: rgb(56,178,172); "
                                          "border-radius: 2px; }"));
        rowLayout->addWidget(bar, 0, Qt::AlignVCenter);
        rowLayout->addWidget(ovLabel(QStringLiteral("Updating scores\u2026"), tokens::system10Medium(),
                                      tokens::white30()));
        rowLayout->addStretch(1);
        column->addWidget(progressRow);
    }
    column->addStretch(1);
    ovAddComparison(column, data.accuracyComparison);
    column->addWidget(ovDetailRow(overview::accuracyRangeLabel(inputs.range), data.wordAccuracyAvg, "Keystroke",
                                overview::percentText(data.accuracy)));
}

// MARK: apps

QIcon genericAppIcon(const std::string&) { return QIcon::fromTheme(QStringLiteral("application-x-executable")); }

void addAppRowContent(QHBoxLayout* row, const AppCardData& app, const AppIconProvider& icons, int iconSize,
                      const QFont& nameFont, const QFont& wordsFont) {
    row->addWidget(ovIconLabel(icons ? icons(app.id) : genericAppIcon(app.id), iconSize));
    auto* name = ovLabel(ovText(app.displayName), nameFont, tokens::white95());
    name->setTextFormat(Qt::PlainText);
    row->addWidget(name);
    row->addStretch(1);
    row->addWidget(ovLabel(ovText(overview::appWordsText(app.wordCount)), wordsFont, tokens::white60()));
}

AppRowDetailPanel::AppRowDetailPanel(const AppCardData& app, const AppIconProvider& icons, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("appRowDetailPanel"));
    setFixedWidth(240);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* title = new QHBoxLayout;
    title->setSpacing(10);
    title->addWidget(ovIconLabel(icons ? icons(app.id) : genericAppIcon(app.id), 32));
    auto* name = ovLabel(ovText(app.displayName), tokens::system14Semibold(), tokens::white95());
    name->setTextFormat(Qt::PlainText);
    title->addWidget(name, 1);
    column->addLayout(title);

    auto* stats = new QHBoxLayout;
    stats->setSpacing(16);
    const auto statColumn = [&](const QString& label, const QString& value, std::optional<double> delta) {
        auto* box = new QVBoxLayout;
        box->setSpacing(2);
        box->addWidget(ovLabel(label, tokens::system10Medium(), tokens::white40()));
        auto* line = new QHBoxLayout;
        line->setSpacing(4);
        QFont valueFont = tokens::system16Bold();
        valueFont.setStyleHint(QFont::Monospace);
        line->addWidget(ovLabel(value, valueFont, tokens::white95()));
        if (delta) {
            line->addWidget(ovLabel(ovText(overview::deltaWpmText(*delta)), tokens::system11Medium(), deltaColor(*delta)));
        }
        line->addStretch(1);
        box->addLayout(line);
        stats->addLayout(box);
    };
    statColumn(QStringLiteral("Output"), ovText(overview::wholeNumberText(app.wpm)), app.deltaWpm);
    const std::string accuracy = overview::wholeNumberText(app.accuracy);
    statColumn(QStringLiteral("Accuracy"), ovText(accuracy == "--" ? accuracy : accuracy + "%"), std::nullopt);
    statColumn(QStringLiteral("Words"), ovText(formatCompactCount(double(app.wordCount))), std::nullopt);
    stats->addStretch(1);
    column->addLayout(stats);
    adjustSize();
}

// The floating panel itself draws nothing: its white texts need the panels'
// dark surface under them.
void AppRowDetailPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    FloatingPanelSurface::paintSurface(painter, QRectF(rect()));
}

QColor AppRowDetailPanel::deltaColor(double delta) {
    if (delta > 0) return tokens::teal();
    if (delta < 0) return tokens::yellow();
    return tokens::white40();
}

TopAppsCard::TopAppsCard(AppIconProvider icons, QWidget* parent)
    : OverviewCard(QStringLiteral("TOP APPS"), QStringLiteral("Top apps"),
                   QStringLiteral("Your top apps by words typed. Hover a row for speed and accuracy details."), 0,
                   parent),
      icons_(std::move(icons)) {}

std::vector<QWidget*> TopAppsCard::rows() const {
    std::vector<QWidget*> result;
    if (!body()) return result;
    for (auto* child : body()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->objectName() == QLatin1String("appRow")) result.push_back(child);
    }
    return result;
}

void TopAppsCard::showDetailPanel(QWidget* row, const AppCardData& app) {
    // Outside a window the row still takes ownership (and closes any other
    // panel), so its exit clears it.
    const bool inWindow = row && row->isVisible();
    FloatingPanels::showBelow(inWindow ? new AppRowDetailPanel(app, icons_) : nullptr, panelOwner(app),
                              inWindow ? row : nullptr);
}

void TopAppsCard::hideDetailPanel(const AppCardData& app) {
    if (auto* panels = FloatingPanels::existingPanels()) panels->hide(panelOwner(app));
}

void TopAppsCard::buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs, bool) {
    const auto& apps = inputs.data.appsCard;
    if (apps.topApps.empty()) {
        column->addStretch(1);
        column->addWidget(ovLabel(QStringLiteral("No apps yet"), tokens::system10Medium(), tokens::white40()));
        column->addStretch(1);
        return;
    }
    const std::size_t shown = apps.topApps.size() < 4 ? apps.topApps.size() : 3;
    for (std::size_t i = 0; i < shown; ++i) {
        const AppCardData app = apps.topApps[i];
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("appRow"));
        row->setAccessibleName(ovText(app.displayName + ", " + overview::appWordsText(app.wordCount)));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 6, 0, 6);
        layout->setSpacing(8);
        addAppRowContent(layout, app, icons_, 38, tokens::system14Medium(), tokens::system13Medium());
        // Entering and leaving act on the next turn of the event loop, in the
        // order they came; the owner check keeps a late exit from closing the
        // panel of the row entered since.
        QPointer<TopAppsCard> card(this);
        new PanelHoverAnchor(
            row,
            [card, app](QWidget* region) {
                QPointer<QWidget> target(region);
                QMetaObject::invokeMethod(
                    card, [card, target, app] { if (card) card->showDetailPanel(target, app); }, Qt::QueuedConnection);
            },
            [card, app] {
                QMetaObject::invokeMethod(
                    card, [card, app] { if (card) card->hideDetailPanel(app); }, Qt::QueuedConnection);
            });
        column->addWidget(row);
    }
    column->addStretch(1);
    column->addWidget(ovLabel(ovText(overview::appsFooterText(apps)), tokens::system10Medium(), tokens::white40()));
}

// MARK: up next

namespace {

// A 3-wide rounded bar in the severity colour at 80 %.
class OvSeverityBar final : public QWidget {
public:
    explicit OvSeverityBar(QColor color) : color_(std::move(color)) {
        setFixedWidth(3);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens::withOpacity(color_, 0.8));
        painter.drawRoundedRect(QRectF(0, 2, width(), height() - 4), 2, 2);
    }

private:
    QColor color_;
};

class OvDivider final : public QWidget {
public:
    OvDivider() {
        setObjectName(QStringLiteral("upNextDivider"));
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), tokens::white06()); }
};

// The plain "×" that hides the card.
class OvDismissButton final : public QAbstractButton {
public:
    OvDismissButton() {
        setAccessibleName(QStringLiteral("Dismiss Up Next"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(14, 14);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintSymbol(painter, QRectF(2.5, 2.5, 9, 9), "xmark", tokens::white40());
    }
};

}  // namespace

UpNextCard::UpNextCard(Actions actions, QWidget* parent)
    : GlassCard(std::nullopt, parent), actions_(std::move(actions)), dismissButton_(new OvDismissButton) {
    setObjectName(QStringLiteral("upNextCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    contentLayout()->setSpacing(6);
    contentLayout()->addWidget(new CardHeader(QStringLiteral("UP NEXT"), tokens::white60(), dismissButton_));
    connect(dismissButton_, &QAbstractButton::clicked, this, [this] {
        if (actions_.dismiss) actions_.dismiss();
    });
    rebuild();
}

void UpNextCard::setInputs(UpNextInputs inputs) {
    inputs_ = std::move(inputs);
    rebuild();
}

QColor UpNextCard::severityColor(double severity) { return ovToneColor(overview::severityTone(severity)); }

QColor UpNextCard::accuracyColor(double baselineAccuracy) {
    return ovToneColor(overview::baselineAccuracyTone(baselineAccuracy));
}

void UpNextCard::rebuild() {
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    actionButton_.clear();
    body_ = new QWidget;
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const std::vector<DrillDiagnosis> items = inputs_.items.value_or(std::vector<DrillDiagnosis>{});
    setAccessibleName(ovText(overview::upNextAccessibilityLabel(items.size())));

    if (inputs_.celebration && !inputs_.celebration->empty()) {
        auto* line = ovLabel(ovText(*inputs_.celebration), tokens::system10Medium(), tokens::white60());
        line->setWordWrap(true);
        line->setContentsMargins(0, 0, 0, 4);
        column->addWidget(line);
    }
    if (items.empty()) {
        auto* message = ovLabel(inputs_.sessionComplete
                                     ? QStringLiteral("All done for now \u2014 open Training to start a new session.")
                                     : QStringLiteral("Not enough data yet \u2014 keep typing."),
                                 tokens::system10Medium(), tokens::white60());
        message->setWordWrap(true);
        column->addWidget(message);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (i > 0) column->addWidget(new OvDivider);
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("upNextRow"));
        row->setFixedHeight(24);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(new OvSeverityBar(severityColor(item.severity)));
        QFont target = tokens::mono12Medium();
        target.setWeight(QFont::DemiBold);
        layout->addWidget(ovLabel(ovText(item.targetLabel()), target, tokens::white95()));
        auto* title = ovLabel(ovText(item.displayTitle()), tokens::system10Medium(), tokens::white40());
        title->setMinimumWidth(0);
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(title, 1);
        layout->addSpacing(6);
        const std::string accuracy = overview::wholeNumberText(item.baselineAccuracy);
        auto* accuracyLabel = ovLabel(ovText(accuracy == "--" ? accuracy : accuracy + "%"), tokens::mono11Medium(),
                                       accuracyColor(item.baselineAccuracy));
        accuracyLabel->setObjectName(QStringLiteral("upNextAccuracy"));
        layout->addWidget(accuracyLabel);
        column->addWidget(row);
    }
    column->addStretch(1);

    auto* actionArea = new QWidget;
    actionArea->setFixedHeight(44);
    auto* actionLayout = new QVBoxLayout(actionArea);
    actionLayout->setContentsMargins(0, 0, 0, 0);
    actionLayout->setSpacing(4);
    actionLayout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    if (!items.empty()) {
        auto* start = new ActionButton({QStringLiteral("Start Training"), QStringLiteral("play.fill")}, false,
                                       [this, items] {
                                           if (actions_.startPlan) actions_.startPlan(items);
                                       });
        start->setAccessibleName(QStringLiteral("Start Training"));
        actionLayout->addWidget(start);
        actionButton_ = start;
    } else if (inputs_.sessionComplete) {
        auto* open = new QPushButton(QStringLiteral("Open Training"));
        open->setFlat(true);
        open->setFont(tokens::system10Medium());
        open->setCursor(Qt::PointingHandCursor);
        open->setStyleSheet(QStringLiteral("QPushButton { color: rgba(255,255,255,0.6); border: none; "
                                           "background: transparent; padding: 0; text-align: left; }"));
        connect(open, &QPushButton::clicked, this, [this] {
            if (actions_.openTraining) actions_.openTraining();
        });
        actionLayout->addWidget(open);
        actionButton_ = open;
    }
    column->addWidget(actionArea);
    contentLayout()->addWidget(body_, 1);
}

QStringList UpNextCard::texts() const {
    QStringList texts;
    for (auto* label : body_->findChildren<QLabel*>()) texts << label->text();
    if (actionButton_) texts << (qobject_cast<QPushButton*>(actionButton_.data()) ? actionButton_->text()
                                                                                    : QStringLiteral("Start Training"));
    return texts;
}

std::vector<QColor> UpNextCard::severityColors() const {
    std::vector<QColor> colors;
    for (auto* child : body_->findChildren<QWidget*>()) {
        if (auto* bar = dynamic_cast<OvSeverityBar*>(child)) colors.push_back(bar->color());
    }
    return colors;
}

std::vector<QColor> UpNextCard::accuracyColors() const {
    std::vector<QColor> colors;
    for (auto* label : body_->findChildren<QLabel*>(QStringLiteral("upNextAccuracy"))) {
        colors.push_back(label->palette().color(QPalette::WindowText));
    }
    return colors;
}

int UpNextCard::dividerCount() const {
    return int(body_->findChildren<QWidget*>(QStringLiteral("upNextDivider")).size());
}

}  // namespace tarnwick
