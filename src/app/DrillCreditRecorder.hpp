#pragma once

#include <memory>
#include <string>

#include "drills/DrillCredits.hpp"
#include "shared/TaskPool.hpp"

namespace tarnwick {

class DatabaseManager;

// Records a finished drill's credit in the encrypted database, off the main
// thread: the credit (its format index counted in the same write), then the
// input source's passive word count at that moment. A failed count leaves
// the credit's count at 0; a failed write is logged and records nothing.
class DrillCreditRecorder {
public:
    explicit DrillCreditRecorder(std::shared_ptr<DatabaseManager> database, TaskPool* pool = nullptr);

    // Returns at once; the handle lets tests wait for the work.
    TaskHandle<void> record(const std::string& key, const std::string& inputSourceId, CreditType type);

private:
    std::shared_ptr<DatabaseManager> database_;
    TaskPool& pool_;
};

}  // namespace tarnwick
