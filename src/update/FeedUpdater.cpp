#include "update/FeedUpdater.hpp"

#include <algorithm>
#include <cassert>
#include <system_error>

#include "shared/AtomicFile.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/Preferences.hpp"
#include "view_components/FloatingPanelWindow.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPersistentDownloads = "PersistentDownloads";
constexpr std::string_view kKeptManifestName = "manifest.json";
constexpr std::string_view kKeptSignatureName = "manifest.json.sig";

std::string updaterText(std::string_view what) { return std::string(kUpdaterProductName) + " " + std::string(what); }

std::string asciiLowercasedURL(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text;
}

// The host of an absolute URL after `scheme://`, without user info and port.
std::string feedURLHost(const std::string& url, std::size_t authorityStart) {
    auto authority = url.substr(authorityStart, url.find_first_of("/?#", authorityStart) - authorityStart);
    if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        return close == std::string::npos ? std::string() : authority.substr(0, close + 1);
    }
    return authority.substr(0, authority.find(':'));
}

}  // namespace

FeedUpdater::FeedUpdater(Dependencies dependencies)
    : deps_(std::move(dependencies)), lifetime_(std::make_shared<FeedUpdater*>(this)) {
    assert(deps_.fetcher && deps_.preferences && deps_.makeTimer);
    publicKey_ = decodeUpdatePublicKey(deps_.publicKey);
    scheduleTimer_ = deps_.makeTimer();
    lastCanCheck_ = canCheckForUpdates();
    std::weak_ptr<FeedUpdater*> weak = lifetime_;
    // Preference changes arrive on the writing thread.
    feedObservation_ = deps_.preferences->observe(kFeedURLKey, [weak] {
        MainThreadExecutor::current().runOrPost([weak] {
            if (auto self = weak.lock()) (*self)->feedChanged();
        });
    });
    if (!feedURL().empty()) scheduleNextCheck(kFirstScheduledCheckSeconds);
}

FeedUpdater::~FeedUpdater() {
    feedObservation_.disconnect();
    lifetime_.reset();
}

std::string FeedUpdater::feedURL() const {
    auto url = deps_.preferences->string(kFeedURLKey).value_or(std::string());
    const auto first = url.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return url.substr(first, url.find_last_not_of(" \t\r\n") - first + 1);
}

bool FeedUpdater::canCheckForUpdates() const { return !checkingKind_ && !feedURL().empty(); }

void FeedUpdater::checkForUpdates() { startCheck(UpdateCheckKind::updates); }

