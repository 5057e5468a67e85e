#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>

#include "insight_cards/InsightShareEvidence.hpp"
#include "insight_cards/InsightsSnapshot.hpp"
#include "ui/shared/Cards.hpp"

class QLabel;

namespace tarnwick {

class InsightShareMenu;

// A symbol drawn `side` points square in one colour; names without an icon of
// their own get the default one.
class SymbolIconView final : public QWidget {
    Q_OBJECT
public:
    SymbolIconView(std::string name, const QColor& color, int side, QWidget* parent = nullptr);
    void setSymbol(std::string name, const QColor& color);
    const std::string& symbol() const { return name_; }
    QSize sizeHint() const override { return {side_, side_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string name_;
    QColor color_;
    int side_;
};

// A filled circle `side` points wide.
class DotView final : public QWidget {
    Q_OBJECT
public:
    DotView(const QColor& color, int side, QWidget* parent = nullptr);
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

// A label in one of the design fonts and colours, wrapping to at most
// `maxLines` lines (0: any number).
QLabel* makeInsightLabel(const QString& text, const QFont& font, const QColor& color, int maxLines,
                         QWidget* parent = nullptr);

// The generic placeholder of an insight slot: a header and one message.
class InsightPlaceholderCard final : public GlassCard {
    Q_OBJECT
public:
    InsightPlaceholderCard(const QString& title, const QString& message, QWidget* parent = nullptr);
    QString title() const { return title_; }
    QString message() const { return message_; }

private:
    QString title_;
    QString message_;
};

// One top-row insight: header with the share menu (when the card's evidence
// decodes) and its symbol, then headline, subline (when not empty) and
// message. The first card of the row is outlined.
class InsightCardView final : public GlassCard {
    Q_OBJECT
public:
    InsightCardView(LegacyInsightCard card, bool highlighted, QWidget* parent = nullptr);

    const LegacyInsightCard& card() const { return card_; }
    bool isHighlighted() const { return highlighted_; }
    InsightShareMenu* shareMenu() const { return shareMenu_; }

    // The share evidence of a card: both fields present and decodable.
    static std::optional<InsightShareEvidence> evidenceOf(const LegacyInsightCard& card);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LegacyInsightCard card_;
    bool highlighted_;
    InsightShareMenu* shareMenu_ = nullptr;
};

}  // namespace tarnwick
