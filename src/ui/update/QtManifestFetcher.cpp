#include "ui/update/QtManifestFetcher.hpp"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <memory>

#include "update/FeedUpdater.hpp"

namespace tarnwick {

QtManifestFetcher::QtManifestFetcher(QObject* parent) : QObject(parent), network_(new QNetworkAccessManager(this)) {}

QtManifestFetcher::~QtManifestFetcher() {
    // Replies die with the manager; their callbacks never run after this.
    for (QNetworkReply* reply : network_->findChildren<QNetworkReply*>()) {
        reply->disconnect(this);
        reply->abort();
    }
}

void QtManifestFetcher::fetch(const std::string& url, std::size_t maxBytes, std::function<void(FetchOutcome)> done) {
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    // Every redirect must lead where the feed itself may be: HTTPS, or plain
    // HTTP to this machine.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Tarnwick"));
    QNetworkReply* reply = network_->get(request);

    struct Transfer {
        QByteArray body;
        bool tooLarge = false;
        bool redirectRefused = false;
        std::function<void(FetchOutcome)> done;
    };
    auto transfer = std::make_shared<Transfer>();
    transfer->done = std::move(done);

    connect(reply, &QNetworkReply::redirected, this, [reply, transfer](const QUrl& target) {
        if (FeedUpdater::isAllowedFeedURL(target.toString().toStdString())) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        transfer->redirectRefused = true;
        reply->abort();
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, transfer, maxBytes] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toULongLong() > maxBytes) {
            transfer->tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QIODevice::readyRead, this, [reply, transfer, maxBytes] {
        if (transfer->tooLarge) return;
        transfer->body += reply->read(static_cast<qint64>(maxBytes + 1 - static_cast<std::size_t>(transfer->body.size())));
        if (static_cast<std::size_t>(transfer->body.size()) > maxBytes) {
            transfer->tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [reply, transfer, maxBytes] {
        reply->deleteLater();
        if (!transfer->tooLarge && reply->bytesAvailable() > 0) {
            transfer->body += reply->read(static_cast<qint64>(maxBytes + 1 - static_cast<std::size_t>(transfer->body.size())));
            transfer->tooLarge = static_cast<std::size_t>(transfer->body.size()) > maxBytes;
        }
        FetchOutcome outcome;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (transfer->tooLarge) {
            outcome.status = FetchOutcome::Status::tooLarge;
        } else if (transfer->redirectRefused) {
            outcome.detail = "redirected to an address that is neither HTTPS nor this machine";
        } else if (reply->error() != QNetworkReply::NoError) {
            outcome.detail = reply->errorString().toStdString();
        } else if (status != 200) {
            outcome.detail = "HTTP status " + std::to_string(status);
        } else {
            outcome.status = FetchOutcome::Status::ok;
            outcome.body = transfer->body.toStdString();
        }
        if (auto done = std::exchange(transfer->done, {})) done(std::move(outcome));
    });
}

}  // namespace tarnwick
