#include "diagnosis/PathologyGlossaryEntry.hpp"

namespace tarnwick {

namespace {

DrillType drillTargetOf(PathologyClass pathology) {
    switch (pathology) {
        case PathologyClass::sfb:
        case PathologyClass::geminate:
        case PathologyClass::lsb:
        case PathologyClass::scissor: return DrillType::bigramFlow;
        case PathologyClass::sfs:
        case PathologyClass::redirect: return DrillType::trigramFlow;
        case PathologyClass::shiftChord: return DrillType::symbolDrill;
        case PathologyClass::rollover: return DrillType::contrast;
        case PathologyClass::unclassified: return DrillType::keyFocus;
    }
    return DrillType::keyFocus;
}

}  // namespace

const std::map<PathologyClass, PathologyGlossaryEntry>& pathologyGlossaryEntries() {
    static const auto entries = [] {
        std::map<PathologyClass, PathologyGlossaryEntry> table;
        for (const auto pathology : kAllPathologyClasses) table[pathology] = {pathology, drillTargetOf(pathology)};
        return table;
    }();
    return entries;
}

std::optional<PathologyGlossaryEntry> pathologyGlossaryEntry(PathologyClass pathology) {
    const auto& entries = pathologyGlossaryEntries();
    const auto found = entries.find(pathology);
    if (found == entries.end()) return std::nullopt;
    return found->second;
}

}  // namespace tarnwick
