#include "keyboard/KeyboardModel.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "shared/UnicodeText.hpp"

namespace tarnwick {
namespace {

KBKey charKey(std::uint16_t code) { return KBKey{"kc" + std::to_string(code), code, 1.0, false}; }

KBKey special(const char* id, double w) { return KBKey{id, std::nullopt, w, true}; }

std::vector<KBKey> charKeys(std::initializer_list<std::uint16_t> codes) {
    std::vector<KBKey> keys;
    for (auto code : codes) keys.push_back(charKey(code));
    return keys;
}

KBRows makeAnsiRows() {
    KBRows rows(5);
    rows[0] = charKeys({50, 18, 19, 20, 21, 23, 22, 26, 28, 25, 29, 27, 24});
    rows[0].push_back(special("_backspace", 1.5));
    rows[1].push_back(special("_tab", 1.5));
    for (auto& key : charKeys({12, 13, 14, 15, 17, 16, 32, 34, 31, 35, 33, 30, 42})) rows[1].push_back(key);
    rows[2].push_back(special("_caps", 1.75));
    for (auto& key : charKeys({0, 1, 2, 3, 5, 4, 38, 40, 37, 41, 39})) rows[2].push_back(key);
    rows[2].push_back(special("_return", 1.75));
    rows[3].push_back(special("_lshift", 2.25));
    for (auto& key : charKeys({6, 7, 8, 9, 11, 45, 46, 43, 47, 44})) rows[3].push_back(key);
    rows[3].push_back(special("_rshift", 2.25));
    // A PC keyboard's bottom row: Ctrl, Super, Alt, the space bar, the right
    // Alt (AltGr on layouts with a third level), Menu, Ctrl and the arrows.
    rows[4] = {special("_ctrl", 1.25),  special("_super", 1.25), special("_lalt", 1.25),
               KBKey{"_space", 49, 4.5, false},
               special("_ralt", 1.25),  special("_menu", 1.0),   special("_rctrl", 1.0),
               special("_left", 1.0),   special("_updown", 1.0), special("_right", 1.0)};
    return rows;
}

}  // namespace

std::string KBKey::specialLabel(const std::string& id) {
    static const std::unordered_map<std::string, std::string> labels = {
        {"_backspace", "⌫"}, {"_tab", "⇥"},       {"_caps", "⇪"},   {"_return", "⏎"},    {"_lshift", "⇧"},
        {"_rshift", "⇧"},    {"_ctrl", "Ctrl"},   {"_super", "Super"}, {"_lalt", "Alt"}, {"_ralt", "Alt"},
        {"_menu", "Menu"},   {"_rctrl", "Ctrl"},  {"_space", ""},   {"_left", "◀"},      {"_updown", "▲▼"},
        {"_right", "▶"},
    };
    const auto it = labels.find(id);
    return it == labels.end() ? id : it->second;
}

std::optional<std::uint16_t> KBKey::specialKeycode(const std::string& id) {
    static const std::unordered_map<std::string, std::uint16_t> codes = [] {
        std::unordered_map<std::string, std::uint16_t> byId;
        for (const auto& [code, keyId] : keyIDForKeycode())
            if (keyId[0] == '_' && !byId.contains(keyId)) byId[keyId] = code;
        byId["_super"] = 55;  // the left one
        return byId;
    }();
    const auto it = codes.find(id);
    if (it == codes.end()) return std::nullopt;
    return it->second;
}

const KBRows& ansiKeyboardRows() {
    static const KBRows rows = makeAnsiRows();
    return rows;
}

const KBRows& isoKeyboardRows() {
    static const KBRows rows = [] {
        KBRows iso = ansiKeyboardRows();
        std::vector<KBKey> row3{special("_lshift", 1.25), charKey(10)};
        row3.insert(row3.end(), ansiKeyboardRows()[3].begin() + 1, ansiKeyboardRows()[3].end());
        iso[3] = std::move(row3);
        return iso;
    }();
    return rows;
}

const std::unordered_map<std::uint16_t, std::string>& keyIDForKeycode() {
    static const std::unordered_map<std::uint16_t, std::string> map = [] {
        std::unordered_map<std::uint16_t, std::string> m;
        for (const auto& row : ansiKeyboardRows())
            for (const auto& key : row)
                if (key.keycode) m[*key.keycode] = key.id;
        const std::pair<std::uint16_t, const char*> fixed[] = {
            {51, "_backspace"}, {48, "_tab"},    {57, "_caps"},    {36, "_return"},  {56, "_lshift"}, {60, "_rshift"},
            {59, "_ctrl"},      {62, "_rctrl"},  {55, "_super"},   {54, "_super"},   {58, "_lalt"},   {61, "_ralt"},
            {110, "_menu"},     {123, "_left"},  {126, "_updown"}, {125, "_updown"}, {124, "_right"}, {10, "kc10"}};
        for (const auto& [code, id] : fixed) m[code] = id;
        return m;
    }();
    return map;
}

double keyboardUnitsWidth(const KBRows& rows) {
    if (rows.empty()) return 1.0;
    double widest = 0;
    for (const auto& row : rows) {
        double sum = 0;
        for (const auto& key : row) sum += key.w;
        widest = std::max(widest, sum);
    }
    return widest;
}

std::map<std::string, double> rippleDelays(const KBRows& rows) {
    const double units = keyboardUnitsWidth(rows);
    auto centreOf = [&](std::size_t r, const std::string& id) {
        if (r >= rows.size()) return 0.0;
        double x = 0;
        for (const auto& key : rows[r]) {
            if (key.id == id) return x + key.w * 0.5;
            x += key.w;
        }
        return 0.0;
    };
    const double originX = (centreOf(2, "kc5") + centreOf(2, "kc4")) * 0.5;
    std::map<std::string, double> distances;
    double farthest = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        double rowWidth = 0;
        for (const auto& key : rows[r]) rowWidth += key.w;
        const double indent = (units - rowWidth) * 0.5;
        double x = 0;
        for (const auto& key : rows[r]) {
            const double centre = x + key.w * 0.5;
            x += key.w;
            if (key.isMuted) continue;
            const double dx = (indent + centre - originX) / 3.0;
            const double dy = static_cast<double>(r) - 2.0;
            const double distance = std::sqrt(dy * dy + dx * dx);
            distances[key.id] = distance;
            farthest = std::max(farthest, distance);
        }
    }
    if (farthest > 0)
        for (auto& [id, distance] : distances) distance = distance / farthest * 0.15;
    return distances;
}

