#pragma once

#include <QMessageBox>
#include <QPalette>

class QWidget;

namespace tarnwick {

// The program's dark palette for stock widgets: the window, its menus, and
// the dialogs it opens.
QPalette darkWindowPalette();

// Gives a stock dialog (a message box, a file dialog, a chooser) the program's
// own look instead of the desktop's light one: the dark palette, the sans face,
// and buttons, fields and lists drawn with the design tokens. Call before it shows.
void applyDialogLook(QWidget& dialog);

// A message box with one OK button in the program's look, shown modally over
// `parent` (none: on its own); returns once it is closed.
void showAlert(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);

}  // namespace tarnwick
