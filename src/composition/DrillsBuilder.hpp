#pragma once

#include <memory>

#include "ui/app/AppController.hpp"

namespace tarnwick {

class CaptureSlot;
class DatabaseManager;
class DrillTextsAfterSummaries;
class MasteryRecomputeScheduler;
class Preferences;

// What the window's drills run with: the capture switch and the language
// chip of this desktop's capture; the saved drills and their credits in the
// encrypted database, their word outcomes in the learner model and their
// targets' review steps; a planned step's outcome sent to the curriculum;
// the post-drill analysis and the target's standing before the drill; the
// results screen's reads; and the drill texts, prewarmed from the user's own
// typing once the drill word summaries are filled (`texts` gets its store
// here). Made when the window is; every part outlives the drills, and
// `capture` may still be empty then.
struct DrillsParts {
    CaptureSlot& capture;
    std::shared_ptr<DatabaseManager> database;
    Preferences& preferences;
    std::shared_ptr<DrillTextsAfterSummaries> texts;
    MasteryRecomputeScheduler& mastery;
};

AppController::Drills buildDrills(const DrillsParts& parts);

}  // namespace tarnwick
