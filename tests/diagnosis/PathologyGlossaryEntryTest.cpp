#include <gtest/gtest.h>

#include "diagnosis/PathologyGlossaryEntry.hpp"

namespace tarnwick {
namespace {

TEST(PathologyGlossaryEntryTest, EveryClassNamesTheDrillThatTrainsIt) {
    struct Case {
        PathologyClass pathology;
        DrillType drill;
    };
    const std::vector<Case> cases{
        {PathologyClass::sfb, DrillType::bigramFlow},        {PathologyClass::geminate, DrillType::bigramFlow},
        {PathologyClass::lsb, DrillType::bigramFlow},        {PathologyClass::scissor, DrillType::bigramFlow},
        {PathologyClass::sfs, DrillType::trigramFlow},       {PathologyClass::redirect, DrillType::trigramFlow},
        {PathologyClass::shiftChord, DrillType::symbolDrill}, {PathologyClass::rollover, DrillType::contrast},
        {PathologyClass::unclassified, DrillType::keyFocus},
    };
    EXPECT_EQ(pathologyGlossaryEntries().size(), cases.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.pathology)));
        EXPECT_EQ(pathologyGlossaryEntry(c.pathology), (PathologyGlossaryEntry{c.pathology, c.drill}));
    }
}

}  // namespace
}  // namespace tarnwick
