#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "vocabulary/LanguageCode.hpp"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace tarnwick {

// A language the typing-language picker offers.
struct TypingLanguageOption {
    LanguageCode code;
    std::string name;  // the language's name alone, without the code
};

// "German (de)": a typing language as the Dictionary card names it.
QString typingLanguageLabel(const LanguageCode& code, const std::string& name);

// "Add Typing Language": the installed dictionaries' languages under a
// search field; the active ones are checked, and none can be chosen while
// the list of typing languages is full. A click on a language hands it to
// `choose`; the caller closes the picker.
class TypingLanguagePicker final : public QDialog {
    Q_OBJECT
public:
    TypingLanguagePicker(std::function<void(const LanguageCode&)> choose, QWidget* parent);

    // Opens with an empty search over `available`.
    void present(std::vector<TypingLanguageOption> available, std::vector<LanguageCode> active, bool full);
    // The typing languages changed while it is open.
    void showActive(std::vector<LanguageCode> active, bool full);
    // Those whose name or code contains the trimmed search, ignoring case.
    std::vector<TypingLanguageOption> filteredOptions() const;

private:
    void showOptions();

    std::function<void(const LanguageCode&)> choose_;
    std::vector<TypingLanguageOption> available_;  // worked out when the picker opens
    std::vector<LanguageCode> active_;
    bool full_ = false;
    QLineEdit* search_;
    QVBoxLayout* options_;
    QLabel* note_;
};

}  // namespace tarnwick
