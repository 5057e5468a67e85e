#include "ui/app/InstanceActivation.hpp"

#include <QLocalServer>
#include <QLocalSocket>

#include "app/SingleInstanceLock.hpp"

namespace tarnwick {

namespace {

constexpr char kActivateRequest[] = "activate\n";
constexpr int kRequestTimeoutMs = 2000;

QString socketPath(const std::filesystem::path& dataFolder) {
    return QString::fromStdString((dataFolder / SingleInstanceLock::kActivationSocketName).string());
}

}  // namespace

InstanceActivation::InstanceActivation(const std::filesystem::path& dataFolder, std::function<void()> activate,
                                       QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)), activate_(std::move(activate)) {
    const QString path = socketPath(dataFolder);
    // The single-instance lock is ours: a socket file left there is a dead copy's.
    QLocalServer::removeServer(path);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) return;
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = server_->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                if (!client->canReadLine()) return;
                const bool request = client->readLine(64) == kActivateRequest;
                client->write(request ? "ok\n" : "?\n");
                client->flush();
                client->disconnectFromServer();
                if (request && activate_) activate_();
            });
        }
    });
}

bool InstanceActivation::requestActivation(const std::filesystem::path& dataFolder) {
    QLocalSocket socket;
    socket.connectToServer(socketPath(dataFolder));
    if (!socket.waitForConnected(kRequestTimeoutMs)) return false;
    socket.write(kActivateRequest);
    if (!socket.waitForBytesWritten(kRequestTimeoutMs)) return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kRequestTimeoutMs)) return false;
    }
    return socket.readLine(64) == "ok\n";
}

}  // namespace tarnwick
