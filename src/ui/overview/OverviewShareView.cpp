#include "ui/overview/OverviewShareView.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "overview/OverviewStore.hpp"
#include "overview/ShareableCard.hpp"
#include "shared/Formatters.hpp"
#include "ui/overview/HeroBonusPanels.hpp"
#include "ui/overview/OverviewCardPieces.hpp"
#include "ui/overview/OverviewCardText.hpp"
#include "ui/overview/PeakWpmCard.hpp"
#include "ui/overview/TimeLostSplitBar.hpp"
#include "ui/shared/Backgrounds.hpp"
#include "ui/shared/Buttons.hpp"
#include "ui/shared/Cards.hpp"
#include "ui/shared/CountUpNumber.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/SparkLine.hpp"
#include "ui/shared/StatCardContent.hpp"
#include "ui/shared/Symbols.hpp"
#include "ui/shared/TarnwickLogo.hpp"

namespace tarnwick {

namespace {

QString shareText(const std::string& text) { return QString::fromStdString(text); }

std::string shareFormat(const char* format, double value) {
    if (!std::isfinite(value)) return "--";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

QFont shareValueFont(bool isHero) {
    QFont font = tokens::system28Bold();
    if (isHero) font.setPixelSize(36);
    return overviewFigureFont(font, isHero ? -1.08 : -0.84);
}

QFont sizedFont(const QFont& base, int pixels) {
    QFont font = base;
    font.setPixelSize(pixels);
    return font;
}

// A figure in the value style: the gradient over a ready text.
CountUpNumber* shareFigure(const QString& text, bool isHero) {
    auto* figure = new CountUpNumber(0, 0);
    styleOverviewFigure(figure, shareValueFont(isHero));
    figure->setFixedText(text);
    figure->setAccessibleName(text);
    return figure;
}

QHBoxLayout* figureRow(QVBoxLayout* column, int spacing) {
    auto* row = new QHBoxLayout;
    row->setSpacing(spacing);
    column->addLayout(row);
    return row;
}

// The "star" and "xmark" controls of a card header.
class ShareHeaderButton final : public QAbstractButton {
public:
    ShareHeaderButton(bool star, bool filled, QString accessibleName) : star_(star), filled_(filled) {
        setAccessibleName(std::move(accessibleName));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(14, 14);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!star_) {
            paintSymbol(painter, QRectF(2.5, 2.5, 9, 9), "xmark", tokens::white40());
            return;
        }
        QPainterPath path;
        const QPointF centre(7, 7.5);
        for (int i = 0; i < 10; ++i) {
            const double radius = i % 2 == 0 ? 6.0 : 2.6;
            const double angle = -M_PI / 2 + i * M_PI / 5;
            const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
            if (i == 0) path.moveTo(point);
            else path.lineTo(point);
        }
        path.closeSubpath();
        if (filled_) {
            painter.fillPath(path, tokens::teal());
        } else {
            painter.setPen(QPen(tokens::white40(), 1.1));
            painter.drawPath(path);
        }
    }

private:
    bool star_;
    bool filled_;
};

void addPlaceholder(QVBoxLayout* column, const QString& message = QStringLiteral("Keep typing...")) {
    auto* empty = new EmptyMetricView(message);
    empty->setAccessibleName(QStringLiteral("-- ") + message);
    column->addWidget(empty);
}

std::string dailyOrBestLabel(OverviewTimeRange range) { return range == OverviewTimeRange::today ? "Daily avg" : "Best"; }

// The card's figures under the shell's header.
void addShareableCardBody(QVBoxLayout* column, ShareableCard card, bool isHero, const OverviewData& data,
                             OverviewTimeRange range, bool animateValues, std::size_t selectedCount,
                             const AppIconProvider& icons) {
    const bool today = range == OverviewTimeRange::today;
    const auto detailBlock = [&](const std::optional<TrendComparison>& comparison, StatDetailRow* row) {
        column->addStretch(1);
        addOverviewComparison(column, comparison);
        column->addWidget(row);
    };
    switch (card) {
        case ShareableCard::accuracy: {
            if (!data.hasKeystrokeData) return addPlaceholder(column);
            auto* row = figureRow(column, 2);
            row->addWidget(shareFigure(shareText(shareFormat("%.1f", data.wordAccuracy)), isHero), 0, Qt::AlignBottom);
            row->addWidget(overviewLabel(QStringLiteral("%"), sizedFont(tokens::system16Medium(), isHero ? 20 : 16),
                                         tokens::white50()),
                           0, Qt::AlignBottom);
            row->addStretch(1);
            if (!isHero) {
                detailBlock(data.accuracyComparison,
                            overviewDetailRow(overview::accuracyRangeLabel(range), data.wordAccuracyAvg, "Keystroke",
                                              overview::percentText(data.accuracy)));
            }
            return;
        }
        case ShareableCard::wpm: {
            if (!data.flowWpm || !std::isfinite(*data.flowWpm)) {
                return addPlaceholder(column, QString::fromLatin1(PeakWpmCard::kWaitingText));
            }
            auto* row = figureRow(column, 6);
            row->addWidget(shareFigure(shareText(overview::wpmText(*data.flowWpm)), isHero), 0, Qt::AlignBottom);
            if (isHero && data.wpmComparison) row->addWidget(new TrendComparisonLabel(*data.wpmComparison), 0,
                                                             Qt::AlignBottom);
            row->addStretch(1);
            if (!isHero) {
                column->addWidget(overviewLabel(shareText(overview::kFlowSpeedCaption), tokens::system10Medium(),
                                                tokens::white60()));
                detailBlock(data.wpmComparison,
                            overviewDetailRow("Output", data.hasWpmData ? overview::wpmText(data.wpm) : "--",
                                              dailyOrBestLabel(range), today ? data.wpmDailyAvg : data.wpmBest));
            }
            return;
        }
        case ShareableCard::peakWPM: {
            if (data.burstCount < 1) return addPlaceholder(column);
            column->addWidget(shareFigure(shareText(overview::wpmText(data.peakWpm)), isHero));
            if (!isHero) {
                column->addWidget(overviewLabel(shareText(overview::burstCaption(data.burstCount, range)),
                                                tokens::system10Medium(), tokens::white60()));
                detailBlock(data.peakWpmComparison,
                            overviewDetailRow("7d peak", data.peakWpmAvg, "Best", data.peakWpmBest));
            }
            return;
        }
        case ShareableCard::wordsTyped: {
            const std::string words = data.words >= 10000 ? formatCompactCount(data.words) : shareFormat("%.0f", data.words);
            column->addWidget(shareFigure(shareText(words), isHero));
            if (!isHero) {
                std::optional<TrendComparison> comparison;
                if (data.wordsComparison) comparison = data.wordsComparison->trend();
                detailBlock(comparison, overviewDetailRow(overview::accuracyRangeLabel(range), data.wordsAvg,
                                                          dailyOrBestLabel(range),
                                                          today ? data.wordsDailyAvg : data.wordsBest));
            }
            return;
        }
        case ShareableCard::correctionRate: {
            if (!data.hasKeystrokeData) return addPlaceholder(column);
            const QColor color = correctionRateColor(data.correctionRate);
            auto* row = figureRow(column, 2);
            auto* figure = shareFigure(shareText(shareFormat("%.1f", data.correctionRate)), isHero);
            figure->setColor(color);
            row->addWidget(figure, 0, Qt::AlignBottom);
            row->addWidget(overviewLabel(QStringLiteral("per 100 keys"), tokens::system11Medium(),
                                         tokens::withOpacity(color, 0.5)),
                           0, Qt::AlignBottom);
            row->addStretch(1);
            auto* spark = new SparkLine(data.correctionSparkData, color);
            spark->setMean(data.correctionRate);
            spark->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            column->addWidget(spark, 1);
            return;
        }
        case ShareableCard::topApp: {
            const auto& apps = data.appsCard;
            if (apps.topApps.empty()) {
                column->addWidget(overviewLabel(QStringLiteral("--"), tokens::system28Bold(), tokens::white40()));
                column->addStretch(1);
                column->addWidget(overviewLabel(QStringLiteral("No data"), tokens::system10Medium(), tokens::white40()));
                return;
            }
            if (isHero || selectedCount < 3) return;
            const std::size_t shown = std::min<std::size_t>(3, apps.topApps.size());
            for (std::size_t i = 0; i < shown; ++i) {
                auto* row = figureRow(column, 8);
                addAppRowContent(row, apps.topApps[i], icons, 20, tokens::system12Medium(), tokens::system10Medium());
            }
            column->addStretch(1);
            column->addWidget(overviewLabel(shareText(overview::appsFooterText(apps)), tokens::system9Regular(),
                                            tokens::white40()));
            return;
        }
        case ShareableCard::personality: {
            auto* consistency = new CountUpNumber(0, 0);
            styleOverviewFigure(consistency, sizedFont(tokens::system20Semibold(), isHero ? 20 : 14));
            consistency->setFixedText(shareText("Consistency: " + data.consistencyLabel));
            column->addWidget(consistency);
            column->addWidget(overviewLabel(data.wpmIsStable ? QStringLiteral("WPM stable") : QStringLiteral("WPM variable"),
                                            sizedFont(tokens::system14Medium(), isHero ? 14 : 11), tokens::white60()));
            column->addStretch(1);
            if (data.hasTimeLostData) {
                column->addWidget(overviewLabel(
                    shareText("Corrections cost " + shareFormat("%.1f", data.timeLostPct) + "% of typing time"),
                    tokens::system10Medium(), tokens::teal()));
            } else {
                column->addWidget(overviewLabel(QStringLiteral("Keep typing to refine your typing profile."),
                                                tokens::system10Medium(), tokens::white40()));
            }
            return;
        }
        case ShareableCard::timeLost: {
            if (!data.hasTimeLostData) return addPlaceholder(column);
            auto* figure = new CountUpDuration(0);
            styleOverviewFigure(figure, shareValueFont(isHero));
            if (animateValues && std::isfinite(data.timeLostMs)) figure->setValue(data.timeLostMs / 1000);
            figure->setAccessibleName(figure->finalText());
            auto* row = figureRow(column, 6);
            row->addWidget(figure);
            row->addStretch(1);
            if (!isHero) {
                column->addWidget(new TimeLostSplitBar(data.cleanTypingMs, data.timeLostMs, data.timeLostPct));
                detailBlock(data.timeLostComparison, overviewDetailRow("of", overview::totalTypedText(data),
                                                                       "Corrections",
                                                                       std::to_string(data.correctedWordCount)));
            }
            return;
        }
    }
}

// A bonus panel's identity on screen: its card, and whether it holds a chart.
QString bonusPanelKey(const QWidget* frame) {
    return frame->objectName() +
           (frame->findChild<QWidget*>(QStringLiteral("areaChart")) ? QStringLiteral("+chart") : QString());
}

// The card's content, then its bonus panel: for the hero, and for every card
// while at most two are selected.
void addShareableCardContent(QVBoxLayout* column, ShareableCard card, bool isHero, const OverviewData& data,
                             const HeroBonusData& bonusData, OverviewTimeRange range, bool animateValues,
                             std::size_t selectedCount, const AppIconProvider& icons) {
    addShareableCardBody(column, card, isHero, data, range, animateValues, selectedCount, icons);
    if (!isHero && selectedCount > 2) return;
    QWidget* panel = heroBonusContent(card, data, bonusData, icons);
    if (!panel) return;
    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("heroBonus.") + shareText(std::string(rawValue(card))));
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* framed = new QVBoxLayout(frame);
    framed->setContentsMargins(0, 8, 0, 0);
    framed->setSpacing(0);
    framed->addWidget(panel, 1);
    column->addWidget(frame, 1);
}

// The brand line: icon, name, tagline and period, with middle dots between.
QWidget* makeShareHeader(OverviewTimeRange range, std::chrono::system_clock::time_point now) {
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("shareHeader"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(8);
    const QImage icon = tarnwickAppIconImage(28);
    if (!icon.isNull()) {
        auto* image = new QLabel;
        QPixmap pixmap = QPixmap::fromImage(icon);
        pixmap.setDevicePixelRatio(2);
        image->setPixmap(pixmap);
        image->setFixedSize(14, 14);
        row->addWidget(image);
    }
    const QStringList texts = shareHeaderTexts(range, now);
    for (int i = 0; i < texts.size(); ++i) {
        const QString& text = texts[i];
        if (text == QStringLiteral("\u00B7")) {
            row->addWidget(overviewLabel(text, tokens::system11Regular(), tokens::white40()));
        } else if (i == 0) {
            row->addWidget(overviewLabel(text, tokens::system11Semibold(), tokens::white60()));
        } else {
            row->addWidget(overviewLabel(text, tokens::system11Regular(), tokens::white40()));
        }
    }
    line->setAccessibleName(texts.join(QLatin1Char(' ')));
    return line;
}

// The picture's surface: the dashboard background behind its content.
class ShareImageSurface final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        DashboardBackground::paint(painter, rect());
    }
};

}  // namespace