bool FeedUpdater::isAllowedFeedURL(const std::string& url) {
    const std::string lower = asciiLowercasedURL(url);
    if (lower.starts_with("https://")) return !feedURLHost(lower, 8).empty();
    if (!lower.starts_with("http://")) return false;
    const std::string host = feedURLHost(lower, 7);
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

std::string FeedUpdater::signatureURL(const std::string& url) {
    const auto schemeEnd = url.find("://");
    const auto tail = url.find_first_of("?#", schemeEnd == std::string::npos ? 0 : schemeEnd + 3);
    std::string result = url;
    result.insert(tail == std::string::npos ? result.size() : tail, ".sig");
    return result;
}

void FeedUpdater::startCheck(int kind) {
    if (checkingKind_) {
        // The daily schedule goes on past a check that was already running.
        if (kind == UpdateCheckKind::background) scheduleNextCheck(kScheduledCheckIntervalSeconds);
        return;
    }
    checkingKind_ = kind;
    publishCanCheck();
    const std::string url = feedURL();
    if (url.empty()) return finishCheck(makeUpdaterError(UpdaterErrorCode::noFeed, updaterText("has no update feed set.")));
    if (!isAllowedFeedURL(url))
        return finishCheck(makeUpdaterError(UpdaterErrorCode::insecureFeed,
                                            updaterText("refuses an update feed that is not HTTPS.")));
    if (!publicKey_)
        return finishCheck(makeUpdaterError(UpdaterErrorCode::noPublicKey,
                                            updaterText("has no key to verify the update feed with.")));
    std::weak_ptr<FeedUpdater*> weak = lifetime_;
    deps_.fetcher->fetch(url, kMaxManifestBytes, [weak, url](FetchOutcome outcome) {
        if (auto self = weak.lock()) (*self)->manifestFetched(std::move(outcome), url);
    });
}

void FeedUpdater::manifestFetched(FetchOutcome outcome, const std::string& url) {
    if (outcome.status == FetchOutcome::Status::unreachable)
        return finishCheck(makeUpdaterError(UpdaterErrorCode::feedUnreachable,
                                            updaterText("could not read the update feed: ") + outcome.detail));
    if (outcome.status == FetchOutcome::Status::tooLarge)
        return finishCheck(makeUpdaterError(UpdaterErrorCode::manifestTooLarge,
                                            updaterText("refused an update manifest above its size limit.")));
    std::weak_ptr<FeedUpdater*> weak = lifetime_;
    deps_.fetcher->fetch(signatureURL(url), kMaxSignatureBytes,
                         [weak, manifest = std::move(outcome.body)](FetchOutcome signature) mutable {
                             if (auto self = weak.lock()) (*self)->signatureFetched(std::move(signature), std::move(manifest));
                         });
}

void FeedUpdater::signatureFetched(FetchOutcome outcome, std::string manifest) {
    if (outcome.status == FetchOutcome::Status::unreachable)
        return finishCheck(makeUpdaterError(UpdaterErrorCode::signatureInvalid,
                                            updaterText("could not read the update manifest's signature: ") +
                                                outcome.detail));
    if (outcome.status == FetchOutcome::Status::tooLarge)
        return finishCheck(makeUpdaterError(UpdaterErrorCode::signatureInvalid,
                                            updaterText("refused an update signature above its size limit.")));
    acceptManifest(manifest, outcome.body);
}

void FeedUpdater::acceptManifest(const std::string& manifestBytes, const std::string& signature) {
    // Nothing of the manifest is read before its signature holds.
    if (!verifyManifestSignature(manifestBytes, signature, *publicKey_))
        return finishCheck(makeUpdaterError(UpdaterErrorCode::signatureInvalid,
                                            updaterText("refused an update manifest whose signature does not verify.")));
    const auto manifest = parseUpdateManifest(manifestBytes);
    if (!manifest)
        return finishCheck(makeUpdaterError(UpdaterErrorCode::manifestMalformed,
                                            updaterText("could not read the signed update manifest.")));
    const auto order = compareVersions(manifest->version, deps_.runningVersion);
    if (!order)
        return finishCheck(makeUpdaterError(UpdaterErrorCode::manifestMalformed,
                                            updaterText("cannot compare the update's version with this one.")));
    if (*order < 0)
        return finishCheck(makeUpdaterError(UpdaterErrorCode::downgradeRefused,
                                            updaterText("refused a manifest older than the running version.")));
    if (*order == 0) {
        didNotFindUpdate.emit();
        return finishCheck(nullptr);
    }
    if (auto error = keepVerifiedManifest(manifestBytes, signature)) return finishCheck(std::move(error));
    didFindValidUpdate.emit(UpdateItem{manifest->displayVersion, manifest->version});
    finishCheck(nullptr);
}

UpdateErrorPtr FeedUpdater::keepVerifiedManifest(const std::string& manifestBytes, const std::string& signature) {
    if (!deps_.cacheFolder) return nullptr;
    const fs::path folder = *deps_.cacheFolder / std::string(kPersistentDownloads);
    std::error_code status;
    if (!fs::is_directory(fs::symlink_status(folder, status)))
        return makeUpdaterError(UpdaterErrorCode::cacheUnavailable,
                                updaterText("cache path is missing ") + folder.string());
    try {
        writeFileAtomically(folder / std::string(kKeptManifestName), manifestBytes);
        writeFileAtomically(folder / std::string(kKeptSignatureName), signature);
    } catch (const std::system_error& error) {
        return makeUpdaterError(UpdaterErrorCode::cacheNotWritable,
                                updaterText("cache path is not writable ") + folder.string() + ": " +
                                    error.code().message());
    }
    return nullptr;
}

void FeedUpdater::finishCheck(UpdateErrorPtr error) {
    const int kind = checkingKind_.value_or(UpdateCheckKind::updates);
    checkingKind_.reset();
    if (kind == UpdateCheckKind::background) scheduleNextCheck(kScheduledCheckIntervalSeconds);
    publishCanCheck();
    didFinishUpdateCycle.emit(kind, error);
}

void FeedUpdater::scheduleNextCheck(double seconds) {
    std::weak_ptr<FeedUpdater*> weak = lifetime_;
    scheduleTimer_->schedule(seconds, [weak] {
        if (auto self = weak.lock()) (*self)->startCheck(UpdateCheckKind::background);
    });
}

void FeedUpdater::feedChanged() {
    if (feedURL().empty()) scheduleTimer_->cancel();
    else scheduleNextCheck(kFirstScheduledCheckSeconds);
    publishCanCheck();
}

void FeedUpdater::publishCanCheck() {
    const bool value = canCheckForUpdates();
    if (value == lastCanCheck_) return;
    lastCanCheck_ = value;
    canCheckForUpdatesChanged.emit(value);
}

}  // namespace tarnwick
