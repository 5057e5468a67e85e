#pragma once

#include <functional>

#include "diagnostics/AppLogEventID.hpp"

class QObject;

namespace tarnwick {

class Connection;
class DatabaseManager;

// Runs `work` on the task pool; what it returns runs on the main thread
// while `owner` still exists.
void runInBackground(QObject* owner, std::function<std::function<void()>()> work);

// One write of a list edit on the task pool; `then` runs on the main thread
// once it committed, a failure is logged as `failure`. Nothing without a database.
void writeInBackground(QObject* owner, DatabaseManager* database, std::function<void(Connection&)> edit,
                       AppLogEventID failure, std::function<void()> then);

}  // namespace tarnwick