QString shareDateLabel(OverviewTimeRange range, std::chrono::system_clock::time_point now) {
    const QDateTime current = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
    const QLocale locale;
    switch (range) {
        case OverviewTimeRange::today: return locale.toString(current.date(), QStringLiteral("MMM d, yyyy"));
        case OverviewTimeRange::week: {
            const QDate start = current.date().addDays(-7);
            return QStringLiteral("Week of ") +
                   locale.toString(start.isValid() ? start : current.date(), QStringLiteral("MMM d")) +
                   QStringLiteral("\u2013") + locale.toString(current.date(), QStringLiteral("MMM d")) +
                   QStringLiteral(", ") + locale.toString(current.date(), QStringLiteral("yyyy"));
        }
        case OverviewTimeRange::month: return locale.toString(current.date(), QStringLiteral("MMMM yyyy"));
        case OverviewTimeRange::allTime: return QStringLiteral("All Time");
    }
    return {};
}

QStringList shareHeaderTexts(OverviewTimeRange range, std::chrono::system_clock::time_point now) {
    const QString dot = QStringLiteral("\u00B7");
    return {QStringLiteral("Tarnwick"), dot, QStringLiteral("Know your typing"), dot, shareDateLabel(range, now)};
}

OverviewShareView::OverviewShareView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), deps_(std::move(dependencies)), column_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("overviewShareMode"));
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    column_->addStretch(1);
    column_->addStretch(1);  // the layout goes between the two spacers

    controlBar_ = new QWidget;
    auto* bar = new QHBoxLayout(controlBar_);
    bar->setContentsMargins(16, 0, 16, 16);
    headerRow_ = new QWidget;
    auto* headerLayout = new QHBoxLayout(headerRow_);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(headerRow_);
    bar->addStretch(1);
    copyButton_ = new CopyImageButton(CopyState::idle, ActionButtonStyle::secondary, [this] { startShareImageCopy(); });
    copyButton_->setAccessibleName(QStringLiteral("Copy Image"));
    bar->addWidget(copyButton_);
    column_->addWidget(controlBar_);

    auto* close = new EscKeyButton([this] {
        if (deps_.leave) deps_.leave();
    }, this);
    close->setAccessibleName(QStringLiteral("Leave share mode"));
    close->setFixedSize(close->sizeHint());  // placed by hand, outside the layout
    close->setObjectName(QStringLiteral("shareLeaveButton"));
    closeButton_ = close;
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);  // only while share mode is on screen
    connect(escape, &QShortcut::activated, this, [this] {
        if (deps_.leave) deps_.leave();
    });

    autoLeave_.setSingleShot(true);
    autoLeave_.setInterval(2000);
    connect(&autoLeave_, &QTimer::timeout, this, [this] {
        if (deps_.leave) deps_.leave();
    });
}

