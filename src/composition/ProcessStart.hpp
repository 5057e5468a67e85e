#pragma once

#include <memory>

namespace tarnwick {

class LibsecretSecretStore;
class QtMainThreadExecutor;

// The process's first steps, in the order `main` takes them, before any
// service is made.

// Before any thread allocates: the heap's settings, files that only the user
// may read whatever umask the session gives, and no core files (one would
// hold typed text and the key).
void hardenProcess();
// Before the QApplication: in a Wayland session capture knows the program's
// own windows only through the accessibility bus, and Qt looks at the
// desktop's accessibility switch only when it starts; so the program joins the
// bus whatever the switch says, and a grant made while it runs finds it there.
void joinAccessibilityBusOnWayland();
// The keyring, which holds the database's key: its connection opens while Qt
// starts.
std::shared_ptr<LibsecretSecretStore> connectKeyringAhead();
// The application's name, version and desktop entry, and its font; needs the
// QApplication.
void nameApplication();
// `mainThread` becomes the engine's main-thread executor (it must outlive
// every service), closing the last window no longer quits, and every help
// text shows in the program's own tooltip.
void installMainThread(QtMainThreadExecutor& mainThread);

}  // namespace tarnwick
