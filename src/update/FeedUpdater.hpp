#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "update/ManifestFetcher.hpp"
#include "update/SignedManifest.hpp"
#include "update/Updater.hpp"

namespace tarnwick {

class OneShotTimer;
class Preferences;

// The program's `Updater`: reads the signed manifest at the feed address in
// the preference "updateFeedURL" and announces a version newer than the
// running one. It only notifies: nothing is downloaded besides the manifest
// and its signature, and nothing is installed or run. An empty feed address
// (the default) means no checks and no connection. Main thread only.
class FeedUpdater final : public Updater {
public:
    static constexpr const char* kFeedURLKey = "updateFeedURL";
    // The first scheduled check after start or after the feed is set, then daily.
    static constexpr double kFirstScheduledCheckSeconds = 60;
    static constexpr double kScheduledCheckIntervalSeconds = 24 * 60 * 60;

    struct Dependencies {
        ManifestFetcher* fetcher = nullptr;  // required; outlives the updater
        Preferences* preferences = nullptr;  // required; outlives the updater
        // The verification key, base64 of the 32-byte Ed25519 public key; an
        // unusable key fails every check with `noPublicKey`.
        std::string publicKey;
        std::string runningVersion;
        // The updater's cache folder; the last verified manifest goes to its
        // "PersistentDownloads". None: the manifest is not kept.
        std::optional<std::filesystem::path> cacheFolder;
        std::function<std::unique_ptr<OneShotTimer>()> makeTimer;  // required
    };

    explicit FeedUpdater(Dependencies dependencies);
    ~FeedUpdater() override;

    bool canCheckForUpdates() const override;
    void checkForUpdates() override;
    // Starts a check of `kind` (an `UpdateCheckKind`); ignored while one runs.
    void startCheck(int kind);

    bool isChecking() const { return checkingKind_.has_value(); }
    std::string feedURL() const;

    // Whether the updater may connect to `url`: HTTPS anywhere, plain HTTP
    // only to this machine's loopback address.
    static bool isAllowedFeedURL(const std::string& url);
    // The signature's address: `url` with ".sig" appended to its path.
    static std::string signatureURL(const std::string& url);

private:
    void scheduleNextCheck(double seconds);
    void feedChanged();
    void manifestFetched(FetchOutcome outcome, const std::string& url);
    void signatureFetched(FetchOutcome outcome, std::string manifest);
    void acceptManifest(const std::string& manifestBytes, const std::string& signature);
    UpdateErrorPtr keepVerifiedManifest(const std::string& manifestBytes, const std::string& signature);
    void finishCheck(UpdateErrorPtr error);
    void publishCanCheck();

    Dependencies deps_;
    std::optional<UpdatePublicKey> publicKey_;
    std::optional<int> checkingKind_;
    bool lastCanCheck_ = false;
    std::unique_ptr<OneShotTimer> scheduleTimer_;
    ScopedConnection feedObservation_;
    // Callbacks of fetches and of preference changes hold this weakly: a
    // destroyed updater ignores them.
    std::shared_ptr<FeedUpdater*> lifetime_;
};

}  // namespace tarnwick
