#pragma once

#include <QWidget>

class QPushButton;

namespace tarnwick {

// A row of the typing-language list: its remove button shows on hover, and
// always when it is the last language (then greyed out). The button keeps
// its place while hidden, so the row never shifts.
class TypingLanguageRow final : public QWidget {
    Q_OBJECT
public:
    TypingLanguageRow(QPushButton* remove, bool alwaysShown);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPushButton* remove_;
    bool alwaysShown_;
};

}  // namespace tarnwick
