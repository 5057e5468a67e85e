#include "insights/InsightDefinition.hpp"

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

// Length of the valid UTF-8 sequence starting at `s[i]`, 0 when it is not one.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07;
    else return 0;
    if (i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF) return 0;
    return length;
}

bool appendJSONString(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) return false;
        if (length > 1) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        const char c = text[i++];
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '/': out += "\\/"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out += hex[(c >> 4) & 0xF];
                    out += hex[c & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return true;
}

}  // namespace

std::string_view insightCardIcon(std::string_view insightId) {
    const auto& icons = regularCardIcons();
    const auto it = icons.find(insightId);
    return it == icons.end() ? std::string_view("questionmark.circle") : it->second;
}

std::uint64_t fnv1a64(std::string_view text) {
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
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
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : evidence) {  // a std::map iterates its keys ascending
        if (!first) out += ',';
        first = false;
        if (!appendJSONString(out, key)) return "{}";
        out += ':';
        if (!appendJSONString(out, value)) return "{}";
    }
    out += '}';
    return out;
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
