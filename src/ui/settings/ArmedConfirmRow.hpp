#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace tarnwick {

// A row of the danger zone that asks before it acts: its button arms it,
// showing a confirm button beside Cancel; the confirm button hands over to
// `confirmed`, which ends in a done line or back at the idle button.
class ArmedConfirmRow final : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString subtitle;
        QString button;             // the idle button's title
        QString buttonName;         // and its accessible name
        QString buttonDescription;  // and what it does, for assistive technology
        QString confirm;            // the armed button's title
        QString confirmName;        // and its accessible name
        QString done;               // the done line's first text
        bool doneMayCarryReason = false;  // the done line wraps: it can say why the action failed
    };

    ArmedConfirmRow(const char* symbol, const Texts& texts, std::function<void()> confirmed,
                    QWidget* parent = nullptr);

    // The idle button again, nothing else.
    void showIdle();
    // Neither button while the confirmed action runs.
    void showRunning();
    // The done line in place of the buttons.
    void showDone(const QString& text, const QColor& color);
    void showDone();

private:
    void arm(bool armed);

    QWidget* idle_;
    QWidget* armed_;
    QLabel* done_;
};

}  // namespace tarnwick
