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

#include "shared/Formatters.hpp"
#include "ui/overview/OverviewCardText.hpp"
#include "ui/shared/AppIcons.hpp"
#include "ui/shared/Buttons.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/ElidedLabel.hpp"
#include "ui/shared/FloatingPanels.hpp"
#include "ui/shared/InfoTooltip.hpp"
#include "ui/shared/LanguageAccuracyViews.hpp"
#include "ui/shared/MotionPresets.hpp"
#include "ui/shared/PanelHoverAnchor.hpp"
#include "ui/shared/Pills.hpp"
#include "ui/shared/SparkLine.hpp"
#include "ui/shared/StatCardContent.hpp"
#include "ui/shared/Symbols.hpp"
#include "view_components/CountUpText.hpp"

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

// A label of a name of any length: it takes the room its row leaves and elides.
QLabel* ovElidedLabel(const QString& text, const QFont& font, const QColor& color) {
    auto* label = new ElidedLabel(text);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setAccessibleName(text);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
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

// Shows the two pairs in `row` (the right value in teal).
void ovSetDetail(StatDetailRow* row, const std::string& leftLabel, const std::string& leftValue,
                 const std::string& rightLabel, const std::string& rightValue) {
    row->setPairs({ovText(leftLabel), ovText(leftValue), false}, {ovText(rightLabel), ovText(rightValue), true});
    const QString name = ovText(leftLabel + " " + leftValue + ", " + rightLabel + " " + rightValue);
    if (row->accessibleName() != name) row->setAccessibleName(name);
}

StatDetailRow* ovDetailRow(const std::string& leftLabel, const std::string& leftValue, const std::string& rightLabel,
                         const std::string& rightValue) {
    auto* row = new StatDetailRow({}, {});
    ovSetDetail(row, leftLabel, leftValue, rightLabel, rightValue);
    return row;
}

TrendComparisonLabel* ovAddComparison(QVBoxLayout* column, const std::optional<TrendComparison>& comparison) {
    if (!comparison) return nullptr;
    auto* label = new TrendComparisonLabel(*comparison);
    column->addWidget(label);
    return label;
}

// A new text for a label made by `ovLabel`, and its accessible name.
void ovSetText(QLabel* label, const QString& text) {
    if (label->text() == text) return;
    label->setText(text);
    label->setAccessibleName(text);
}

void ovSetColor(QLabel* label, const QColor& color) {
    if (label->palette().color(QPalette::WindowText) == color) return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

bool ovSameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The detail row, or none, of a body's shape: bit 1 is set when a comparison is shown.
int ovComparisonBit(const std::optional<TrendComparison>& comparison) { return comparison ? 2 : 0; }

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

void styleOverviewFigure(CountUpNumber* figure, const QFont& font) {
    figure->setFont(font);
    figure->setGradient(QColor(255, 255, 255), tokens::white70());
    figure->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// MARK: split bar

TimeLostSplitBar::TimeLostSplitBar(double cleanMs, double lostMs, double lostPct, QWidget* parent)
    : QWidget(parent), cleanMs_(cleanMs), lostMs_(lostMs), lostPct_(lostPct) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(cleanText() + QStringLiteral(", ") + lostText() + QStringLiteral(" lost"));
}

void TimeLostSplitBar::setFigures(double cleanMs, double lostMs, double lostPct) {
    if (ovSameValue(cleanMs, cleanMs_) && ovSameValue(lostMs, lostMs_) && ovSameValue(lostPct, lostPct_)) return;
    cleanMs_ = cleanMs;
    lostMs_ = lostMs;
    lostPct_ = lostPct;
    setAccessibleName(cleanText() + QStringLiteral(", ") + lostText() + QStringLiteral(" lost"));
    update();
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
    const bool countUp = (!inputs_ || !inputs_->animateValues) && inputs.animateValues;
    inputs_ = inputs;
    refresh(countUp);
}

void OverviewCard::refresh(bool countUp) {
    if (!inputs_) return;
    const int shape = bodyShape(*inputs_);
    if (!body_ || shape != shape_) {
        if (body_) {
            body_->hide();
            body_->deleteLater();
        }
        body_ = new QWidget;
        auto* column = new QVBoxLayout(body_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(spacing_);
        shape_ = shape;
        buildBody(column, *inputs_);
        contentLayout()->addWidget(body_, 1);
    }
    fillBody(*inputs_, countUp);
}

void OverviewCard::setFigureValue(CountUpNumber* figure, double value, const OverviewCardInputs& inputs, bool countUp,
                                  const QString& suffix) {
    const double shown = inputs.animateValues ? value : 0;
    if (countUp) {
        figure->setValue(value, ovRevealTiming());
        figure->updateGeometry();
    } else if (!ovSameValue(figure->targetValue(), shown)) {
        figure->setValue(shown);
        figure->updateGeometry();
    }
    const QString name = accessibleTitle_ + QStringLiteral(": ") + figure->finalText() + suffix;
    if (figure->accessibleName() != name) figure->setAccessibleName(name);
}

QStringList OverviewCard::bodyTexts() const {
    QStringList texts;
    if (!body_) return texts;
    for (auto* child : body_->findChildren<QWidget*>()) {
        if (auto* figure = qobject_cast<CountUpNumber*>(child)) {
            texts << figure->text();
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

CountUpNumber* OverviewCard::addFigure(QVBoxLayout* column, CountUpNumber* figure, QWidget* trailing) {
    styleOverviewFigure(figure, ovFigureFont(tokens::system28Bold(), -0.84));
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

int CorrectionRateCard::bodyShape(const OverviewCardInputs& inputs) const { return inputs.data.hasKeystrokeData ? 1 : 0; }

void CorrectionRateCard::buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs) {
    if (!bodyShape(inputs)) {
        addEmptyState(column, QStringLiteral("Keep typing..."));
        return;
    }
    const QColor color = correctionRateColor(inputs.data.correctionRate);
    unit_ = ovLabel(QStringLiteral("per 100 keys"), tokens::system11Medium(), tokens::withOpacity(color, 0.5));
    figure_ = addFigure(column, new CountUpNumber(0, 1), unit_);
    spark_ = new SparkLine({}, color);
    spark_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(spark_, 1);
}

void CorrectionRateCard::fillBody(const OverviewCardInputs& inputs, bool countUp) {
    if (!bodyShape(inputs)) return;
    const auto& data = inputs.data;
    const QColor color = correctionRateColor(data.correctionRate);
    ovSetColor(unit_, tokens::withOpacity(color, 0.5));
    figure_->setColor(color);
    setFigureValue(figure_, data.correctionRate, inputs, countUp);
    spark_->setColor(color);
    spark_->setData(data.correctionSparkData);
}

// MARK: peak WPM

PeakWpmCard::PeakWpmCard(QWidget* parent)
    : OverviewCard(QStringLiteral("WPM"), QStringLiteral("WPM"),
                   QStringLiteral("Your sustained typing speed: the 90th percentile of long (40+ character) typing "
                                  "bursts. Real-world output, which includes short fragments and pauses, is shown "
                                  "below."),
                   8, parent) {}

int PeakWpmCard::bodyShape(const OverviewCardInputs& inputs) const {
    const auto& data = inputs.data;
    if (!data.flowWpm || !std::isfinite(*data.flowWpm)) return 0;
    return 1 | ovComparisonBit(data.wpmComparison);
}

void PeakWpmCard::buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs) {
    if (!bodyShape(inputs)) {
        addEmptyState(column, QStringLiteral("Keep typing..."));
        return;
    }
    figure_ = addFigure(column, new CountUpNumber(0, 0));
    column->addStretch(1);
    comparison_ = ovAddComparison(column, inputs.data.wpmComparison);
    detail_ = ovDetailRow("", "", "", "");
    column->addWidget(detail_);
}

void PeakWpmCard::fillBody(const OverviewCardInputs& inputs, bool countUp) {
    if (!bodyShape(inputs)) return;
    const auto& data = inputs.data;
    // Counts up to the whole words per minute every screen shows for this speed.
    setFigureValue(figure_, double(wholeNumberTowardZero(*data.flowWpm)), inputs, countUp);
    if (comparison_) comparison_->setComparison(*data.wpmComparison);
    const bool today = inputs.range == OverviewTimeRange::today;
    ovSetDetail(detail_, "Output", data.hasWpmData ? overview::wpmText(data.wpm) : "--", today ? "Daily avg" : "Best",
                today ? data.wpmDailyAvg : data.wpmBest);
}

// MARK: time lost

TimeLostCard::TimeLostCard(QWidget* parent)
    : OverviewCard(QStringLiteral("TIME LOST"), QStringLiteral("Time lost"),
                   QStringLiteral("Extra time spent correcting mistakes compared to clean typing."), 8, parent) {}

int TimeLostCard::bodyShape(const OverviewCardInputs& inputs) const {
    const auto& data = inputs.data;
    return data.hasTimeLostData ? 1 | ovComparisonBit(data.timeLostComparison) : 0;
}

void TimeLostCard::buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs) {
    if (!bodyShape(inputs)) {
        addEmptyState(column, QStringLiteral("Keep typing..."));
        return;
    }
    const auto& data = inputs.data;
    figure_ = addFigure(column, new CountUpDuration(0));
    split_ = new TimeLostSplitBar(data.cleanTypingMs, data.timeLostMs, data.timeLostPct);
    column->addWidget(split_);
    column->addStretch(1);
    comparison_ = ovAddComparison(column, data.timeLostComparison);
    detail_ = ovDetailRow("", "", "", "");
    column->addWidget(detail_);
}

void TimeLostCard::fillBody(const OverviewCardInputs& inputs, bool countUp) {
    if (!bodyShape(inputs)) return;
    const auto& data = inputs.data;
    // A lost time that is not a number counts as none rather than as a wrong figure.
    const double seconds = std::isfinite(data.timeLostMs) ? data.timeLostMs / 1000 : 0;
    setFigureValue(figure_, seconds, inputs, countUp);
    split_->setFigures(data.cleanTypingMs, data.timeLostMs, data.timeLostPct);
    if (comparison_) comparison_->setComparison(*data.timeLostComparison);
    ovSetDetail(detail_, "of", overview::totalTypedText(data), "Corrections", std::to_string(data.correctedWordCount));
}

// MARK: words typed

namespace {

std::optional<TrendComparison> ovWordsComparison(const OverviewData& data) {
    if (!data.wordsComparison) return std::nullopt;
    TrendComparison comparison;
    comparison.delta = double(data.wordsComparison->percent);
    comparison.isPositive = data.wordsComparison->isUp;
    comparison.label = data.wordsComparison->label;
    return comparison;
}

}  // namespace

WordsTypedCard::WordsTypedCard(QWidget* parent)
    : OverviewCard(QStringLiteral("WORDS TYPED"), QStringLiteral("Words typed"),
                   QStringLiteral("Total words typed across all tracked apps in this period."), 8, parent) {}

// Bit 2: ten thousand words and more show a compact figure that does not count.
int WordsTypedCard::bodyShape(const OverviewCardInputs& inputs) const {
    return 1 | (inputs.data.wordsComparison ? 2 : 0) | (inputs.data.words >= 10000 ? 4 : 0);
}

void WordsTypedCard::buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs) {
    figure_ = addFigure(column, new CountUpNumber(0, 0));
    column->addStretch(1);
    comparison_ = ovAddComparison(column, ovWordsComparison(inputs.data));
    detail_ = ovDetailRow("", "", "", "");
    column->addWidget(detail_);
}

void WordsTypedCard::fillBody(const OverviewCardInputs& inputs, bool countUp) {
    const auto& data = inputs.data;
    if (data.words >= 10000) {
        figure_->setFixedText(ovText(formatCompactCount(data.words)));
        const QString name = accessibleTitle_ + QStringLiteral(": ") + figure_->finalText();
        if (figure_->accessibleName() != name) figure_->setAccessibleName(name);
    } else {
        setFigureValue(figure_, data.words, inputs, countUp);
    }
    if (comparison_) comparison_->setComparison(*ovWordsComparison(data));
    const bool today = inputs.range == OverviewTimeRange::today;
    ovSetDetail(detail_, overview::wordsRangeLabel(inputs.range), data.wordsAvg, today ? "Daily avg" : "Best",
                today ? data.wordsDailyAvg : data.wordsBest);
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
    refresh();
}

void WordAccuracyCard::setRescoring(bool running, double progress) {
    if (!std::isfinite(progress)) progress = 0;
    progress = std::clamp(progress, 0.0, 1.0);
    if (rescoring_ == running && (!running || progress_ == progress)) return;
    rescoring_ = running;
    progress_ = progress;
    refresh();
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
                                  figureGroup_, FloatingPanelLook::popover());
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

// Bits 2 and 3: the languages line (two languages or more) and the re-scoring row.
int WordAccuracyCard::bodyShape(const OverviewCardInputs& inputs) const {
    const auto& data = inputs.data;
    if (!data.hasKeystrokeData) return 0;
    return 1 | ovComparisonBit(data.accuracyComparison) | (languages_.size() >= 2 ? 4 : 0) | (rescoring_ ? 8 : 0);
}

void WordAccuracyCard::buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs) {
    const auto& data = inputs.data;
    if (!bodyShape(inputs)) {
        figureGroup_.clear();
        addEmptyState(column, QStringLiteral("Keep typing..."));
        return;
    }
    auto* group = new QWidget;
    auto* groupRow = new QHBoxLayout(group);
    groupRow->setContentsMargins(0, 0, 0, 0);
    groupRow->setSpacing(2);
    figure_ = new CountUpNumber(0, 1);
    styleOverviewFigure(figure_, ovFigureFont(tokens::system28Bold(), -0.84));
    groupRow->addWidget(figure_, 0, Qt::AlignBottom);
    groupRow->addWidget(ovLabel(QStringLiteral("%"), tokens::system14Medium(), tokens::white50()), 0, Qt::AlignBottom);
    if (rescoring_) {
        auto* effect = new QGraphicsOpacityEffect(group);
        effect->setOpacity(0.6);
        group->setGraphicsEffect(effect);
    }
    new PanelHoverAnchor(
        group, this, [this](QWidget*) { accuracyHoverChanged(true); }, [this] { accuracyHoverChanged(false); });
    figureGroup_ = group;
    auto* row = new QHBoxLayout;
    row->addWidget(group);
    row->addStretch(1);
    column->addLayout(row);

    languageLine_ = nullptr;
    if (languages_.size() >= 2) {
        languageLine_ = ovLabel(QString(), tokens::system10Medium(), tokens::white30());
        column->addWidget(languageLine_);
    }
    progressBar_ = nullptr;
    if (rescoring_) {
        auto* progressRow = new QWidget;
        progressRow->setAccessibleName(QStringLiteral("Updating scores"));
        auto* rowLayout = new QHBoxLayout(progressRow);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(6);
        progressBar_ = new QProgressBar;
        progressBar_->setRange(0, 1000);
        progressBar_->setTextVisible(false);
        progressBar_->setFixedSize(60, 4);
        progressBar_->setStyleSheet(QStringLiteral("QProgressBar { background: rgba(255,255,255,0.1); border: none; "
                                                   "border-radius: 2px; } QProgressBar::chunk { background: "
                                                   "rgb(56,178,172); border-radius: 2px; }"));
        rowLayout->addWidget(progressBar_, 0, Qt::AlignVCenter);
        rowLayout->addWidget(ovLabel(QStringLiteral("Updating scores\u2026"), tokens::system10Medium(),
                                      tokens::white30()));
        rowLayout->addStretch(1);
        column->addWidget(progressRow);
    }
    column->addStretch(1);
    comparison_ = ovAddComparison(column, data.accuracyComparison);
    detail_ = ovDetailRow("", "", "", "");
    column->addWidget(detail_);
}

void WordAccuracyCard::fillBody(const OverviewCardInputs& inputs, bool countUp) {
    if (!bodyShape(inputs)) return;
    const auto& data = inputs.data;
    setFigureValue(figure_, data.wordAccuracy, inputs, countUp, QStringLiteral("%"));
    if (languageLine_) {
        std::string summary;
        for (const auto& name : languages_) summary += (summary.empty() ? "" : ", ") + name;
        if (languageLine_->text() != ovText(summary)) {
            languageLine_->setText(ovText(summary));
            languageLine_->setAccessibleName(ovText("Active languages: " + summary));
        }
    }
    if (progressBar_) progressBar_->setValue(int(std::lround(progress_ * 1000)));
    if (comparison_) comparison_->setComparison(*data.accuracyComparison);
    ovSetDetail(detail_, overview::accuracyRangeLabel(inputs.range), data.wordAccuracyAvg, "Keystroke",
                overview::percentText(data.accuracy));
}

// MARK: apps

QIcon genericAppIcon(const std::string&) { return genericApplicationIcon(); }

AppRowContent addAppRowContent(QHBoxLayout* row, const AppCardData& app, const AppIconProvider& icons, int iconSize,
                               const QFont& nameFont, const QFont& wordsFont) {
    AppRowContent content;
    content.icon = ovIconLabel(icons ? icons(app.id) : genericAppIcon(app.id), iconSize);
    row->addWidget(content.icon);
    // A long name gives way (elided), never the card grid.
    content.name = ovElidedLabel(ovText(app.displayName), nameFont, tokens::white95());
    row->addWidget(content.name, 1);
    content.words = ovLabel(ovText(overview::appWordsText(app.wordCount)), wordsFont, tokens::white60());
    row->addWidget(content.words);
    return content;
}

void setAppRowContent(const AppRowContent& row, const AppCardData& app, const AppCardData& shown,
                      const AppIconProvider& icons, int iconSize) {
    if (app.id != shown.id) {
        row.icon->setPixmap(ovRoundedIcon(icons ? icons(app.id) : genericAppIcon(app.id), iconSize, 2.0));
    }
    ovSetText(row.name, ovText(app.displayName));
    ovSetText(row.words, ovText(overview::appWordsText(app.wordCount)));
}

AppRowDetailPanel::AppRowDetailPanel(const AppCardData& app, const AppIconProvider& icons, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("appRowDetailPanel"));
    setFixedWidth(kWidth - 2 * kPadding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* title = new QHBoxLayout;
    title->setSpacing(10);
    title->addWidget(ovIconLabel(icons ? icons(app.id) : genericAppIcon(app.id), 32));
    title->addWidget(ovElidedLabel(ovText(app.displayName), tokens::system14Semibold(), tokens::white95()), 1);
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
    for (const auto& row : rows_) result.push_back(row.widget);
    return result;
}

TopAppsCard::AppRow* TopAppsCard::rowOf(const QWidget* widget) {
    for (auto& row : rows_) {
        if (row.widget == widget) return &row;
    }
    return nullptr;
}

void TopAppsCard::showDetailPanel(QWidget* row, const AppCardData& app) {
    // Outside a window the row still takes ownership (and closes any other
    // panel), so its exit clears it.
    const bool inWindow = row && row->isVisible();
    FloatingPanels::showBelow(inWindow ? new AppRowDetailPanel(app, icons_) : nullptr, panelOwner(app),
                              inWindow ? row : nullptr, FloatingPanelLook::surfacePadded(AppRowDetailPanel::kPadding));
}

void TopAppsCard::hideDetailPanel(const AppCardData& app) {
    if (auto* panels = FloatingPanels::existingPanels()) panels->hide(panelOwner(app));
}

// The number of rows: up to three, none for the empty message.
int TopAppsCard::bodyShape(const OverviewCardInputs& inputs) const {
    const std::size_t apps = inputs.data.appsCard.topApps.size();
    return int(apps < 4 ? apps : 3);
}

void TopAppsCard::buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs) {
    rows_.clear();
    footer_ = nullptr;
    const auto& apps = inputs.data.appsCard;
    if (apps.topApps.empty()) {
        column->addStretch(1);
        column->addWidget(ovLabel(QStringLiteral("No apps yet"), tokens::system10Medium(), tokens::white40()));
        column->addStretch(1);
        return;
    }
    for (int i = 0; i < bodyShape(inputs); ++i) {
        const AppCardData& app = apps.topApps[std::size_t(i)];
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("appRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 6, 0, 6);
        layout->setSpacing(8);
        rows_.push_back({row, addAppRowContent(layout, app, icons_, 38, tokens::system14Medium(), tokens::system13Medium()),
                         app, app});
        // Entering and leaving act on the next turn of the event loop, in the
        // order they came, for the app the row shows then; the owner check
        // keeps a late exit from closing the panel of the row entered since.
        QPointer<QWidget> target(row);
        new PanelHoverAnchor(
            row, this,
            [this, target](QWidget*) {
                AppRow* shown = target ? rowOf(target) : nullptr;
                if (!shown) return;
                shown->panelApp = shown->app;
                showDetailPanel(target, shown->app);
            },
            [this, target] {
                if (AppRow* shown = target ? rowOf(target) : nullptr) hideDetailPanel(shown->panelApp);
            });
        column->addWidget(row);
    }
    column->addStretch(1);
    footer_ = ovLabel(QString(), tokens::system10Medium(), tokens::white40());
    column->addWidget(footer_);
}

void TopAppsCard::fillBody(const OverviewCardInputs& inputs, bool) {
    const auto& apps = inputs.data.appsCard;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        AppRow& row = rows_[i];
        const AppCardData& app = apps.topApps[i];
        setAppRowContent(row.content, app, row.app, icons_, 38);
        row.app = app;
        // An open panel shows the row's figures as they are now, not as they were when it opened.
        const auto* panels = FloatingPanels::existingPanels();
        if (panels && row.panelApp != app && panels->currentOwner() == panelOwner(row.panelApp)) {
            row.panelApp = app;
            showDetailPanel(row.widget, app);
        }
        const QString name = ovText(app.displayName + ", " + overview::appWordsText(app.wordCount));
        if (row.widget->accessibleName() != name) row.widget->setAccessibleName(name);
    }
    if (footer_) ovSetText(footer_, ovText(overview::appsFooterText(apps)));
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
