#pragma once

#include <filesystem>
#include <memory>

namespace tarnwick {

class SingleInstanceLock;
class TerminationSignals;

// The data, config and state folders, made and tightened, and this process's
// hold on the data folder: one copy of the program runs per folder. A second
// copy asks the running one to come to the front (or says it is running) and
// ends; a folder that cannot be used is said in an alert. Needs the
// QApplication; no alert shows once a termination signal came.
struct DataFolderClaim {
    std::unique_ptr<SingleInstanceLock> lock;  // null: start-up ends, `main` returns `exitStatus`
    std::filesystem::path dataFolder;
    int exitStatus = 0;
};

// Nothing else of the data folder is opened before the claim holds.
DataFolderClaim claimDataFolder(const TerminationSignals& signals);

}  // namespace tarnwick
