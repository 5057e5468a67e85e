#pragma once

#include <QColor>
#include <QString>

#include "ui/shared/DesignTokens.hpp"

namespace tarnwick::settingsStyle {

inline const QColor kTeal{56, 178, 172};
inline const QColor kAmber{236, 201, 75};
inline const QColor kPaleYellow{246, 224, 94};
inline const QColor kErrorOrange{237, 137, 54};

inline QColor white(qreal opacity) { return tokens::withOpacity(Qt::white, opacity); }

// A colour as a style-sheet value.
inline QString rgba(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

}  // namespace tarnwick::settingsStyle
