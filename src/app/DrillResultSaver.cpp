#include "app/DrillResultSaver.hpp"

#include "models/DatabaseManager.hpp"
#include "shared/MainThreadExecutor.hpp"

namespace tarnwick {

DrillResultSaver::DrillResultSaver(std::shared_ptr<DatabaseManager> database, DrillSaveFollowUps followUps,
                                   TaskPool* pool, MainThreadExecutor* mainThread)
    : database_(std::move(database)),
      followUps_(std::move(followUps)),
      pool_(pool ? *pool : TaskPool::shared()),
      mainThread_(mainThread ? *mainThread : MainThreadExecutor::current()) {}

TaskHandle<void> DrillResultSaver::save(const DrillResult& result, const DrillDiagnosis& diagnosis,
                                        const std::string& inputSourceId, std::function<void()> done) {
    return pool_.submit(TaskPriority::utility, [database = database_, followUps = followUps_, result, diagnosis,
                                                 inputSourceId, done = std::move(done), &mainThread = mainThread_] {
        saveDrillResult(result, diagnosis, result.wordResults, inputSourceId, *database, followUps);
        if (done) mainThread.post(done);
    });
}

}  // namespace tarnwick