OverviewData OverviewShareView::data() const {
    return deps_.store->overviewData(deps_.range ? deps_.range() : OverviewTimeRange::today);
}

const std::vector<ShareableCard>& OverviewShareView::shareCardCandidates() {
    static const std::vector<ShareableCard> candidates = [] {
        std::vector<ShareableCard> cards;
        for (const auto card : allShareableCards) {
            if (card != ShareableCard::personality) cards.push_back(card);
        }
        return cards;
    }();
    return candidates;
}

std::set<ShareableCard> OverviewShareView::defaultShareSelection(const OverviewData& data) {
    const auto hasFigures = [&](ShareableCard card) {
        switch (card) {
            case ShareableCard::accuracy: return data.hasKeystrokeData;
            case ShareableCard::wpm: return data.hasWpmData;
            case ShareableCard::peakWPM: return data.burstCount > 0;
            case ShareableCard::wordsTyped: return data.words > 0;
            case ShareableCard::correctionRate: return data.hasKeystrokeData;
            case ShareableCard::topApp: return !data.appsCard.topApps.empty();
            case ShareableCard::timeLost: return data.hasTimeLostData;
            case ShareableCard::personality: return false;
        }
        return false;
    };
    std::vector<ShareableCard> ordered;
    for (const auto card : shareCardCandidates()) {
        if (hasFigures(card)) ordered.push_back(card);
    }
    for (const auto card : shareCardCandidates()) {
        if (!hasFigures(card)) ordered.push_back(card);
    }
    ordered.resize(std::min<std::size_t>(5, ordered.size()));
    return {ordered.begin(), ordered.end()};
}

