#pragma once

#include <QColor>
#include <QFont>

#include "view_components/TWPillStyle.hpp"
#include "view_components/TWStatusTone.hpp"

// The one set of colours and fonts every view draws with. Each token is built
// once, on first use (thread-safe static locals), and never changes; views never
// build these colours or fonts from literals of their own. Fonts need a
// QGuiApplication. 1 pt = 1 logical pixel: font sizes are pixel sizes of the
// program's two faces (sansFamily, monoFamily).
namespace tarnwick::tokens {

// Opaque or translucent sRGB colours: name, red, green, blue (0-255), opacity.
#define TARNWICK_RGB_COLOR_TOKENS(X)      \
    X(backgroundBase, 5, 8, 10, 1.0)      \
    X(backgroundDeep, 13, 31, 34, 1.0)    \
    X(backgroundMid, 28, 61, 66, 1.0)     \
    X(backgroundGlow, 44, 122, 130, 1.0)  \
    X(glassFill, 30, 40, 45, 0.45)        \
    X(chartPanelFill, 12, 18, 20, 0.96)   \
    X(keycapTop, 38, 40, 48, 1.0)         \
    X(keycapMiddle, 30, 32, 38, 1.0)      \
    X(keycapBottom, 22, 24, 30, 1.0)      \
    X(keycapBase, 18, 20, 24, 1.0)        \
    X(menuBarDarkSurface, 14, 20, 24, 0.96) \
    X(menuBarDarkTint, 15, 23, 27, 0.52)  \
    X(teal, 56, 178, 172, 1.0)            \
    X(tealLight, 79, 209, 197, 1.0)       \
    X(mint, 111, 255, 233, 1.0)           \
    X(aqua, 129, 230, 217, 1.0)           \
    X(blue, 66, 153, 225, 1.0)            \
    X(green, 72, 187, 120, 1.0)           \
    X(yellow, 236, 201, 75, 1.0)          \
    X(orange, 237, 137, 54, 1.0)          \
    X(coral, 252, 129, 129, 1.0)          \
    X(salmon, 255, 158, 125, 1.0)         \
    X(lemon, 246, 224, 94, 1.0)           \
    X(sand, 251, 211, 141, 1.0)           \
    X(paleYellow, 246, 226, 122, 1.0)     \
    X(periwinkle, 122, 166, 227, 1.0)     \
    X(lavender, 179, 157, 219, 1.0)       \
    X(slate, 154, 163, 168, 1.0)          \
    X(apricot, 246, 163, 92, 1.0)         \
    X(pink, 244, 114, 182, 1.0)

// Colours whose components lie off the 0-255 grid: name, red, green, blue (0-1).
#define TARNWICK_FRACTION_COLOR_TOKENS(X) \
    X(speedTierRed, 0.9, 0.3, 0.3)        \
    X(speedTierGreen, 0.4, 0.82, 0.55)

// Another token at an opacity: name, base token, opacity.
#define TARNWICK_DERIVED_COLOR_TOKENS(X) \
    X(tealLight60, tealLight, 0.6)       \
    X(teal30, teal, 0.3)                 \
    X(mint30, mint, 0.3)                 \
    X(teal15, teal, 0.15)                \
    X(yellow15, yellow, 0.15)            \
    X(orange15, orange, 0.15)

// Pure white or black at an opacity: name, opacity.
#define TARNWICK_WHITE_TOKENS(X) \
    X(white, 1.0)                \
    X(white95, 0.95)             \
    X(white92, 0.92)             \
    X(white90, 0.9)              \
    X(white88, 0.88)             \
    X(white80, 0.8)              \
    X(white70, 0.7)              \
    X(white68, 0.68)             \
    X(white62, 0.62)             \
    X(white60, 0.6)              \
    X(white55, 0.55)             \
    X(white50, 0.5)              \
    X(white45, 0.45)             \
    X(white44, 0.44)             \
    X(white40, 0.4)              \
    X(white35, 0.35)             \
    X(white30, 0.3)              \
    X(white25, 0.25)             \
    X(white22, 0.22)             \
    X(white20, 0.2)              \
    X(white18, 0.18)             \
    X(white15, 0.15)             \
    X(white14, 0.14)             \
    X(white12, 0.12)             \
    X(white10, 0.1)              \
    X(white08, 0.08)             \
    X(white06, 0.06)             \
    X(white05, 0.05)             \
    X(white04, 0.04)             \
    X(white03, 0.03)             \
    X(white02, 0.02)

#define TARNWICK_BLACK_TOKENS(X) \
    X(black75, 0.75)             \
    X(black50, 0.5)              \
    X(black35, 0.35)             \
    X(black30, 0.3)              \
    X(black20, 0.2)              \
    X(black08, 0.08)             \
    X(black06, 0.06)

// Fonts: name, pixel size, weight; the system (proportional) design.
#define TARNWICK_SYSTEM_FONT_TOKENS(X)            \
    X(system48Bold, 48, QFont::Bold)              \
    X(system30Bold, 30, QFont::Bold)              \
    X(system28Bold, 28, QFont::Bold)              \
    X(system22Bold, 22, QFont::Bold)              \
    X(system22Medium, 22, QFont::Medium)          \
    X(system22Regular, 22, QFont::Normal)         \
    X(system20Semibold, 20, QFont::DemiBold)      \
    X(system20Medium, 20, QFont::Medium)          \
    X(system18Regular, 18, QFont::Normal)         \
    X(system16Bold, 16, QFont::Bold)              \
    X(system16Medium, 16, QFont::Medium)          \
    X(system16Regular, 16, QFont::Normal)         \
    X(system15Medium, 15, QFont::Medium)          \
    X(system14Semibold, 14, QFont::DemiBold)      \
    X(system14Medium, 14, QFont::Medium)          \
    X(system14Regular, 14, QFont::Normal)         \
    X(system13Semibold, 13, QFont::DemiBold)      \
    X(system13Medium, 13, QFont::Medium)          \
    X(system13Regular, 13, QFont::Normal)         \
    X(system12p5Regular, 12.5, QFont::Normal)     \
    X(system12Bold, 12, QFont::Bold)              \
    X(system12Semibold, 12, QFont::DemiBold)      \
    X(system12Medium, 12, QFont::Medium)          \
    X(system12Regular, 12, QFont::Normal)         \
    X(system11Semibold, 11, QFont::DemiBold)      \
    X(system11Medium, 11, QFont::Medium)          \
    X(system11Regular, 11, QFont::Normal)         \
    X(system10Semibold, 10, QFont::DemiBold)      \
    X(system10Medium, 10, QFont::Medium)          \
    X(system10Regular, 10, QFont::Normal)         \
    X(system9Semibold, 9, QFont::DemiBold)        \
    X(system9Medium, 9, QFont::Medium)            \
    X(system9Regular, 9, QFont::Normal)

// Fonts: name, pixel size, weight; the monospaced design.
#define TARNWICK_MONO_FONT_TOKENS(X)           \
    X(mono64Heavy, 64, QFont::ExtraBold)       \
    X(mono46Heavy, 46, QFont::ExtraBold)       \
    X(mono38Light, 38, QFont::Light)           \
    X(mono32Medium, 32, QFont::Medium)         \
    X(mono28Semibold, 28, QFont::DemiBold)     \
    X(mono24Heavy, 24, QFont::ExtraBold)       \
    X(mono24Bold, 24, QFont::Bold)             \
    X(mono20Bold, 20, QFont::Bold)             \
    X(mono18Bold, 18, QFont::Bold)             \
    X(mono16Bold, 16, QFont::Bold)             \
    X(mono16Semibold, 16, QFont::DemiBold)     \
    X(mono14Bold, 14, QFont::Bold)             \
    X(mono14Semibold, 14, QFont::DemiBold)     \
    X(mono13Medium, 13, QFont::Medium)         \
    X(mono12Medium, 12, QFont::Medium)         \
    X(mono11p5Regular, 11.5, QFont::Normal)    \
    X(mono11Bold, 11, QFont::Bold)             \
    X(mono11Medium, 11, QFont::Medium)         \
    X(mono10Semibold, 10, QFont::DemiBold)     \
    X(mono10Medium, 10, QFont::Medium)         \
    X(mono9Semibold, 9, QFont::DemiBold)       \
    X(mono9Medium, 9, QFont::Medium)           \
    X(mono8Medium, 8, QFont::Medium)           \
    X(mono8Regular, 8, QFont::Normal)          \
    X(mono7Medium, 7, QFont::Medium)           \
    X(mono7Regular, 7, QFont::Normal)

#define TARNWICK_DECLARE_COLOR_TOKEN(name, ...) const QColor& name();
#define TARNWICK_DECLARE_FONT_TOKEN(name, ...) const QFont& name();
TARNWICK_RGB_COLOR_TOKENS(TARNWICK_DECLARE_COLOR_TOKEN)
TARNWICK_FRACTION_COLOR_TOKENS(TARNWICK_DECLARE_COLOR_TOKEN)
TARNWICK_DERIVED_COLOR_TOKENS(TARNWICK_DECLARE_COLOR_TOKEN)
TARNWICK_WHITE_TOKENS(TARNWICK_DECLARE_COLOR_TOKEN)
TARNWICK_BLACK_TOKENS(TARNWICK_DECLARE_COLOR_TOKEN)
TARNWICK_SYSTEM_FONT_TOKENS(TARNWICK_DECLARE_FONT_TOKEN)
TARNWICK_MONO_FONT_TOKENS(TARNWICK_DECLARE_FONT_TOKEN)
#undef TARNWICK_DECLARE_COLOR_TOKEN
#undef TARNWICK_DECLARE_FONT_TOKEN

// The faces every text is drawn with: Inter for the sans design and JetBrains
// Mono for the monospaced one, found by family name through fontconfig (the
// layouts were sized for their narrow letters); where one is not installed,
// the desktop's own sans or monospace family at the same sizes.
const QString& sansFamily();
const QString& monoFamily();
// A font of either face at `pixelSize` logical pixels (half sizes allowed) and
// `weight`, for the few sizes the tokens do not hold (fitted and scaled text).
QFont sansFont(qreal pixelSize, QFont::Weight weight);
QFont monoFont(qreal pixelSize, QFont::Weight weight);
// Makes the sans face at 13 px the application's font, so stock widgets
// (line edits, menus, message boxes) draw with it too. Call once, after the
// QApplication exists.
void installApplicationFont();

// The system colours follow the desktop's appearance, so they are read from the
// application palette each time instead of being kept.
QColor labelColor();
QColor controlAccentColor();

// `color` at `opacity` times its own opacity (a tint of a token, e.g. the
// 0.8 glass fill over a tinted card).
QColor withOpacity(const QColor& color, qreal opacity);

// The colour of a toast's or status chip's tone.
const QColor& toneColor(TWStatusTone tone);

// The menu bar's colours for the light or the dark appearance.
struct MenuBarPalette {
    QColor surfaceBase;
    QColor surfaceTint;
    QColor border;
    QColor divider;
    QColor textPrimary;
    QColor textSecondary;
    QColor textTertiary;
    QColor inputFill;
    QColor chipFill;
    QColor hoverWash;
    QColor warningText;
};
MenuBarPalette menuBarPalette(bool dark);

// A speed tier of the overview hero and its colour, slowest first.
struct SpeedTierColor {
    const char* name;
    const QColor& (*color)();
};
inline constexpr SpeedTierColor speedTierColors[] = {
    {"Hunt & Peck", speedTierRed}, {"Beginner", orange}, {"Average", yellow},
    {"Solid", speedTierGreen},     {"Fast", teal},       {"Pro", tealLight},
};

}  // namespace tarnwick::tokens
