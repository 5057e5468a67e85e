#include "insight_cards/InsightDefinition.hpp"

#include "shared/JsonTextWriter.hpp"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <unordered_map>

namespace tarnwick {
namespace {

const std::unordered_map<std::string_view, std::string_view>& regularCardIcons() {
    static const std::unordered_map<std::string_view, std::string_view> icons{
        {"insight.app_personality", "app.badge"},
        {"insight.comeback", "arrow.uturn.up"},
        {"insight.consistency.weekly", "waveform.path.ecg"},
        {"insight.error_twin", "exclamationmark.arrow.trianglehead.2.clockwise.rotate.90"},
        {"insight.flow_state", "water.waves"},
        {"insight.improvement_streak", "chart.line.uptrend.xyaxis"},
        {"insight.long_word_mastery", "textformat.size.larger"},
        {"insight.momentum.weekly", "chart.xyaxis.line"},
        {"insight.nemesis_conquered", "flag.checkered.2.crossed"},
        {"insight.night_owl", "moon.stars.fill"},
        {"insight.pb_proximity_story", "target"},
        {"insight.perfect_day", "checkmark.seal.fill"},
        {"insight.personal_best.daily", "trophy.fill"},
        {"insight.silent_fixer", "wrench.and.screwdriver.fill"},
        {"insight.speed_demon", "bolt.fill"},
        {"insight.streak_daily", "flame.fill"},
        {"insight.vocabulary", "books.vertical.fill"},
        {"insight.work_vs_play", "briefcase.fill"},
    };
    return icons;
}

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

}  // namespace

std::string_view insightCardIcon(std::string_view insightId) {
    const auto& icons = regularCardIcons();
    const auto it = icons.find(insightId);
    return it == icons.end() ? std::string_view("questionmark.circle") : it->second;
}

std::uint64_t fnv1a64(std::string_view text, std::uint64_t hash) {
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string pickCopyVariant(std::string_view seed, const std::vector<std::string_view>& variants) {
    if (variants.empty()) return {};
    return std::string(variants[fnv1a64(seed) % variants.size()]);
}

std::optional<double> parseEvidenceDecimal(std::string_view text) {
    if (text.empty() || text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r')
        return std::nullopt;
    const std::string owned(text);  // strtod needs the terminator
    char* end = nullptr;
    const double value = strtod_l(owned.c_str(), &end, cLocale());
    if (end != owned.c_str() + owned.size()) return std::nullopt;
    return value;
}

std::string encodeEvidenceJSON(const InsightEvidence& evidence) {
    // A std::map iterates its keys ascending.
    const std::vector<std::pair<std::string, std::string>> entries(evidence.begin(), evidence.end());
    return writeJsonStringObject(entries).value_or("{}");
}

std::string evidenceText(const InsightEvidence& evidence, const std::string& key, std::string_view placeholder) {
    const auto it = evidence.find(key);
    return it == evidence.end() ? std::string(placeholder) : it->second;
}

std::string formatEvidenceNumber(double value, int decimals, bool percent) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text = result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("--");
    if (percent) text += '%';
    return text;
}

double clampInsight(double x, double lo, double hi) { return std::min(std::max(x, lo), hi); }

}  // namespace tarnwick
