#pragma once

#include <optional>
#include <string>
#include <vector>

#include "diagnosis/WeaknessRanking.hpp"
#include "stages/Classification.hpp"

namespace tarnwick {

class DatabaseManager;

namespace DiagnosisEngine {

// The ranked weaknesses of the input source's last 30 days, without the
// patterns already measured as improved, in the drill scheduler's order.
// Never throws; blocks on the database, so worker threads only. The current
// stage is read from the shared stage store unless one is given.
WeaknessRanking diagnose(const std::string& inputSourceId, DatabaseManager& db);
WeaknessRanking diagnose(const std::string& inputSourceId, DatabaseManager& db,
                         const std::optional<Classification>& classification);

}  // namespace DiagnosisEngine
}  // namespace tarnwick
