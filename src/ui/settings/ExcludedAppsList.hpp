#pragma once

#include <QIcon>

#include <functional>
#include <string>
#include <vector>

#include "ui/settings/ApplicationChooser.hpp"
#include "ui/settings/CollapsibleList.hpp"

class QLabel;

namespace tarnwick {

class DatabaseManager;
struct ExcludedApp;

// The capture card's "Excluded Apps": the applications whose typing is never
// recorded, as stored in the database, with "Add App..." and a remove button
// per row. Every change is announced to capture on the process's notice board.
class ExcludedAppsList final : public CollapsibleList {
    Q_OBJECT
public:
    // `database`: null lists nothing; `installedApplications` runs on the task
    // pool; `appIcon` gives a row its application's icon (null: the generic one).
    ExcludedAppsList(DatabaseManager* database, std::function<std::vector<ApplicationChoice>()> installedApplications,
                     std::function<QIcon(const std::string&)> appIcon, QWidget* parent = nullptr);

    // Reads the list again; `expand` opens a closed list once the rows are in.
    void reload(bool expand = false);

private:
    void showApps(std::vector<ExcludedApp> apps, bool expand);
    QLabel* iconLabel(const std::string& applicationId) const;
    void chooseApplication();
    void exclude(ApplicationChoice choice);
    void remove(const std::string& applicationId);

    DatabaseManager* database_;
    std::function<std::vector<ApplicationChoice>()> installedApplications_;
    std::function<QIcon(const std::string&)> appIcon_;
};

}  // namespace tarnwick
