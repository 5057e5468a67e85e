#include "ui/shared/LanguageAccuracyViews.hpp"

#include <QPainter>
#include <QtMath>

#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Painting.hpp"

namespace tarnwick {
namespace {

constexpr qreal kTooltipLineSpacing = 6;
constexpr qreal kTooltipPaddingX = 12;
constexpr qreal kPillPaddingX = 5;
constexpr qreal kPillPaddingY = 2;

std::vector<std::string> namesOf(const std::vector<LanguageCode>& languages) {
    std::vector<std::string> names;
    names.reserve(languages.size());
    for (const auto& language : languages) names.push_back(language.displayName());
    return names;
}

}  // namespace

LanguageAccuracyTooltipContent::LanguageAccuracyTooltipContent(std::vector<LanguageAccuracyRow> rows, QWidget* parent)
    : QWidget(parent) {
    setRows(std::move(rows));
}

void LanguageAccuracyTooltipContent::setRows(std::vector<LanguageAccuracyRow> rows) {
    rows_ = std::move(rows);
    setAccessibleName(QString::fromStdString(languageAccuracyAccessibilityLabel(rows_)));
    updateGeometry();
    update();
}

QStringList LanguageAccuracyTooltipContent::lines() const {
    QStringList lines;
    if (rows_.empty()) lines << QString::fromLatin1(kNoWordsTrackedText);
    for (const auto& row : rows_) lines << QString::fromStdString(row.tooltipLine());
    return lines;
}

QSize LanguageAccuracyTooltipContent::sizeHint() const {
    const QFontMetricsF metrics(tokens::system12Regular());
    qreal width = 0;
    const QStringList shown = lines();
    for (const auto& line : shown) width = std::max(width, metrics.horizontalAdvance(line));
    const qreal height = shown.size() * metrics.height() + (shown.size() - 1) * kTooltipLineSpacing;
    return {qCeil(std::max(kMinimumWidth - 2 * kTooltipPaddingX, width)), qCeil(height)};
}

void LanguageAccuracyTooltipContent::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(tokens::system12Regular());
    painter.setPen(tokens::white60());
    const qreal lineHeight = QFontMetricsF(tokens::system12Regular()).height();
    qreal y = 0;
    for (const auto& line : lines()) {
        painter.drawText(QRectF(0, y, width(), lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight + kTooltipLineSpacing;
    }
}

LanguagePillRow::LanguagePillRow(std::vector<LanguageCode> languages, qreal spacing, QWidget* parent)
    : QWidget(parent), spacing_(spacing), textColor_(tokens::white80()) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setLanguages(std::move(languages));
}

void LanguagePillRow::setLanguages(std::vector<LanguageCode> languages) {
    const auto names = namesOf(languages);
    labels_.clear();
    for (const auto& label : languagePillLabels(names)) labels_ << QString::fromStdString(label);
    setAccessibleName(labels_.isEmpty() ? QString()
                                        : QString::fromStdString(languagePillAccessibilityLabel(names)));
    // Fewer than two languages take no space at all. A row without a parent
    // is left for its owner to show.
    if (labels_.isEmpty()) {
        hide();
    } else if (isHidden() && parentWidget()) {
        show();
    }
    updateGeometry();
    update();
}

void LanguagePillRow::setTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

std::vector<QRectF> LanguagePillRow::pillRects() const {
    const QFontMetricsF metrics(tokens::mono9Medium());
    const qreal height = metrics.height() + 2 * kPillPaddingY;
    std::vector<QRectF> rects;
    qreal x = 0;
    for (const auto& label : labels_) {
        const qreal width = metrics.horizontalAdvance(label) + 2 * kPillPaddingX;
        rects.emplace_back(x, (this->height() - height) / 2, width, height);
        x += width + spacing_;
    }
    return rects;
}

QSize LanguagePillRow::sizeHint() const {
    if (labels_.isEmpty()) return {0, 0};
    const QFontMetricsF metrics(tokens::mono9Medium());
    qreal width = 0;
    for (const auto& label : labels_) width += metrics.horizontalAdvance(label) + 2 * kPillPaddingX;
    width += spacing_ * qreal(labels_.size() - 1);
    return {qCeil(width), qCeil(metrics.height() + 2 * kPillPaddingY)};
}

void LanguagePillRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(tokens::mono9Medium());
    const auto rects = pillRects();
    for (int i = 0; i < labels_.size(); ++i) {
        const QRectF& pill = rects[std::size_t(i)];
        paintTintedPill(painter, pill, tokens::teal(), TWPillShape::rounded, TWPillStrength::strong, false);
        painter.setPen(textColor_);
        painter.drawText(pill, Qt::AlignCenter, labels_[i]);
    }
}

}  // namespace tarnwick
