#pragma once

#include <cstdint>
#include <string>

#include "vocabulary/MasteryTarget.hpp"

namespace tarnwick {

class DatabaseManager;
class UserTypingModel;

// How well the user masters one drill target now, in percent: the learner
// model's recent mastery of the target's entity on `inputSourceId`, times
// 100. A target the model has no entity for, and any failed read, give 50.
// Blocks on the database: call it off the GUI thread.
double fetchMasteryEntity(const UserTypingModel& model, const std::string& value, MasteryTarget::EntityType type,
                          const std::string& inputSourceId, std::int64_t nowMs, DatabaseManager* database);

}  // namespace tarnwick
