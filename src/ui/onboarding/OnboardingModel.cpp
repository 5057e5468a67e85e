#include "ui/onboarding/OnboardingModel.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarnwick::onboarding {

ArcLayout arcLayout() {
    ArcLayout layout;
    const double start = kArcDegrees / 2 + 90;
    const double step = kArcDegrees / 7;
    double minY = 0, maxY = 0;
    for (int i = 0; i < 8; ++i) {
        const double theta = (start - step * i) * std::numbers::pi / 180;
        layout.points[i] = QPointF(kArcRadius * std::cos(theta), -kArcRadius * std::sin(theta));
        layout.rotations[i] = 90 - (start - step * i);
        minY = i == 0 ? layout.points[i].y() : std::min(minY, layout.points[i].y());
        maxY = i == 0 ? layout.points[i].y() : std::max(maxY, layout.points[i].y());
    }
    const double top = minY - 23;
    const double bottom = maxY + 23;
    layout.height = bottom - top + 16;
    for (QPointF& point : layout.points) point.ry() -= (top + bottom) / 2;
    return layout;
}

DrillDiagnosis firstTypingTestDiagnosis() {
    DrillDiagnosis diagnosis;
    diagnosis.drillType = DrillType::onboarding;
    diagnosis.target = "onboarding";
    diagnosis.explanation = "First typing test";
    diagnosis.severity = 0.0;
    diagnosis.baselineAccuracy = 100.0;
    diagnosis.baselineMeasure = BaselineMeasure::none;  // nothing is known before the first test
    diagnosis.exerciseFormat = DrillFormat::classic;
    return diagnosis;
}

std::string fullNameFromGecos(std::string_view gecos) { return std::string(gecos.substr(0, gecos.find(','))); }

std::string currentUserFullName() {
    const passwd* entry = getpwuid(getuid());
    if (!entry || !entry->pw_gecos) return {};
    return fullNameFromGecos(entry->pw_gecos);
}

QString keycapWord(const std::string& fullName) {
    // Split at single blanks: a name that starts with one has an empty first word.
    const std::string first = fullName.substr(0, fullName.find(' '));
    QString word = QString::fromStdString(first);
    while (!word.isEmpty() && (word.front() == u' ' || word.front() == u'\t')) word.remove(0, 1);
    while (!word.isEmpty() && (word.back() == u' ' || word.back() == u'\t')) word.chop(1);
    if (word.toUcs4().size() < 2) return QStringLiteral("AWESOME");
    const auto letters = word.toUpper().toUcs4();
    if (letters.size() >= 13) return QString::fromUcs4(reinterpret_cast<const char32_t*>(letters.constData()), 12);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(letters.constData()), letters.size());
}

QString greeting(const std::optional<DrillResult>& result) {
    return result && result->wpm >= 70 ? QStringLiteral("Quick fingers,") : QStringLiteral("Well typed,");
}

AccuracyTexts accuracyTexts(double accuracy) {
    if (accuracy >= 97) {
        return {QStringLiteral("Strong first run. Your accuracy is already stable."),
                QStringLiteral("Next step: nudge speed while keeping that control.")};
    }
    if (accuracy >= 90) {
        return {QStringLiteral("Solid base to build on."),
                QStringLiteral("Keep the same rhythm and focus on clean first attempts.")};
    }
    return {QStringLiteral("You are building the foundation now."),
            QStringLiteral("Slow down slightly and prioritize accuracy before speed.")};
}

std::optional<QString> weakKeysSummary(const std::vector<KeyErrorEntry>& keyErrors) {
    std::vector<const KeyErrorEntry*> weak;
    for (const KeyErrorEntry& entry : keyErrors) {
        if (entry.errors >= 2) weak.push_back(&entry);
        if (weak.size() == 2) break;
    }
    if (weak.empty()) return std::nullopt;
    const auto key = [](const KeyErrorEntry* entry) { return QString::fromStdString(entry->key).toLower(); };
    if (weak.size() == 1) {
        return QStringLiteral("Your '%1' key had %2 errors.").arg(key(weak[0])).arg(weak[0]->errors);
    }
    return QStringLiteral("Your '%1' and '%2' keys had the most errors.").arg(key(weak[0]), key(weak[1]));
}

QColor accuracyColor(double accuracy) {
    if (accuracy >= 95) return kAccent;
    if (accuracy >= 85) return kAmber;
    return kOrange;
}

QColor errorColor(int errors) {
    if (errors <= 0) return kAccent;
    if (errors <= 3) return kAmber;
    return kOrange;
}

int wordCount(const DrillResult& result) {
    if (result.wordsCompleted) return *result.wordsCompleted;
    int count = 0;
    bool inWord = false;
    for (const char c : result.drillText) {
        if (c == ' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    }
    return count;
}

}  // namespace tarnwick::onboarding
