#pragma once

#include <map>
#include <optional>

#include "drills/DrillType.hpp"
#include "vocabulary/PathologyClass.hpp"

namespace tarnwick {

// The drill type that trains a motor pathology class.
struct PathologyGlossaryEntry {
    PathologyClass pathologyClass = PathologyClass::unclassified;
    DrillType drillTarget = DrillType::keyFocus;
    bool operator==(const PathologyGlossaryEntry&) const = default;
};

// One entry per class, built on first use and never changed.
const std::map<PathologyClass, PathologyGlossaryEntry>& pathologyGlossaryEntries();

// The entry of `pathology`; none for a class without one.
std::optional<PathologyGlossaryEntry> pathologyGlossaryEntry(PathologyClass pathology);

}  // namespace tarnwick
