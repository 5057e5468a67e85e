#include "app/TargetMastery.hpp"

#include <optional>

#include "diagnostics/CaughtError.hpp"
#include "learner/UserTypingModel.hpp"

namespace tarnwick {

double fetchMasteryEntity(const UserTypingModel& model, const std::string& value, MasteryTarget::EntityType type,
                          const std::string& inputSourceId, std::int64_t nowMs, DatabaseManager* database) {
    using Type = MasteryTarget::EntityType;
    constexpr double kUnknown = 50;
    std::optional<MasteryEntity> entity;
    try {
        switch (type) {
            case Type::word: entity = model.wordEntity(value, inputSourceId, nowMs, database); break;
            case Type::key: entity = model.keyEntity(value, inputSourceId, nowMs, database); break;
            case Type::bigram: entity = model.bigramEntity(value, inputSourceId, nowMs, database); break;
            case Type::trigram: entity = model.trigramEntity(value, inputSourceId, nowMs, database); break;
        }
    } catch (const std::exception& error) {
        logCaughtError("target_mastery.entity", error);
        return kUnknown;  // the caller cannot tell a failure from an unknown target
    }
    return entity ? entity->recentMastery * 100 : kUnknown;
}

}  // namespace tarnwick
