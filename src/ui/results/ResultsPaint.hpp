#pragma once

// Fonts and colours the results screen's painted parts share.

#include <QColor>
#include <QFont>

#include "results/TargetAccuracyMeasures.hpp"
#include "ui/shared/DesignTokens.hpp"

namespace tarnwick::results_paint {

inline QFont sized(QFont base, int pixelSize, QFont::Weight weight) {
    base.setPixelSize(pixelSize);
    base.setWeight(weight);
    return base;
}
inline QFont mono(int pixelSize, QFont::Weight weight) { return sized(tokens::mono12Medium(), pixelSize, weight); }
inline QFont systemFont(int pixelSize, QFont::Weight weight) {
    return sized(tokens::system12Regular(), pixelSize, weight);
}

inline QColor toneColor(TargetAccuracyMeasures::AccuracyTone tone) {
    switch (tone) {
        case TargetAccuracyMeasures::AccuracyTone::teal: return tokens::teal();
        case TargetAccuracyMeasures::AccuracyTone::amber: return tokens::yellow();
        case TargetAccuracyMeasures::AccuracyTone::orange: return tokens::orange();
    }
    return tokens::orange();
}

}  // namespace tarnwick::results_paint
