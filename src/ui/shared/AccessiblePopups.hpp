#pragma once

class QWidget;

namespace tarnwick {

// Qt leaves popup windows out of the application's accessible children, so a
// screen reader could neither read nor press what they hold. A popup added
// here is listed among them while it is shown. GUI thread.
namespace AccessiblePopups {

// Puts the application's accessible object in place; before anything asks
// for it (at start-up, right after the application object is made).
void install();
// Lists `popup` while it is shown, for as long as it lives.
void add(QWidget* popup);

}  // namespace AccessiblePopups
}  // namespace tarnwick
