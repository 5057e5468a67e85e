#include "models/DatabaseManager.hpp"
#include "models/records/TypingBurst.hpp"

namespace tarnwick {

void DatabaseManager::insertTypingBurst(const TypingBurst& burst) {
    withCountedPool([&](DatabasePool& pool) {
        pool.write([&](Connection& writer) {
            TypingBurst boxed = burst;
            boxed.id.reset();
            insertRecord(writer, boxed);
        });
    });
}

}  // namespace tarnwick