QString OverviewShareView::cardTitle(ShareableCard card) {
    switch (card) {
        case ShareableCard::accuracy: return QStringLiteral("Word Accuracy");
        case ShareableCard::wpm: return QStringLiteral("WPM");
        case ShareableCard::peakWPM: return QStringLiteral("Peak WPM");
        case ShareableCard::wordsTyped: return QStringLiteral("Words Typed");
        case ShareableCard::correctionRate: return QStringLiteral("Correction Rate");
        case ShareableCard::topApp: return QStringLiteral("Your Apps");
        case ShareableCard::personality: return QStringLiteral("Personality");
        case ShareableCard::timeLost: return QStringLiteral("Time Lost");
    }
    return {};
}

std::vector<ShareableCard> OverviewShareView::orderedSelectedCards() const {
    std::vector<ShareableCard> cards;
    for (const auto card : allShareableCards) {
        if (selectedCards_.count(card)) cards.push_back(card);
    }
    return cards;
}

ShareableCard OverviewShareView::effectiveHeroCard() const {
    if (selectedCards_.count(heroCard_)) return heroCard_;
    const auto ordered = orderedSelectedCards();
    return ordered.empty() ? ShareableCard::wpm : ordered.front();
}

void OverviewShareView::enter() {
    const OverviewData current = data();
    selectedCards_ = defaultShareSelection(current);
    seenCards_ = selectedCards_;
    heroCard_ = pickBestShareableCard(data(), selectedCards_);
    copyState_ = CopyState::idle;
    hideControlsForCapture_ = false;
    autoLeave_.stop();
    reloadHeroBonusData();
    rebuild();
}

