#pragma once

#include <filesystem>
#include <functional>

#include <QObject>

class QLocalServer;

namespace tarnwick {

// How a second launch brings the running copy's window forward: the running
// copy listens on "tarnwick.socket" in its data folder (only the holder of the
// single-instance lock listens there), and a second launch that connects asks
// it to show its window.
class InstanceActivation final : public QObject {
    Q_OBJECT
public:
    // Listens for activation requests; `activate` runs on the main thread.
    // Without a socket (a path too long for one) a second launch says so instead.
    InstanceActivation(const std::filesystem::path& dataFolder, std::function<void()> activate,
                       QObject* parent = nullptr);

    // From the second launch: whether the running copy took the request.
    static bool requestActivation(const std::filesystem::path& dataFolder);

private:
    QLocalServer* server_;
    std::function<void()> activate_;
};

}  // namespace tarnwick
