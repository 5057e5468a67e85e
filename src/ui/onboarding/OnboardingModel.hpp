#pragma once

#include <QColor>
#include <QPointF>
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drills/DrillDiagnosis.hpp"
#include "drills/DrillResult.hpp"

namespace tarnwick::onboarding {

// The screens of the flow, in the order they follow each other.
enum class OnboardingScreen { welcome = 0, permission = 1, typingTest = 2, personalWelcome = 3 };

inline const QColor kAccent{56, 178, 172};
inline const QColor kAmber{236, 201, 75};
inline const QColor kOrange{237, 137, 54};
inline QColor accentAt(double opacity) {
    QColor color = kAccent;
    color.setAlphaF(opacity);
    return color;
}
inline QColor whiteAt(double opacity) { return QColor(255, 255, 255, qRound(255 * opacity)); }

// --- the welcome screen's arch

inline constexpr double kArcDegrees = 140;
inline constexpr double kArcRadius = 190;
inline constexpr std::array<char, 8> kWelcomeLetters{'T', 'A', 'R', 'N', 'W', 'I', 'C', 'K'};

struct ArcLayout {
    std::array<QPointF, 8> points;    // centred on the arch's middle, y downwards
    std::array<double, 8> rotations;  // degrees, clockwise
    double height = 0;
};
ArcLayout arcLayout();

// --- the first typing test

inline constexpr std::array<std::string_view, 3> kFirstTestTexts{
    "There is no craft in the world practiced so often and studied so little as the art of typing.",
    "The highest compliment to any instrument is that it was forgotten in the act of creation.",
    "The keyboard is the instrument of the mind. To play it well is to dissolve the silence between thinking and "
    "creating until only the art remains.",
};
DrillDiagnosis firstTypingTestDiagnosis();

// --- the personal welcome screen

// The first comma field of a passwd entry's comment (the full name).
std::string fullNameFromGecos(std::string_view gecos);
// The full name of the user running the program; empty when unknown.
std::string currentUserFullName();
// The word on the key caps: the first blank-separated word of the full name in
// capitals, at most 12 letters; "AWESOME" when it has fewer than 2.
QString keycapWord(const std::string& fullName);

QString greeting(const std::optional<DrillResult>& result);

struct AccuracyTexts {
    QString observation;
    QString hint;
};
AccuracyTexts accuracyTexts(double accuracy);
std::optional<QString> weakKeysSummary(const std::vector<KeyErrorEntry>& keyErrors);
QColor accuracyColor(double accuracy);
QColor errorColor(int errors);
// The words of a result: its own count, else the text's blank-separated pieces.
int wordCount(const DrillResult& result);

}  // namespace tarnwick::onboarding