void KeyAccum::add(const KeyStat& row) {
    const std::int64_t before = totalPresses;
    const std::int64_t added = row.totalPresses;
    totalPresses = before + added;
    correctPresses += row.correctPresses;
    totalDuration += row.avgPressDurationMs.value_or(0) * static_cast<double>(added);
    const double weight = static_cast<double>(added) + static_cast<double>(before);
    if (weight > 0)
        masteryScore = (masteryScore * static_cast<double>(before) +
                        row.masteryScore.value_or(0) * static_cast<double>(added)) / weight;
    hasMastery = hasMastery || row.masteryScore.has_value();
    sumFlight += row.sumFlightMs.value_or(0);
    sumSquaredFlight += row.sumSquaredFlightMs.value_or(0);
    flightCount += row.flightCount.value_or(0);
}

KeyDataMap makeKeyStats(const std::map<std::string, KeyAccum>& sums) {
    KeyDataMap result;
    for (const auto& [id, a] : sums) {
        if (a.totalPresses < 1) continue;
        KeyStats stats;
        if (a.flightCount >= 1) {
            const double count = static_cast<double>(a.flightCount);
            const double mean = a.sumFlight / count;
            stats.avgFlightMs = mean;
            if (a.flightCount >= 5 && mean > 0) {
                const double variance = std::max(0.0, a.sumSquaredFlight / count - mean * mean);
                stats.cv = std::sqrt(variance) / mean;
            }
        }
        const double presses = static_cast<double>(a.totalPresses);
        stats.acc = static_cast<int>(static_cast<double>(a.correctPresses) / presses * 100.0);
        stats.speed = static_cast<int>(a.totalDuration / presses);
        stats.errors = static_cast<int>(a.totalPresses - a.correctPresses);
        stats.presses = static_cast<int>(a.totalPresses);
        stats.masteryScore = a.masteryScore;
        stats.hasMastery = a.hasMastery;
        result.emplace(id, stats);
    }
    return result;
}

KeyData rebuildKeyData(const std::vector<KeyStat>& rows, bool isISO, const std::string& layoutID,
                       const KeyLabelFunction& keyLabel) {
    const KBRows& drawn = isISO ? isoKeyboardRows() : ansiKeyboardRows();
    std::unordered_map<std::int64_t, std::string> byKeycode;
    std::unordered_map<std::string, std::string> byBaseLabel;  // upper-cased base label
    std::unordered_map<std::string, std::string> byShiftLabel;
    std::set<std::string> shiftLabels;
    for (const auto& row : drawn) {
        for (const auto& key : row) {
            std::string base;
            std::string shifted;
            if (key.keycode) {
                byKeycode[*key.keycode] = key.id;
                if (keyLabel) {
                    base = keyLabel(*key.keycode, false);
                    shifted = keyLabel(*key.keycode, true);
                }
            } else {
                base = shifted = KBKey::specialLabel(key.id);
            }
            if (!base.empty()) byBaseLabel[text::uppercased(base)] = key.id;
            if (!shifted.empty()) {
                byShiftLabel[shifted] = key.id;
                shiftLabels.insert(shifted);
            }
        }
    }
    std::map<std::string, KeyAccum> baseSums;
    std::map<std::string, KeyAccum> shiftSums;
    for (const KeyStat& row : rows) {
        if (row.keycode == -1) continue;
        if (!row.inputSourceId || *row.inputSourceId == "unknown" || *row.inputSourceId != layoutID) continue;
        const bool shiftLayer = shiftLabels.contains(row.keyChar);
        const std::string* id = nullptr;
        if (row.keycode) {
            if (auto it = byKeycode.find(*row.keycode); it != byKeycode.end()) id = &it->second;
        } else if (shiftLayer) {
            if (auto it = byShiftLabel.find(row.keyChar); it != byShiftLabel.end()) id = &it->second;
        } else if (auto it = byBaseLabel.find(text::uppercased(row.keyChar)); it != byBaseLabel.end()) {
            id = &it->second;
        }
        if (!id) continue;
        (shiftLayer ? shiftSums : baseSums)[*id].add(row);
    }
    return KeyData{makeKeyStats(baseSums), makeKeyStats(shiftSums)};
}

}  // namespace tarnwick
