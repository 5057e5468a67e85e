#pragma once

#include <QMainWindow>

namespace tarnwick {

// The main window: the shell the sidebar and the tabs live in.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace tarnwick
