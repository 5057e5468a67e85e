#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

#include "insight_cards/InsightShareEvidence.hpp"

namespace tarnwick {

// The picture of one insight that the share menus copy or save: a card with
// the insight's number on a dark radial background, and a footer with the
// product's name and the date. Always 1200 x 675 pt whatever the texts; never
// placed in a window, only rendered (at scale 2: 2400 x 1350 px).
class ShareableInsightCardView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 1200;
    static constexpr int kHeight = 675;

    // `title` and `icon` (the insight card's title and symbol) are carried, not
    // drawn. `dateText` is printed as given.
    ShareableInsightCardView(QString title, QString icon, QString headline, InsightShareEvidence evidence,
                             QString dateText, QWidget* parent = nullptr);

    // The icon at the start of the footer; the program's own by default. A null
    // image leaves it out.
    void setAppIcon(QImage icon);

    const QString& title() const { return title_; }
    const QString& icon() const { return icon_; }

    // Where the parts lie, in points.
    struct Layout {
        QRectF card;
        QRectF header;
        QRectF number;
        std::optional<QRectF> delta;  // the capsule under the number, when the evidence has a line
        QRectF headline;
        int headlineLines = 0;
        QRectF footer;
        qreal footerNameX = 0;  // where the product name's text starts
        int rows = 0;
    };
    Layout layout() const;

    // The picture at `scale` pixels per point (device pixel ratio `scale`);
    // null when the image cannot be allocated.
    QImage renderImage(qreal scale = 2.0) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintCard(QPainter& painter) const;
    void paintBackground(QPainter& painter) const;
    void paintRows(QPainter& painter, const Layout& layout) const;
    void paintFooter(QPainter& painter, const Layout& layout) const;

    QString title_;
    QString icon_;
    QString headline_;
    InsightShareEvidence evidence_;
    QString dateText_;
    QImage appIcon_;
};

}  // namespace tarnwick
