#include "ui/shared/DesignTokens.hpp"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>

namespace tarnwick::tokens {

namespace {

QColor rgbToken(int red, int green, int blue, qreal opacity) {
    QColor color(red, green, blue);
    color.setAlphaF(float(opacity));
    return color;
}

QColor fractionToken(qreal red, qreal green, qreal blue) { return QColor::fromRgbF(float(red), float(green), float(blue)); }

// The family of one design: the face the tokens were sized for when fontconfig
// knows it, else the desktop's own family of that design.
QString familyOf(const QString& preferred, QFontDatabase::SystemFont design) {
    if (QFontDatabase::families().contains(preferred, Qt::CaseInsensitive)) return preferred;
    return QFontDatabase::systemFont(design).family();
}

// Whole sizes are exact pixel sizes; half sizes go through points at the
// 96 dpi that makes 1 pt one logical pixel, since QFont has no fractional pixel size.
QFont sizedFont(const QString& family, qreal pixelSize, QFont::Weight weight) {
    QFont font(family);
    if (pixelSize == qreal(int(pixelSize))) {
        font.setPixelSize(std::max(1, int(pixelSize)));
    } else {
        font.setPointSizeF(pixelSize * 72.0 / 96.0);
    }
    font.setWeight(weight);
    return font;
}

}  // namespace

const QString& sansFamily() {
    static const QString family = familyOf(QStringLiteral("Inter"), QFontDatabase::GeneralFont);
    return family;
}

const QString& monoFamily() {
    static const QString family = familyOf(QStringLiteral("JetBrains Mono"), QFontDatabase::FixedFont);
    return family;
}

QFont sansFont(qreal pixelSize, QFont::Weight weight) {
    QFont font = sizedFont(sansFamily(), pixelSize, weight);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont monoFont(qreal pixelSize, QFont::Weight weight) {
    QFont font = sizedFont(monoFamily(), pixelSize, weight);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

void installApplicationFont() { QGuiApplication::setFont(sansFont(13, QFont::Normal)); }

// Fonts are kept for the life of the process and never destroyed: a QFont torn
// down after the QGuiApplication at exit touches freed font caches.
#define TARNWICK_DEFINE_RGB(name, red, green, blue, opacity) \
    const QColor& name() {                                   \
        static const QColor token = rgbToken(red, green, blue, opacity); \
        return token;                                        \
    }
#define TARNWICK_DEFINE_FRACTION(name, red, green, blue) \
    const QColor& name() {                               \
        static const QColor token = fractionToken(red, green, blue); \
        return token;                                    \
    }
#define TARNWICK_DEFINE_DERIVED(name, base, opacity) \
    const QColor& name() {                           \
        static const QColor token = withOpacity(base(), opacity); \
        return token;                                \
    }
#define TARNWICK_DEFINE_WHITE(name, opacity) \
    const QColor& name() {                   \
        static const QColor token = rgbToken(255, 255, 255, opacity); \
        return token;                        \
    }
#define TARNWICK_DEFINE_BLACK(name, opacity) \
    const QColor& name() {                   \
        static const QColor token = rgbToken(0, 0, 0, opacity); \
        return token;                        \
    }
#define TARNWICK_DEFINE_SYSTEM_FONT(name, size, weight) \
    const QFont& name() {                               \
        static const QFont* token = new QFont(sansFont(size, weight)); \
        return *token;                                  \
    }
#define TARNWICK_DEFINE_MONO_FONT(name, size, weight) \
    const QFont& name() {                             \
        static const QFont* token = new QFont(monoFont(size, weight)); \
        return *token;                                  \
    }

TARNWICK_RGB_COLOR_TOKENS(TARNWICK_DEFINE_RGB)
TARNWICK_FRACTION_COLOR_TOKENS(TARNWICK_DEFINE_FRACTION)
TARNWICK_DERIVED_COLOR_TOKENS(TARNWICK_DEFINE_DERIVED)
TARNWICK_WHITE_TOKENS(TARNWICK_DEFINE_WHITE)
TARNWICK_BLACK_TOKENS(TARNWICK_DEFINE_BLACK)
TARNWICK_SYSTEM_FONT_TOKENS(TARNWICK_DEFINE_SYSTEM_FONT)
TARNWICK_MONO_FONT_TOKENS(TARNWICK_DEFINE_MONO_FONT)

QColor labelColor() { return QGuiApplication::palette().color(QPalette::WindowText); }

QColor controlAccentColor() { return QGuiApplication::palette().color(QPalette::Highlight); }

QColor withOpacity(const QColor& color, qreal opacity) {
    QColor result = color;
    result.setAlphaF(float(color.alphaF() * opacity));
    return result;
}

const QColor& toneColor(TWStatusTone tone) {
    switch (tone) {
        case TWStatusTone::info: return blue();
        case TWStatusTone::success: return tealLight();
        case TWStatusTone::celebration: return teal();
        case TWStatusTone::warning: return yellow();
        case TWStatusTone::critical: return orange();
    }
    return blue();
}

MenuBarPalette menuBarPalette(bool dark) {
    if (dark) {
        return {menuBarDarkSurface(), menuBarDarkTint(), white10(), white08(), white95(), white60(),
                white40(),            white05(),         white04(), QColor(Qt::transparent), orange()};
    }
    const QColor label = labelColor();
    return {white22(),
            white10(),
            white62(),
            black08(),
            withOpacity(label, 0.98),
            withOpacity(label, 0.78),
            withOpacity(label, 0.58),
            white44(),
            white30(),
            black06(),
            orange()};
}

}  // namespace tarnwick::tokens
