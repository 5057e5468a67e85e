#include "keyboard/MotorRoleChipPayload.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "shared/UnicodeText.hpp"

namespace tarnwick {

std::string MotorRoleChipEntry::id() const {
    return std::string(rawValue(pathologyClass)) + ":" + (trigram ? *trigram : otherKey);
}

MotorRoleChipPayload MotorRoleChipPayload::fromRows(const std::vector<MotorRoleBigramRow>& rows) {
    struct Group {
        PathologyClass pathologyClass;
        double score = 0;
        const MotorRoleBigramRow* representative = nullptr;
        double bestWeight = 0;
    };
    std::map<PathologyClass, Group> groups;
    for (const auto& row : rows) {
        if (row.pathologyClass == PathologyClass::unclassified || !(row.errorRate > 0.05) || row.totalCount <= 19)
            continue;
        const double weight =
            std::max(row.errorRate, 0.0) * std::log(static_cast<double>(std::max<std::int64_t>(row.totalCount, 1)) + 1);
        auto [it, added] = groups.try_emplace(row.pathologyClass, Group{row.pathologyClass});
        Group& group = it->second;
        group.score += weight;
        const MotorRoleBigramRow* best = group.representative;
        const bool better = !best || weight > group.bestWeight ||
                            (weight == group.bestWeight &&
                             (row.totalCount > best->totalCount ||
                              (row.totalCount == best->totalCount && row.otherChar < best->otherChar)));
        if (better) {
            group.representative = &row;
            group.bestWeight = weight;
        }
    }
    std::vector<Group> ordered;
    for (auto& [_, group] : groups) ordered.push_back(group);
    std::sort(ordered.begin(), ordered.end(), [](const Group& a, const Group& b) {
        if (a.score != b.score) return a.score > b.score;
        return rawValue(a.pathologyClass) < rawValue(b.pathologyClass);
    });
    MotorRoleChipPayload payload;
    for (const auto& group : ordered) {
        const auto& row = *group.representative;
        payload.entries.push_back({group.pathologyClass, row.otherChar, row.fromChar, row.toChar, row.trigram,
                                   row.errorRate, row.totalCount});
    }
    return payload;
}

std::optional<std::string> motorRoleChipCharacter(const std::string& keyText) {
    const std::string character = text::lowercased(text::trimmed(keyText));
    if (text::characterCount(character) != 1) return std::nullopt;
    return character;
}

std::string motorRoleChipDetail(const MotorRoleChipEntry& entry) {
    if (entry.trigram && text::characterCount(*entry.trigram) == 3) {
        std::string result;
        for (const auto& character : text::characters(*entry.trigram)) {
            if (!result.empty()) result += "\u2192";
            result += text::lowercased(character);
        }
        return result;
    }
    if (entry.pathologyClass == PathologyClass::geminate) {
        const std::string key = text::lowercased(entry.fromKey ? *entry.fromKey : entry.otherKey);
        return key + "+" + key;
    }
    if (entry.fromKey && entry.toKey) return text::lowercased(*entry.fromKey) + "\u2192" + text::lowercased(*entry.toKey);
    return text::lowercased(entry.otherKey);
}

std::string patternInstanceLabel(const MotorRoleChipEntry& entry) {
    const auto upper = [](const std::string& key) { return text::uppercased(key); };
    if (entry.trigram && text::characterCount(*entry.trigram) == 3) {
        std::string result;
        for (const auto& character : text::characters(*entry.trigram)) {
            if (!result.empty()) result += " \u2192 ";
            result += upper(character);
        }
        return result;
    }
    if (entry.pathologyClass == PathologyClass::geminate) {
        const std::string key = upper(entry.fromKey ? *entry.fromKey : entry.toKey ? *entry.toKey : entry.otherKey);
        return key + " + " + key;
    }
    if (entry.fromKey && entry.toKey) return upper(*entry.fromKey) + " \u2192 " + upper(*entry.toKey);
    if (entry.fromKey) return upper(*entry.fromKey) + " \u2192 " + upper(entry.otherKey);
    if (entry.toKey) return upper(entry.otherKey) + " \u2192 " + upper(*entry.toKey);
    return upper(entry.otherKey);
}

std::vector<MotorRoleChipEntry> visibleMotorRoleEntries(const std::vector<MotorRoleChipEntry>& entries, bool showAll) {
    if (!motorRoleEntriesCollapsed(entries, showAll)) return entries;
    return {entries.begin(), entries.begin() + 5};
}

bool motorRoleEntriesCollapsed(const std::vector<MotorRoleChipEntry>& entries, bool showAll) {
    return !showAll && entries.size() >= 7;
}

}  // namespace tarnwick
