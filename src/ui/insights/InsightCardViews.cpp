#include "ui/insights/InsightCardViews.hpp"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "ui/insights/InsightShareMenu.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick {

namespace {

constexpr const char* kDefaultSymbol = "info.circle.fill";
constexpr int kCardSpacing = 6;
constexpr int kPlaceholderSpacing = 8;
constexpr int kCardIconSide = 12;

QString cardText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

SymbolIconView::SymbolIconView(std::string name, const QColor& color, int side, QWidget* parent)
    : QWidget(parent), side_(side) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSymbol(std::move(name), color);
}

void SymbolIconView::setSymbol(std::string name, const QColor& color) {
    name_ = hasSymbol(name) ? std::move(name) : std::string(kDefaultSymbol);
    color_ = color;
    update();
}

void SymbolIconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSymbol(painter, QRectF(rect()), name_, color_);
}

DotView::DotView(const QColor& color, int side, QWidget* parent) : QWidget(parent), color_(color) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DotView::setColor(const QColor& color) {
    color_ = color;
    update();
}

void DotView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawEllipse(QRectF(rect()));
}

QLabel* makeInsightLabel(const QString& text, const QFont& font, const QColor& color, int maxLines, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // The last line's descenders reach a little below the line spacing.
    if (maxLines > 0) label->setMaximumHeight(QFontMetrics(font).lineSpacing() * maxLines + 2);
    return label;
}

InsightPlaceholderCard::InsightPlaceholderCard(const QString& title, const QString& message, QWidget* parent)
    : GlassCard(std::nullopt, parent), title_(title), message_(message) {
    auto* column = contentLayout();
    column->setSpacing(kPlaceholderSpacing);
    column->addWidget(new CardHeader(title, tokens::white60()), 0, Qt::AlignLeft);
    column->addWidget(makeInsightLabel(message, tokens::system14Medium(), tokens::white60(), 0));
    column->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName(title + QStringLiteral(": ") + message);
}

std::optional<InsightShareEvidence> InsightCardView::evidenceOf(const LegacyInsightCard& card) {
    if (!card.insightId || !card.evidenceJSON) return std::nullopt;
    return InsightShareEvidence::from(*card.insightId, *card.evidenceJSON);
}

InsightCardView::InsightCardView(LegacyInsightCard card, bool highlighted, QWidget* parent)
    : GlassCard(std::nullopt, parent), card_(std::move(card)), highlighted_(highlighted) {
    auto* trailing = new QWidget;
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(6);
    if (auto evidence = evidenceOf(card_)) {
        shareMenu_ = new InsightShareMenu(card_, std::move(*evidence));
        trailingRow->addWidget(shareMenu_, 0, Qt::AlignVCenter);
    }
    trailingRow->addWidget(new SymbolIconView(card_.icon, tokens::teal(), kCardIconSide), 0, Qt::AlignVCenter);

    auto* column = contentLayout();
    column->setSpacing(kCardSpacing);
    column->addWidget(new CardHeader(cardText(card_.title), tokens::white60(), trailing));
    column->addWidget(makeInsightLabel(cardText(card_.headline), tokens::system14Medium(), tokens::white95(), 2));
    if (!card_.subline.empty()) {
        column->addWidget(makeInsightLabel(cardText(card_.subline), tokens::system10Medium(), tokens::white60(), 2));
    }
    column->addWidget(makeInsightLabel(cardText(card_.message), tokens::system10Medium(), tokens::white40(), 2));
    column->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName(cardText(card_.title) + QStringLiteral(": ") + cardText(card_.headline));
}

void InsightCardView::paintEvent(QPaintEvent* event) {
    GlassCard::paintEvent(event);
    if (!highlighted_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    strokeInnerHalf(painter, QRectF(rect()), GlassCard::cornerRadius, QPen(tokens::white15(), 2));
}

}  // namespace tarnwick
