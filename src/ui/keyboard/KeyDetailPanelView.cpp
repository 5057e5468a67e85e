#include "ui/keyboard/KeyDetailPanelView.hpp"

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsBlurEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "coaching/PathologyGlossary.hpp"
#include "ui/keyboard/FlowLayout.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/PanelHoverAnchor.hpp"
#include "vocabulary/KeyMasteryBand.hpp"

namespace tarnwick {
namespace {

const QColor kDetailTeal(56, 178, 172);
const QColor kDetailAmber(236, 201, 75);
const QColor kDetailOrange(237, 137, 54);

QColor detailWhite(qreal opacity) {
    QColor color(Qt::white);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QFont detailFont(int size, QFont::Weight weight, bool mono = false) {
    return mono ? tokens::monoFont(size, weight) : tokens::sansFont(size, weight);
}

QLabel* detailLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setForegroundRole(QPalette::WindowText);  // inside the accuracy button too
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QLabel* caption(const QString& text, QWidget* parent) {
    QFont font = detailFont(9, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    auto* label = detailLabel(text.toUpper(), font, detailWhite(0.4), parent);
    label->setAccessibleName(text);
    return label;
}

// A card: white at 4% under a 1-point outline at 6%, corner radius 12.
class DetailCard final : public QWidget {
public:
    explicit DetailCard(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(detailWhite(0.06), 1));
        p.setBrush(detailWhite(0.04));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// The lock laid over a locked card's blurred content.
class LockGlyph final : public QWidget {
public:
    explicit LockGlyph(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QStringLiteral("Locked"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        const QRectF body(c.x() - 6, c.y() - 2, 12, 9);
        p.setPen(QPen(detailWhite(0.4), 2));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(c.x() - 4, c.y() - 9, 8, 10), 0, 180 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(detailWhite(0.4));
        p.drawRoundedRect(body, 2, 2);
    }
};

// Blurs `content` (radius 8) and centres a lock over it.
void applyLockedOverlay(QWidget* card, QWidget* content) {
    auto* blur = new QGraphicsBlurEffect(content);
    blur->setBlurRadius(8);
    content->setGraphicsEffect(blur);
    auto* lock = new LockGlyph(card);
    lock->setObjectName(QStringLiteral("keyDetailLock"));
    // The lock covers the whole card and takes no clicks.
    lock->setGeometry(card->rect());
    struct Follow : QObject {
        QWidget* lock;
        Follow(QWidget* card, QWidget* l) : QObject(card), lock(l) { card->installEventFilter(this); }
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Resize) lock->setGeometry(static_cast<QWidget*>(watched)->rect());
            return false;
        }
    };
    new Follow(card, lock);
    lock->raise();
}

class MasteryRing final : public QWidget {
public:
    MasteryRing(double fraction, QColor color, QString label, QWidget* parent)
        : QWidget(parent), fraction_(std::clamp(fraction, 0.0, 1.0)), color_(color), label_(std::move(label)) {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(QPen(detailWhite(0.06), 4, Qt::SolidLine, Qt::FlatCap));
        p.drawEllipse(ring);
        if (fraction_ > 0) {
            p.setPen(QPen(color_, 4, Qt::SolidLine, Qt::RoundCap));
            p.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(fraction_ * 360 * 16)));
        }
        p.setPen(detailWhite(0.95));
        p.setFont(detailFont(18, QFont::Bold, true));
        p.drawText(rect(), Qt::AlignCenter, label_);
    }

private:
    double fraction_;
    QColor color_;
    QString label_;
};

// The accuracy figure: a click target that reports the pointer entering and leaving.
class AccuracyBlock final : public QAbstractButton {
public:
    explicit AccuracyBlock(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(120, 80); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(0, 0); }

protected:
    void paintEvent(QPaintEvent*) override {}
};

const QColor kDetailLightTeal(79, 209, 197);

QColor withAlpha(QColor color, qreal opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// A motor-role chip, or the overflow chip: monospaced text on a small rounded face.
class PatternChip final : public QAbstractButton {
public:
    PatternChip(const QString& text, QColor textColor, QColor fill, QColor border, QWidget* parent)
        : QAbstractButton(parent), textColor_(textColor), fill_(fill), border_(border) {
        setText(text);
        setFont(detailFont(12, QFont::DemiBold, true));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 18, metrics.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(border_, 1));
        p.setBrush(underMouse() && fill_ == detailWhite(0.04) ? detailWhite(0.06) : fill_);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        p.setPen(textColor_);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    QColor textColor_;
    QColor fill_;
    QColor border_;
};

}  // namespace

QColor KeyDetailPanelView::chipBorderColor(const MotorRoleChipEntry& entry, bool selected) {
    if (selected) return withAlpha(kDetailLightTeal, 0.72);
    if (entry.errorRate && *entry.errorRate >= 0.15) return withAlpha(kDetailOrange, 0.55);
    if (entry.errorRate && *entry.errorRate >= 0.08) return withAlpha(kDetailAmber, 0.5);
    return withAlpha(kDetailTeal, 0.42);
}

const MotorRoleChipEntry* KeyDetailPanelView::footerEntry(const MotorRoleChipPayload& payload,
                                                          const std::optional<std::string>& selectedId) {
    if (payload.entries.empty()) return nullptr;
    if (selectedId) {
        for (const auto& entry : payload.entries)
            if (entry.id() == *selectedId) return &entry;
    }
    return &payload.entries.front();
}

const char* KeyDetailPanelView::bandLabel(double masteryScore, int slips) {
    switch (keyMasteryBand(masteryScore, slips)) {
        case KeyMasteryBand::good: return "Good";
        case KeyMasteryBand::moderate: return slips == 0 ? kModerateByPaceText : "Moderate";
        case KeyMasteryBand::weak: return "Weak";
        case KeyMasteryBand::unjudged: return kUnjudgedText;
    }
    return kUnjudgedText;
}

QColor KeyDetailPanelView::bandColor(double masteryScore, int slips) {
    switch (keyMasteryBand(masteryScore, slips)) {
        case KeyMasteryBand::good: return kDetailTeal;
        case KeyMasteryBand::moderate: return kDetailAmber;
        case KeyMasteryBand::weak: return kDetailOrange;
        case KeyMasteryBand::unjudged: return detailWhite(0.4);
    }
    return detailWhite(0.4);
}

QString KeyDetailPanelView::changeText(int deltaPts) {
    const QString arrow = deltaPts >= 1 ? QStringLiteral("\u2191") : deltaPts < 0 ? QStringLiteral("\u2193")
                                                                                   : QStringLiteral("\u2192");
    return arrow + QString::number(std::abs(deltaPts)) + QStringLiteral(" pts");
}

const char* KeyDetailPanelView::trendWord(LearningTrend trend) {
    switch (trend) {
        case LearningTrend::improving: return "improving";
        case LearningTrend::holding: return "holding";
        case LearningTrend::declining: return "declining";
    }
    return "holding";
}

KeyDetailPanelView::KeyDetailPanelView(Content content, Callbacks callbacks, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("keyDetailPanel"));
    setAccessibleName(QStringLiteral("Key details"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // A key no mastery run has scored yet shows no figure and no band.
    const QColor band = content.hasMastery ? bandColor(content.masteryScore, content.slips) : detailWhite(0.4);

    // Mastery: never locked; a locked key's ring fills with its first 20 presses.
    auto* mastery = new DetailCard(this);
    mastery->setFixedWidth(168);
    auto* masteryColumn = new QVBoxLayout(mastery);
    masteryColumn->setContentsMargins(12, 7, 12, 7);
    masteryColumn->setSpacing(2);
    masteryColumn->addWidget(caption(QStringLiteral("Mastery"), mastery), 0, Qt::AlignHCenter);
    masteryColumn->addSpacing(6);
    const double fraction = content.isUnlocked && content.hasMastery ? content.masteryScore / 100.0
                                                                     : std::min(content.presses / 20.0, 1.0);
    auto* ring = new MasteryRing(std::isfinite(fraction) ? fraction : 0.0, band,
                                 QString::fromStdString(content.keyLabel), mastery);
    ring->setObjectName(QStringLiteral("keyboardDetailKey"));
    ring->setAccessibleName(QString::fromStdString(content.keyLabel));
    masteryColumn->addWidget(ring, 0, Qt::AlignHCenter);
    const int wholeScore = std::isfinite(content.masteryScore)
                               ? static_cast<int>(std::clamp(std::trunc(content.masteryScore), -1e6, 1e6))
                               : 0;
    const QString scoreText = content.hasMastery ? QStringLiteral("%1%").arg(wholeScore) : QStringLiteral("--");
    auto* score = detailLabel(scoreText, detailFont(15, QFont::Bold, true), band, mastery);
    score->setAccessibleName(QStringLiteral("Mastery ") + scoreText);
    masteryColumn->addWidget(score, 0, Qt::AlignHCenter);
    masteryColumn->addWidget(detailLabel(content.hasMastery ? QString::fromUtf8(bandLabel(content.masteryScore, content.slips))
                                                            : QString::fromUtf8(kNoMasteryText),
                                         detailFont(10, QFont::DemiBold), band, mastery),
                             0, Qt::AlignHCenter);
    masteryColumn->addStretch(1);
    masteryColumn->addSpacing(2);
    masteryColumn->addWidget(detailLabel(QString::fromStdString(content.finger), detailFont(9, QFont::Normal),
                                         detailWhite(0.4), mastery),
                             0, Qt::AlignHCenter);
    row->addWidget(mastery);

    // Accuracy and learning.
    auto* accuracyCard = new DetailCard(this);
    auto* accuracyInner = new QWidget(accuracyCard);
    auto* cardLayout = new QHBoxLayout(accuracyCard);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->addWidget(accuracyInner);
    auto* accuracyRow = new QHBoxLayout(accuracyInner);
    accuracyRow->setContentsMargins(0, 0, 0, 0);
    accuracyRow->setSpacing(0);

    auto* block = new AccuracyBlock(accuracyInner);
    block->setObjectName(QStringLiteral("keyDetailAccuracy"));
    block->setAccessibleName(QStringLiteral("Accuracy"));
    accuracyBlock_ = block;
    auto* accuracyColumn = new QVBoxLayout(block);
    accuracyColumn->setContentsMargins(12, 9, 12, 9);
    accuracyColumn->setSpacing(2);
    accuracyColumn->addWidget(caption(QStringLiteral("Accuracy"), block));
    accuracyColumn->addSpacing(6);
    auto* figure = new QHBoxLayout;
    figure->setSpacing(1);
    auto* percent = detailLabel(QString::number(content.accuracy), detailFont(22, QFont::Bold, true),
                                detailWhite(0.95), block);
    percent->setAccessibleName(QStringLiteral("%1% accurate").arg(content.accuracy));
    figure->addWidget(percent, 0, Qt::AlignBaseline);
    figure->addWidget(detailLabel(QStringLiteral("%"), detailFont(11, QFont::Medium), detailWhite(0.6), block), 0,
                      Qt::AlignBaseline);
    figure->addStretch(1);
    accuracyColumn->addLayout(figure);
    accuracyColumn->addWidget(detailLabel(QStringLiteral("%1 %2 / %3")
                                              .arg(content.slips)
                                              .arg(content.slips == 1 ? QStringLiteral("slip") : QStringLiteral("slips"))
                                              .arg(content.presses),
                                          detailFont(10, QFont::DemiBold, true), detailWhite(0.4), block));
    accuracyColumn->addStretch(1);
    accuracyColumn->addWidget(detailLabel(QStringLiteral("all time"), detailFont(9, QFont::Normal),
                                          detailWhite(0.4), block));
    for (QObject* child : block->children()) {
        if (auto* label = qobject_cast<QLabel*>(child)) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (callbacks.onClickAccuracy) connect(block, &QAbstractButton::clicked, this, callbacks.onClickAccuracy);
    QObject* receiver = callbacks.receiver ? callbacks.receiver : this;
    new PanelHoverAnchor(
        block, receiver, [enter = callbacks.onEnterAccuracy](QWidget*) { if (enter) enter(); },
        [exit = callbacks.onExitAccuracy] { if (exit) exit(); });
    accuracyRow->addWidget(block, 1);

    auto* divider = new QWidget(accuracyInner);
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, detailWhite(0.06));
    divider->setPalette(dividerPalette);
    auto* dividerHolder = new QVBoxLayout;
    dividerHolder->setContentsMargins(0, 10, 0, 10);
    dividerHolder->addWidget(divider);
    accuracyRow->addLayout(dividerHolder);

    auto* learning = new QWidget(accuracyInner);
    learning->setObjectName(QStringLiteral("keyDetailLearning"));
    auto* learningColumn = new QVBoxLayout(learning);
    learningColumn->setContentsMargins(12, 9, 12, 9);
    learningColumn->setSpacing(2);
    learningColumn->addWidget(caption(QStringLiteral("Learning"), learning));
    learningColumn->addSpacing(6);
    if (content.learning) {
        const QColor trendColor = content.learning->trend == LearningTrend::improving   ? kDetailTeal
                                  : content.learning->trend == LearningTrend::declining ? kDetailOrange
                                                                                        : detailWhite(0.6);
        learningColumn->addWidget(detailLabel(changeText(content.learning->deltaPts),
                                              detailFont(20, QFont::Bold, true), trendColor, learning));
        learningColumn->addWidget(detailLabel(QString::fromUtf8(trendWord(content.learning->trend)),
                                              detailFont(10, QFont::DemiBold), trendColor, learning));
    } else {
        learningColumn->addWidget(detailLabel(QStringLiteral("\u2014"), detailFont(20, QFont::Bold, true),
                                              detailWhite(0.4), learning));
        learningColumn->addWidget(detailLabel(QStringLiteral("building history"), detailFont(10, QFont::Medium),
                                              detailWhite(0.4), learning));
    }
    learningColumn->addStretch(1);
    learningColumn->addWidget(detailLabel(QStringLiteral("30 days"), detailFont(9, QFont::Normal), detailWhite(0.4),
                                          learning));
    accuracyRow->addWidget(learning, 1);
    row->addWidget(accuracyCard, 1);

    // Patterns.
    auto* patterns = new DetailCard(this);
    patterns->setFixedWidth(168);
    auto* patternsInner = new QWidget(patterns);
    auto* patternsHost = new QVBoxLayout(patterns);
    patternsHost->setContentsMargins(0, 0, 0, 0);
    patternsHost->addWidget(patternsInner);
    auto* patternsColumn = new QVBoxLayout(patternsInner);
    patternsColumn->setContentsMargins(12, 7, 12, 7);
    patternsColumn->setSpacing(2);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(caption(QStringLiteral("Patterns"), patternsInner));
    header->addStretch(1);
    const auto& entries = content.motorRoleChipPayload.entries;
    header->addWidget(detailLabel(QString::number(entries.size()), detailFont(10, QFont::DemiBold, true),
                                  detailWhite(0.4), patternsInner));
    patternsColumn->addLayout(header);
    if (entries.empty()) {
        patternsColumn->addWidget(detailLabel(QStringLiteral("0"), detailFont(20, QFont::Bold, true),
                                              detailWhite(0.4), patternsInner));
        patternsColumn->addWidget(detailLabel(QStringLiteral("none yet"), detailFont(9, QFont::Normal),
                                              detailWhite(0.4), patternsInner));
        patternsColumn->addStretch(1);
    } else {
        auto* chips = new QWidget(patternsInner);
        auto* flow = new FlowLayout(chips, 6);
        for (const auto& entry : visibleMotorRoleEntries(entries, content.showAllPatterns)) {
            const bool selected = content.selectedMotorRoleEntryId == entry.id();
            auto* chip = new PatternChip(QString::fromStdString(motorRoleChipDetail(entry)),
                                         selected ? kDetailLightTeal : detailWhite(0.95),
                                         selected ? withAlpha(kDetailTeal, 0.16) : detailWhite(0.04),
                                         chipBorderColor(entry, selected), chips);
            chip->setObjectName(QStringLiteral("motorRoleChip"));
            chip->setAccessibleName(QString::fromStdString(formatPathologyPatternLabel(
                entry.pathologyClass, entry.otherKey, entry.fromKey, entry.toKey, entry.trigram)));
            if (callbacks.onSelectMotorRole) {
                connect(chip, &QAbstractButton::clicked, this,
                        [select = callbacks.onSelectMotorRole, entry] { select(entry); });
            }
            new PanelHoverAnchor(
                chip, receiver, [enter = callbacks.onEnterMotorRole, entry](QWidget*) { if (enter) enter(entry); },
                [exit = callbacks.onExitMotorRole] { if (exit) exit(); });
            flow->addWidget(chip);
        }
        if (motorRoleEntriesCollapsed(entries, content.showAllPatterns)) {
            auto* more = new PatternChip(QStringLiteral("+%1").arg(entries.size() - 5), detailWhite(0.4),
                                         detailWhite(0.04), detailWhite(0.06), chips);
            more->setObjectName(QStringLiteral("motorRoleOverflow"));
            more->setAccessibleName(QStringLiteral("%1 more patterns").arg(entries.size() - 5));
            if (callbacks.onShowAllPatterns) connect(more, &QAbstractButton::clicked, this, callbacks.onShowAllPatterns);
            flow->addWidget(more);
        }
        patternsColumn->addWidget(chips);
        patternsColumn->addStretch(1);
        const MotorRoleChipEntry* footer = footerEntry(content.motorRoleChipPayload, content.selectedMotorRoleEntryId);
        const std::int64_t total = footer->totalCount.value_or(0);
        const double missed = footer->errorRate.value_or(0) * static_cast<double>(total);
        // The line breaks only after its "·": the pattern and its count each stay whole.
        QString footerText = QString::fromStdString(formatMotorRoleChipLabel(
            footer->pathologyClass, motorRoleChipDetail(*footer),
            std::isfinite(missed) ? static_cast<std::int64_t>(std::round(missed)) : 0, total));
        footerText.replace(QLatin1Char(' '), QChar::Nbsp).replace(QStringLiteral("\u00B7\u00A0"), QStringLiteral("\u00B7 "));
        auto* line = detailLabel(footerText, detailFont(10, QFont::Normal, true), detailWhite(0.6), patternsInner);
        line->setAccessibleName(QString(footerText).replace(QChar::Nbsp, QLatin1Char(' ')));
        line->setObjectName(QStringLiteral("motorRoleFooter"));
        line->setContentsMargins(0, 6, 0, 0);
        line->setWordWrap(true);
        patternsColumn->addWidget(line);
    }
    row->addWidget(patterns);

    if (!content.isUnlocked) {
        applyLockedOverlay(accuracyCard, accuracyInner);
        applyLockedOverlay(patterns, patternsInner);
    }
}

}  // namespace tarnwick
