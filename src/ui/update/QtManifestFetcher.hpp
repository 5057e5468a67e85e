#pragma once

#include <QObject>

#include "update/ManifestFetcher.hpp"

class QNetworkAccessManager;

namespace tarnwick {

// Reads the update feed with Qt's network access on the GUI thread's event
// loop: never blocks, follows redirects only to addresses a feed may have, gives
// up after `kTransferTimeoutMs` without progress, and stops reading a body at
// its size cap.
class QtManifestFetcher final : public QObject, public ManifestFetcher {
    Q_OBJECT
public:
    explicit QtManifestFetcher(QObject* parent = nullptr);
    ~QtManifestFetcher() override;

    void fetch(const std::string& url, std::size_t maxBytes, std::function<void(FetchOutcome)> done) override;

    static constexpr int kTransferTimeoutMs = 30000;
    static constexpr int kMaxRedirects = 3;

private:
    QNetworkAccessManager* network_;
};

}  // namespace tarnwick