void OverviewShareView::leave() { autoLeave_.stop(); }

OverviewShareView::BuiltFrom OverviewShareView::builtFrom() const {
    const OverviewTimeRange range = deps_.range ? deps_.range() : OverviewTimeRange::today;
    return {data(), range, animateValues_,
            shareDateLabel(range, deps_.now ? deps_.now() : std::chrono::system_clock::now())};
}

void OverviewShareView::update(bool animateValues) {
    animateValues_ = animateValues;
    if (built_ && *built_ == builtFrom()) return;
    rebuild();
}

void OverviewShareView::setHeroCard(ShareableCard card) {
    if (heroCard_ == card) return;
    heroCard_ = card;
    reloadHeroBonusData();
    rebuild();
}

void OverviewShareView::removeShareCard(ShareableCard card) {
    selectedCards_.erase(card);
    for (const auto candidate : shareCardCandidates()) {
        if (!seenCards_.count(candidate)) {
            selectedCards_.insert(candidate);
            seenCards_.insert(candidate);
            break;
        }
    }
    if (card == heroCard_) {
        heroCard_ = pickBestShareableCard(data(), selectedCards_);
        reloadHeroBonusData();
    }
    rebuild();
}

void OverviewShareView::reloadHeroBonusData() {
    heroBonusData_ = {};
    const HeroBonusSeries series = heroBonusSeries(heroCard_);
    if (series == HeroBonusSeries::none || !deps_.loadHeroBonus) return;
    const std::uint64_t generation = ++bonusGenerations_[static_cast<std::size_t>(series)];
    QPointer<OverviewShareView> self(this);
    deps_.loadHeroBonus(heroCard_, [self, series, generation](HeroBonusSeries, HeroBonusData loaded) {
        if (!self || self->bonusGenerations_[static_cast<std::size_t>(series)] != generation) return;
        assignHeroBonusSeries(self->heroBonusData_, series, loaded);
        self->rebuild();
    });
}

