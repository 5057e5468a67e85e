#pragma once

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;

namespace tarnwick {

// An application the "Add App..." chooser offers.
struct ApplicationChoice {
    std::string applicationId;
    std::string name;
};

// The "Add App..." chooser: the desktop's applications, filtered as the user
// types; a typed id that no entry matches is added as it stands (a program
// without a desktop entry is known by its window class).
class ApplicationChooser final : public QDialog {
    Q_OBJECT
public:
    explicit ApplicationChooser(QWidget* parent);

    // Lists them sorted by name, filtered by what is typed so far.
    void setApplications(const std::vector<ApplicationChoice>& applications);
    // The chosen row while the filter shows it, else the typed id; none for an empty field.
    std::optional<ApplicationChoice> choice() const;

private:
    void filter(const QString& text);

    QLineEdit* filter_;
    QListWidget* list_;
};

}  // namespace tarnwick
