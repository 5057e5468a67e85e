#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

#include "drills/TrainingPhase.hpp"

namespace tarnwick {

class DrillFlow;

// The widget of a training phase, wired to the drill flow: the drill screen
// of a drill route (its completion carries `generation`, the navigation's
// phase generation it was built for), the results view of a results route.
// Every new phase gets a new widget, so a retry starts from fresh state.
// `allowDrillCorrections` reads the user setting of that name.
QWidget* makeTrainingPhaseView(DrillFlow& flow, const TrainingPhase& phase, std::uint64_t generation,
                               const std::function<bool()>& allowDrillCorrections, QWidget* parent);

}  // namespace tarnwick