QWidget* OverviewShareView::shareCardShell(ShareableCard card, bool isHero, bool controls) {
    auto* shell = new GlassCard;
    shell->setObjectName(QStringLiteral("shareCard.") + shareText(std::string(rawValue(card))));
    shell->setAccessibleName(cardTitle(card));
    shell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = static_cast<QVBoxLayout*>(shell->contentLayout());
    column->setSpacing(8);
    QWidget* trailing = nullptr;
    if (controls) {
        trailing = new QWidget;
        auto* buttons = new QHBoxLayout(trailing);
        buttons->setContentsMargins(0, 0, 0, 0);
        buttons->setSpacing(6);
        auto* star = new ShareHeaderButton(true, isHero, QStringLiteral("Make ") + cardTitle(card) +
                                                              QStringLiteral(" the hero card"));
        connect(star, &QAbstractButton::clicked, this, [this, card] { setHeroCard(card); });
        buttons->addWidget(star);
        if (selectedCards_.size() != 1) {
            auto* remove = new ShareHeaderButton(false, false, QStringLiteral("Remove ") + cardTitle(card));
            // Queued: the shell holding the button is replaced by the removal.
            connect(remove, &QAbstractButton::clicked, this, [this, card] { removeShareCard(card); },
                    Qt::QueuedConnection);
            buttons->addWidget(remove);
        }
    }
    column->addWidget(new CardHeader(cardTitle(card), tokens::white60(), trailing));
    addShareableCardContent(column, card, isHero, data(), heroBonusData_,
                            deps_.range ? deps_.range() : OverviewTimeRange::today, animateValues_,
                            selectedCards_.size(), deps_.appIcons);
    column->addStretch(0);  // content without a spacer of its own stays at the top
    if (controls) {
        const auto frames = shell->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^heroBonus\\.")));
        if (QWidget* frame = frames.isEmpty() ? nullptr : frames.front()) {
            const QString key = bonusPanelKey(frame);
            nextPanels_.insert(key);
            if (!shownPanels_.contains(key) && !motionReduced()) {
                auto* effect = new QGraphicsOpacityEffect(frame);
                effect->setOpacity(0);
                frame->setGraphicsEffect(effect);
                auto* fade = new QPropertyAnimation(effect, "opacity", frame);
                fade->setDuration(300);
                fade->setEasingCurve(QEasingCurve::OutCubic);
                fade->setStartValue(0.0);
                fade->setEndValue(1.0);
                connect(fade, &QPropertyAnimation::finished, frame, [frame] { frame->setGraphicsEffect(nullptr); });
                fade->start(QAbstractAnimation::DeleteWhenStopped);
            }
        }
    }
    return shell;
}

QWidget* OverviewShareView::buildLayout(bool controls) {
    auto* layout = new QWidget;
    layout->setObjectName(QStringLiteral("shareLayout"));
    auto* row = new QHBoxLayout(layout);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const ShareableCard hero = effectiveHeroCard();
    std::vector<ShareableCard> others;
    for (const auto card : orderedSelectedCards()) {
        if (card != hero) others.push_back(card);
    }
    row->addWidget(shareCardShell(hero, true, controls), 1);
    if (!others.empty()) {
        auto* side = new QVBoxLayout;
        side->setSpacing(10);
        const auto pair = [&](ShareableCard a, ShareableCard b) {
            auto* inner = new QHBoxLayout;
            inner->setSpacing(10);
            inner->addWidget(shareCardShell(a, false, controls), 1);
            inner->addWidget(shareCardShell(b, false, controls), 1);
            side->addLayout(inner, 1);
        };
        switch (others.size()) {
            case 1: side->addWidget(shareCardShell(others[0], false, controls), 1); break;
            case 2:
                side->addWidget(shareCardShell(others[0], false, controls), 1);
                side->addWidget(shareCardShell(others[1], false, controls), 1);
                break;
            case 3:
                side->addWidget(shareCardShell(others[0], false, controls), 1);
                pair(others[1], others[2]);
                break;
            default:
                pair(others[0], others[1]);
                pair(others[2], others[3]);
                break;
        }
        row->addLayout(side, 1);
    }
    return layout;
}

