#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/settings/ApplicationChooser.hpp"
#include "ui/settings/CollapsibleList.hpp"

namespace tarnwick {

class DatabaseManager;
struct ExcludedApp;

// The capture card's "Excluded Apps": the applications whose typing is never
// recorded, as stored in the database, with "Add App..." and a remove button
// per row. Every change is announced to capture on the process's notice board.
class ExcludedAppsList final : public CollapsibleList {
    Q_OBJECT
public:
    // `database`: null lists nothing; `installedApplications` runs on the task pool.
    ExcludedAppsList(DatabaseManager* database, std::function<std::vector<ApplicationChoice>()> installedApplications,
                     QWidget* parent = nullptr);

    // Reads the list again; `expand` opens a closed list once the rows are in.
    void reload(bool expand = false);

private:
    void showApps(std::vector<ExcludedApp> apps, bool expand);
    void chooseApplication();
    void exclude(ApplicationChoice choice);
    void remove(const std::string& applicationId);

    DatabaseManager* database_;
    std::function<std::vector<ApplicationChoice>()> installedApplications_;
};

}  // namespace tarnwick
