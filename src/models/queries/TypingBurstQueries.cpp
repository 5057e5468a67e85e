#include "models/queries/TypingBurstQueries.hpp"

#include "models/DatabaseManager.hpp"

namespace tarnwick::typing_burst_queries {

void insertTypingBurst(DatabaseManager& manager, const TypingBurst& burst) {
    manager.withCountedPool([&](DatabasePool& pool) {
        pool.write([&](Connection& writer) {
            TypingBurst boxed = burst;
            boxed.id.reset();
            insertRecord(writer, boxed);
        });
    });
}

}  // namespace tarnwick::typing_burst_queries