void OverviewShareView::rebuild() {
    // The bonus panels on screen now, caught before the old layout goes: any
    // the new layout lacks fades out where it stood.
    struct Leaving {
        QString key;
        QPixmap picture;
        QRect geometry;
    };
    std::vector<Leaving> leaving;
    if (layout_ && !hideControlsForCapture_ && isVisible() && !motionReduced()) {
        for (QWidget* frame : layout_->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^heroBonus\\.")))) {
            if (!frame->isVisible() || frame->size().isEmpty()) continue;
            const QString key = bonusPanelKey(frame);
            if (!shownPanels_.contains(key)) continue;
            leaving.push_back({key, frame->grab(), QRect(frame->mapTo(this, QPoint(0, 0)), frame->size())});
        }
    }
    if (layout_) {
        layout_->hide();
        layout_->deleteLater();
    }
    auto* padded = new QWidget;
    auto* paddedLayout = new QVBoxLayout(padded);
    paddedLayout->setContentsMargins(16, 16, 16, 0);
    nextPanels_.clear();
    paddedLayout->addWidget(buildLayout(!hideControlsForCapture_));
    if (!hideControlsForCapture_) shownPanels_ = nextPanels_;
    for (auto& panel : leaving) {
        if (nextPanels_.contains(panel.key)) continue;
        auto* ghost = new QLabel(this);
        ghost->setObjectName(QStringLiteral("heroBonusLeaving"));
        ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
        ghost->setPixmap(panel.picture);
        ghost->setGeometry(panel.geometry);
        auto* effect = new QGraphicsOpacityEffect(ghost);
        effect->setOpacity(1);
        ghost->setGraphicsEffect(effect);
        ghost->show();
        ghost->raise();
        auto* fade = new QPropertyAnimation(effect, "opacity", ghost);
        fade->setDuration(300);
        fade->setEasingCurve(QEasingCurve::OutCubic);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        connect(fade, &QPropertyAnimation::finished, ghost, &QObject::deleteLater);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    padded->setMinimumHeight(360);
    layout_ = padded;
    built_ = builtFrom();
    column_->insertWidget(1, padded, 4);

    // The header shows today's date and the range in force.
    auto* headerLayout = headerRow_->layout();
    while (auto* item = headerLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    headerLayout->addWidget(makeShareHeader(deps_.range ? deps_.range() : OverviewTimeRange::today,
                                            deps_.now ? deps_.now() : std::chrono::system_clock::now()));
    copyButton_->setCopyState(copyState_);
    controlBar_->setVisible(!hideControlsForCapture_);
    closeButton_->setVisible(!hideControlsForCapture_);
    placeCloseButton();
    closeButton_->raise();
}

// The key cap at the top-right corner, at the size of its content.
void OverviewShareView::placeCloseButton() {
    const QSize size = closeButton_->sizeHint();
    closeButton_->setGeometry(width() - size.width() - 16, 16, size.width(), size.height());
}

void OverviewShareView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCloseButton();
}

void OverviewShareView::startShareImageCopy() {
    if (copyState_ == CopyState::copying) return;
    copyState_ = CopyState::copying;
    copyButton_->setCopyState(copyState_);
    QTimer::singleShot(50, this, [this] { copyShareImage(); });
}

void OverviewShareView::copyShareImage() {
    hideControlsForCapture_ = true;
    rebuild();
    QTimer::singleShot(50, this, [this] { render(); });
}

std::unique_ptr<QWidget> OverviewShareView::makeShareImageSurface() {
    auto owned = std::make_unique<ShareImageSurface>();
    ShareImageSurface& surface = *owned;
    surface.setAttribute(Qt::WA_DontShowOnScreen);
    auto* column = new QVBoxLayout(&surface);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* padded = new QWidget;
    auto* paddedLayout = new QVBoxLayout(padded);
    paddedLayout->setContentsMargins(16, 16, 16, 16);
    paddedLayout->addWidget(buildLayout(false));
    column->addWidget(padded, 1);
    auto* header = makeShareHeader(deps_.range ? deps_.range() : OverviewTimeRange::today,
                                   deps_.now ? deps_.now() : std::chrono::system_clock::now());
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(0, 0, 0, 12);
    headerRow->addStretch(1);
    headerRow->addWidget(header);
    headerRow->addStretch(1);
    column->addLayout(headerRow);
    surface.setFixedSize(1200, 675);
    surface.show();
    column->activate();
    return owned;
}

QImage OverviewShareView::renderShareImage() {
    const std::unique_ptr<QWidget> surface = makeShareImageSurface();
    QImage image(2400, 1350, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    surface->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    surface->hide();
    return image;
}

void OverviewShareView::render() {
    const QImage image = renderShareImage();
    bool copied = false;
    if (!image.isNull()) {
        if (deps_.copyImage) {
            copied = deps_.copyImage(image);
        } else if (auto* clipboard = QGuiApplication::clipboard()) {
            auto* mime = new QMimeData;
            mime->setImageData(image);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            mime->setData(QStringLiteral("image/png"), png);
            clipboard->setMimeData(mime);
            copied = true;
        }
    }
    lastImage_ = image;
    copyState_ = copied ? CopyState::copied : CopyState::failed;
    hideControlsForCapture_ = false;
    rebuild();
    if (copyState_ == CopyState::copied) autoLeave_.start();
}

}  // namespace tarnwick
