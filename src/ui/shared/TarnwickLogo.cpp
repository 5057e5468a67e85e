#include "ui/shared/TarnwickLogo.hpp"

#include <QLinearGradient>
#include <QPainter>

#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Painting.hpp"
#include "view_components/TarnwickLogoShape.hpp"

namespace tarnwick {
namespace {

constexpr qreal kMenuBarLogoPoints = 18;
constexpr qreal kMenuBarLogoScale = 2;

void fillLogo(QPainter& painter, const QRectF& rect, const QColor& color) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(tarnwickLogoPath(rect), color);
}

}  // namespace

QPainterPath tarnwickLogoPath(const QRectF& rect) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const auto toQt = [&](TarnwickLogoShape::Point design) {
        const auto p = TarnwickLogoShape::map(design, rect.x(), rect.y(), rect.width(), rect.height());
        return QPointF(p.x, p.y);
    };
    for (const auto& polygon : TarnwickLogoShape::polygons()) {
        path.moveTo(toQt(polygon.front()));
        for (std::size_t i = 1; i < polygon.size(); ++i) path.lineTo(toQt(polygon[i]));
        path.closeSubpath();
    }
    return path;
}

QImage renderMenuBarLogoImage(const QColor& color) {
    const int pixels = int(kMenuBarLogoPoints * kMenuBarLogoScale);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    image.setDevicePixelRatio(kMenuBarLogoScale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    fillLogo(painter, QRectF(0, 0, kMenuBarLogoPoints, kMenuBarLogoPoints), color);
    painter.end();
    return image;
}

QIcon makeMenuBarLogoImage(const QColor& color) {
    const QImage image = renderMenuBarLogoImage(color);
    if (image.isNull()) return QIcon::fromTheme(QStringLiteral("input-keyboard"));
    return QIcon(QPixmap::fromImage(image));
}

QImage tarnwickAppIconImage(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, pixels, pixels);
    QLinearGradient background(square.topLeft(), square.bottomLeft());
    background.setColorAt(0, tokens::backgroundMid());
    background.setColorAt(1, tokens::backgroundBase());
    painter.fillPath(continuousRoundedRect(square, pixels * 0.225), background);
    // The logo is a little wider than high; inset it so it reads at 16 px.
    const qreal inset = pixels * 0.2;
    const qreal width = pixels - 2 * inset;
    const qreal height = width * TarnwickLogoShape::kDesignHeight / TarnwickLogoShape::kDesignWidth;
    fillLogo(painter, QRectF(inset, (pixels - height) / 2, width, height), tokens::tealLight());
    painter.end();
    return image;
}

QIcon tarnwickAppIcon() {
    QIcon icon;
    for (int pixels : {16, 22, 24, 32, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(tarnwickAppIconImage(pixels)));
    return icon;
}

}  // namespace tarnwick
