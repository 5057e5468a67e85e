#pragma once

#include <string>
#include <vector>

#include "ui/settings/CollapsibleList.hpp"

class QLineEdit;

namespace tarnwick {

class DatabaseManager;
struct ExcludedDomain;

// The capture card's "Excluded Domains": the web sites whose pages are never
// recorded, as stored in the database, with a field to add one and a remove
// button per row. Every change is announced to capture on the process's notice board.
class ExcludedDomainsList final : public CollapsibleList {
    Q_OBJECT
public:
    // `database`: null lists nothing.
    explicit ExcludedDomainsList(DatabaseManager* database, QWidget* parent = nullptr);

    // Reads the list again; `expand` opens a closed list once the rows are in.
    void reload(bool expand = false);

private:
    void showDomains(std::vector<ExcludedDomain> domains, bool expand);
    // Stores the field's domain in its normal form; text that holds none stays to be corrected.
    void addTypedDomain();
    void remove(const std::string& domain);

    DatabaseManager* database_;
    QLineEdit* newDomain_;
};

}  // namespace tarnwick
