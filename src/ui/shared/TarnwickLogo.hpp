#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

namespace tarnwick {

// The logo's outline stretched into `rect` (width and height independently):
// six closed polygons, filled with the non-zero rule.
QPainterPath tarnwickLogoPath(const QRectF& rect);

// The accessible description of the menu-bar image.
inline constexpr const char* kMenuBarLogoDescription = "Tarnwick";

// The logo filled with `color` in an 18 x 18 pt frame, rendered at scale 2 (36 x
// 36 px, device pixel ratio 2). The tray draws it as it is, so the caller picks
// the colour for the panel's appearance. Null when the image cannot be made.
QImage renderMenuBarLogoImage(const QColor& color);
// The menu-bar image as an icon; the desktop's "input-keyboard" icon when the
// image cannot be made (a null icon when the theme has none either).
QIcon makeMenuBarLogoImage(const QColor& color);

// The application's icon ("AppIcon"): the logo in teal on a dark rounded
// square, `pixels` wide and high at device pixel ratio 1.
QImage tarnwickAppIconImage(int pixels);
// The same at the sizes a desktop asks for, for window and application icons.
QIcon tarnwickAppIcon();

}  // namespace tarnwick
