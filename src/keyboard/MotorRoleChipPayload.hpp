#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vocabulary/MotorRoleBigramRow.hpp"

namespace tarnwick {

// One motor pattern a key takes part in, from the row that represents its class.
struct MotorRoleChipEntry {
    PathologyClass pathologyClass = PathologyClass::unclassified;
    std::string otherKey;
    std::optional<std::string> fromKey;
    std::optional<std::string> toKey;
    std::optional<std::string> trigram;
    std::optional<double> errorRate;
    std::optional<std::int64_t> totalCount;
    bool operator==(const MotorRoleChipEntry&) const = default;

    // "scissor:e", "redirect:ion".
    std::string id() const;
};

// The chips of a key: at most one per pattern class, the most telling first.
struct MotorRoleChipPayload {
    std::vector<MotorRoleChipEntry> entries;
    int moreCount = 0;
    bool operator==(const MotorRoleChipPayload&) const = default;

    // Rows of at least 20 occurrences and an error rate above 5%, weighted
    // rate × ln(count + 1); each class shown by its heaviest row and ordered by
    // its summed weight (ties by class name).
    static MotorRoleChipPayload fromRows(const std::vector<MotorRoleBigramRow>& rows);
};

// The one lower-case character a key text names for the chip query (blanks
// trimmed); none for an empty text or a word such as "shift".
std::optional<std::string> motorRoleChipCharacter(const std::string& keyText);

// The pattern's keys as a chip shows them: "t→h→e", "e+e", "e→r" or "x".
std::string motorRoleChipDetail(const MotorRoleChipEntry& entry);

// The pattern's keys in a hover's pill: "T → H → E", "E + E", "E → R" or "X".
std::string patternInstanceLabel(const MotorRoleChipEntry& entry);

// The chips shown: all of them below 7 or once expanded, else the first 5.
std::vector<MotorRoleChipEntry> visibleMotorRoleEntries(const std::vector<MotorRoleChipEntry>& entries,
                                                        bool showAll);
bool motorRoleEntriesCollapsed(const std::vector<MotorRoleChipEntry>& entries, bool showAll);

}  // namespace tarnwick
