#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QRectF>

#include <string_view>

class QPainter;

namespace tarnwick {

// The program's small monochrome icons, found by the symbol names the views use
// ("info.circle.fill", "xmark", ...) and drawn in any colour. An unknown name
// draws nothing.
bool hasSymbol(std::string_view name);

// The icon of `name` in `color` (a null icon for an unknown name).
QIcon symbolIcon(std::string_view name, const QColor& color);

// Draws `name` in `color`, as large as fits centred in `rect`, sharp at the
// painter's device pixel ratio.
void paintSymbol(QPainter& painter, const QRectF& rect, std::string_view name, const QColor& color);

// The side of a symbol set in `font`: its pixel size, as a glyph of that font.
qreal symbolSide(const QFont& font);

}  // namespace tarnwick
