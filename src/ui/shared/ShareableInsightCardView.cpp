#include "ui/shared/ShareableInsightCardView.hpp"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTextLayout>

#include <algorithm>

#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/Symbols.hpp"
#include "ui/shared/TarnwickLogo.hpp"

namespace tarnwick {
namespace {

constexpr qreal kOuterPadding = 40;
constexpr qreal kCardPadding = 32;
constexpr qreal kCardMaxWidth = 700;
constexpr qreal kCardRadius = 16;
constexpr qreal kRowSpacing = 20;
constexpr qreal kHeaderSymbolSize = 14;
constexpr qreal kHeaderSpacing = 8;
constexpr qreal kHeaderTracking = 1.5;
constexpr qreal kNumberSpacing = 10;
constexpr QMarginsF kDeltaPadding{12, 6, 12, 6};
constexpr int kHeadlineMaxLines = 2;
constexpr qreal kFooterIconSize = 16;
constexpr qreal kFooterIconRadius = 3;
constexpr qreal kFooterNamePadding = 6;
const char* const kProductName = "Tarnwick";
const char* const kTagline = "Know your typing";
const char* const kFooterSeparator = " \u00B7 ";

QFont headerLabelFont() {
    QFont font = tokens::system13Semibold();
    font.setLetterSpacing(QFont::AbsoluteSpacing, kHeaderTracking);
    return font;
}
const QFont& numberFont() { return tokens::system48Bold(); }
const QFont& unitFont() { return tokens::system20Medium(); }
const QFont& deltaFont() { return tokens::mono14Semibold(); }
const QFont& headlineFont() { return tokens::system16Regular(); }
const QFont& footerNameFont() { return tokens::system12Semibold(); }
const QFont& footerTextFont() { return tokens::system12Regular(); }
const QFont& footerSeparatorFont() { return tokens::system13Regular(); }
// The headline's white 0.7: the primary text colour scaled by 0.7 / 0.95.
QColor headlineColor() { return tokens::withOpacity(tokens::white95(), 0.7 / 0.95); }

qreal shareTextAdvance(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }

// The headline broken into at most two centred lines; the second is cut with
// an ellipsis when more text follows.
QStringList headlineLines(const QString& text, qreal width) {
    QTextLayout layout(text, headlineFont());
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    while (lines.size() < kHeadlineMaxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (lines.size() == kHeadlineMaxLines - 1) {
            const QString rest = text.mid(line.textStart());
            lines << QFontMetricsF(headlineFont()).elidedText(rest.simplified(), Qt::ElideRight, width);
        } else {
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
        }
    }
    layout.endLayout();
    return lines;
}

struct FooterItem {
    QString text;
    const QFont* font;
    QColor color;
};

std::vector<FooterItem> footerTexts(const QString& dateText) {
    // No web address exists for the product, so the footer ends with the date.
    return {
        {QString::fromUtf8(kProductName), &footerNameFont(), tokens::white60()},
        {QString::fromUtf8(kFooterSeparator), &footerSeparatorFont(), tokens::white40()},
        {QString::fromUtf8(kTagline), &footerTextFont(), tokens::white40()},
        {QString::fromUtf8(kFooterSeparator), &footerSeparatorFont(), tokens::white40()},
        {dateText, &footerTextFont(), tokens::white40()},
    };
}

}  // namespace

ShareableInsightCardView::ShareableInsightCardView(QString title, QString icon, QString headline,
                                                   InsightShareEvidence evidence, QString dateText, QWidget* parent)
    : QWidget(parent),
      title_(std::move(title)),
      icon_(std::move(icon)),
      headline_(std::move(headline)),
      evidence_(std::move(evidence)),
      dateText_(std::move(dateText)),
      appIcon_(tarnwickAppIconImage(64)) {
    setFixedSize(kWidth, kHeight);
}

void ShareableInsightCardView::setAppIcon(QImage icon) {
    appIcon_ = std::move(icon);
    update();
}

ShareableInsightCardView::Layout ShareableInsightCardView::layout() const {
    Layout l;
    const auto caption = shareCardCaption(evidence_);
    const qreal cardWidth = std::min(kCardMaxWidth, kWidth - 2 * kOuterPadding);
    const qreal contentWidth = cardWidth - 2 * kCardPadding;

    const QFont labelFont = headerLabelFont();
    const QString label = QString::fromUtf8(caption.label.data(), qsizetype(caption.label.size()));
    const qreal headerWidth = kHeaderSymbolSize + kHeaderSpacing + shareTextAdvance(labelFont, label);
    const qreal headerHeight = std::max(kHeaderSymbolSize, QFontMetricsF(labelFont).height());

    const QFontMetricsF numberMetrics(numberFont()), unitMetrics(unitFont());
    const QString unit = QString::fromUtf8(caption.unit.data(), qsizetype(caption.unit.size()));
    const qreal numberWidth = numberMetrics.horizontalAdvance(QString::fromStdString(evidence_.valueText())) +
                              kNumberSpacing + unitMetrics.horizontalAdvance(unit);
    const qreal numberHeight = std::max(numberMetrics.ascent(), unitMetrics.ascent()) +
                               std::max(numberMetrics.descent(), unitMetrics.descent());

    const auto delta = evidence_.deltaText();
    QSizeF deltaSize;
    if (delta) {
        deltaSize = QSizeF(shareTextAdvance(deltaFont(), QString::fromStdString(*delta)) + kDeltaPadding.left() +
                               kDeltaPadding.right(),
                           QFontMetricsF(deltaFont()).height() + kDeltaPadding.top() + kDeltaPadding.bottom());
    }
    l.headlineLines = int(headlineLines(headline_, contentWidth).size());
    const qreal headlineHeight = QFontMetricsF(headlineFont()).lineSpacing() * l.headlineLines;

    l.rows = delta ? 4 : 3;
    const qreal cardHeight = 2 * kCardPadding + headerHeight + numberHeight + headlineHeight +
                             (delta ? deltaSize.height() : 0) + kRowSpacing * (l.rows - 1);

    qreal footerHeight = kFooterIconSize;
    for (const auto& item : footerTexts(dateText_)) footerHeight = std::max(footerHeight, QFontMetricsF(*item.font).height());
    const qreal free = kHeight - 2 * kOuterPadding - cardHeight - footerHeight;
    const qreal cardTop = kOuterPadding + std::max<qreal>(0, free / 2);
    l.card = QRectF((kWidth - cardWidth) / 2, cardTop, cardWidth, cardHeight);

    const qreal centerX = kWidth / 2.0;
    qreal y = l.card.top() + kCardPadding;
    l.header = QRectF(centerX - headerWidth / 2, y, headerWidth, headerHeight);
    y = l.header.bottom() + kRowSpacing;
    l.number = QRectF(centerX - numberWidth / 2, y, numberWidth, numberHeight);
    y = l.number.bottom() + kRowSpacing;
    if (delta) {
        l.delta = QRectF(centerX - deltaSize.width() / 2, y, deltaSize.width(), deltaSize.height());
        y = l.delta->bottom() + kRowSpacing;
    }
    l.headline = QRectF(l.card.left() + kCardPadding, y, contentWidth, headlineHeight);

    qreal footerWidth = appIcon_.isNull() ? 0 : kFooterIconSize;
    footerWidth += kFooterNamePadding;
    for (const auto& item : footerTexts(dateText_)) footerWidth += shareTextAdvance(*item.font, item.text);
    l.footer = QRectF(centerX - footerWidth / 2, kHeight - kOuterPadding - footerHeight, footerWidth, footerHeight);
    l.footerNameX = l.footer.left() + (appIcon_.isNull() ? 0 : kFooterIconSize) + kFooterNamePadding;
    return l;
}

QImage ShareableInsightCardView::renderImage(qreal scale) const {
    QImage image(int(kWidth * scale), int(kHeight * scale), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintCard(painter);
    painter.end();
    return image;
}

void ShareableInsightCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCard(painter);
}

void ShareableInsightCardView::paintCard(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paintBackground(painter);
    const Layout l = layout();
    const QPainterPath cardShape = continuousRoundedRect(l.card, kCardRadius);
    painter.fillPath(cardShape, tokens::glassFill());
    painter.save();
    painter.setClipPath(cardShape);
    paintRows(painter, l);
    painter.restore();
    painter.strokePath(cardShape, QPen(tokens::white08(), 1));
    paintFooter(painter, l);
}

void ShareableInsightCardView::paintBackground(QPainter& painter) const {
    // Evenly spaced colours from radius 50 to 500; the last continues beyond.
    constexpr qreal inner = 50, outer = 500;
    QRadialGradient gradient(QPointF(kWidth / 2.0, kHeight / 2.0), outer);
    gradient.setColorAt(inner / outer, tokens::backgroundMid());
    gradient.setColorAt((inner + outer) / 2 / outer, tokens::backgroundDeep());
    gradient.setColorAt(1.0, tokens::backgroundBase());
    gradient.setColorAt(0.0, tokens::backgroundMid());
    painter.fillRect(QRectF(0, 0, kWidth, kHeight), gradient);
}

void ShareableInsightCardView::paintRows(QPainter& painter, const Layout& l) const {
    const auto caption = shareCardCaption(evidence_);

    // Header: symbol and tracked label, centred on one line.
    const QRectF symbol(l.header.left(), l.header.center().y() - kHeaderSymbolSize / 2, kHeaderSymbolSize,
                        kHeaderSymbolSize);
    paintSymbol(painter, symbol, caption.symbol, tokens::teal());
    painter.setFont(headerLabelFont());
    painter.setPen(tokens::white60());
    painter.drawText(QRectF(symbol.right() + kHeaderSpacing, l.header.top(), l.header.right() - symbol.right(),
                            l.header.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromUtf8(caption.label.data(), qsizetype(caption.label.size())));

    // Number and unit on one baseline; the number fades from white to 0.7.
    const QFontMetricsF numberMetrics(numberFont()), unitMetrics(unitFont());
    const qreal baseline = l.number.top() + std::max(numberMetrics.ascent(), unitMetrics.ascent());
    const QString number = QString::fromStdString(evidence_.valueText());
    QLinearGradient fade(QPointF(0, baseline - numberMetrics.ascent()), QPointF(0, baseline + numberMetrics.descent()));
    fade.setColorAt(0, tokens::white());
    fade.setColorAt(1, tokens::white70());
    painter.setFont(numberFont());
    painter.setPen(QPen(QBrush(fade), 1));
    painter.drawText(QPointF(l.number.left(), baseline), number);
    painter.setFont(unitFont());
    painter.setPen(tokens::white60());
    painter.drawText(QPointF(l.number.left() + numberMetrics.horizontalAdvance(number) + kNumberSpacing, baseline),
                     QString::fromUtf8(caption.unit.data(), qsizetype(caption.unit.size())));

    if (l.delta) {
        painter.fillPath(continuousRoundedRect(*l.delta, l.delta->height() / 2), tokens::teal15());
        painter.setFont(deltaFont());
        painter.setPen(tokens::teal());
        painter.drawText(l.delta->marginsRemoved(kDeltaPadding), Qt::AlignCenter,
                         QString::fromStdString(evidence_.deltaText().value_or("")));
    }

    painter.setFont(headlineFont());
    painter.setPen(headlineColor());
    const qreal lineSpacing = QFontMetricsF(headlineFont()).lineSpacing();
    qreal y = l.headline.top();
    for (const QString& line : headlineLines(headline_, l.headline.width())) {
        painter.drawText(QRectF(l.headline.left(), y, l.headline.width(), lineSpacing), Qt::AlignHCenter | Qt::AlignTop,
                         line);
        y += lineSpacing;
    }
}

void ShareableInsightCardView::paintFooter(QPainter& painter, const Layout& l) const {
    if (!appIcon_.isNull()) {
        const QRectF iconRect(l.footer.left(), l.footer.center().y() - kFooterIconSize / 2, kFooterIconSize,
                              kFooterIconSize);
        painter.save();
        painter.setClipPath(continuousRoundedRect(iconRect, kFooterIconRadius));
        painter.drawImage(iconRect, appIcon_);
        painter.restore();
    }
    qreal x = l.footerNameX;
    for (const auto& item : footerTexts(dateText_)) {
        const qreal width = shareTextAdvance(*item.font, item.text);
        painter.setFont(*item.font);
        painter.setPen(item.color);
        painter.drawText(QRectF(x, l.footer.top(), width + 1, l.footer.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         item.text);
        x += width;
    }
}

}  // namespace tarnwick
