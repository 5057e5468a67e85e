#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include "shared/ManualMainThreadExecutor.hpp"
#include "shared/Preferences.hpp"
#include "tests/support/TempHome.hpp"
#include "update/FeedUpdater.hpp"
#include "tests/update/UpdateTestSupport.hpp"

using namespace tarnwick;

namespace {

// Answers fetches from a table of addresses, when the test says so.
class TableFetcher final : public ManifestFetcher {
public:
    std::map<std::string, FetchOutcome> answers;
    std::vector<std::string> requested;
    void fetch(const std::string& url, std::size_t maxBytes, std::function<void(FetchOutcome)> done) override {
        requested.push_back(url);
        pending_.push_back([this, url, maxBytes, done = std::move(done)] {
            auto it = answers.find(url);
            FetchOutcome outcome = it == answers.end() ? FetchOutcome{FetchOutcome::Status::unreachable, {}, "refused"}
                                                       : it->second;
            if (outcome.status == FetchOutcome::Status::ok && outcome.body.size() > maxBytes)
                outcome = {FetchOutcome::Status::tooLarge, {}, {}};
            done(std::move(outcome));
        });
    }
    void answerAll() {
        while (!pending_.empty()) {
            auto next = std::move(pending_.front());
            pending_.pop_front();
            next();
        }
    }

private:
    std::deque<std::function<void()>> pending_;
};

FetchOutcome ok(std::string body) { return {FetchOutcome::Status::ok, std::move(body), {}}; }

struct FeedFixture {
    ManualMainThreadExecutor mainThread;
    test::TempDir dir;
    test::TestSigningKey key;
    Preferences preferences{dir / "preferences.json"};
    TableFetcher fetcher;
    test::ManualUpdateTimers timers;
    std::unique_ptr<FeedUpdater> updater;
    std::vector<std::optional<UpdateItem>> found;
    int notFound = 0;
    std::vector<std::pair<int, UpdateErrorPtr>> cycles;
    std::vector<ScopedConnection> watches;

    explicit FeedFixture(std::string feed = "https://updates.example/feed.json") {
        MainThreadExecutor::install(&mainThread);
        preferences.registerDefaults({{FeedUpdater::kFeedURLKey, ""}});
        if (!feed.empty()) preferences.set(FeedUpdater::kFeedURLKey, feed);
        std::filesystem::create_directories(dir / "updater" / "PersistentDownloads");
        updater = std::make_unique<FeedUpdater>(FeedUpdater::Dependencies{
            .fetcher = &fetcher,
            .preferences = &preferences,
            .publicKey = key.publicKeyBase64(),
            .runningVersion = "1.2.0",
            .cacheFolder = dir / "updater",
            .makeTimer = timers.factory()});
        watches.push_back(updater->didFindValidUpdate.connect([this](const auto& item) { found.push_back(item); }));
        watches.push_back(updater->didNotFindUpdate.connect([this] { ++notFound; }));
        watches.push_back(updater->didFinishUpdateCycle.connect(
            [this](const int& kind, const UpdateErrorPtr& error) { cycles.emplace_back(kind, error); }));
    }
    ~FeedFixture() {
        updater.reset();
        MainThreadExecutor::install(nullptr);
    }
    void serve(const std::string& manifest, const std::string& signature,
               const std::string& url = "https://updates.example/feed.json") {
        fetcher.answers[url] = ok(manifest);
        fetcher.answers[FeedUpdater::signatureURL(url)] = ok(signature);
    }
    test::ManualUpdateTimer& scheduleTimer() { return *timers.made.front(); }
};

}  // namespace

TEST(FeedUpdater, AnnouncesOnlyASignedNewerManifestAndKeepsIt) {
    const std::string newer = R"({"version": "1.10.0", "displayVersion": "1.10"})";
    struct Row {
        const char* name;
        std::function<void(FeedFixture&)> serve;
        std::optional<UpdaterErrorCode> error;
        bool announced;
        int notFound;
    };
    const std::vector<Row> rows = {
        {"signed newer", [&](FeedFixture& f) { f.serve(newer, f.key.sign(newer)); }, std::nullopt, true, 0},
        {"same version", [](FeedFixture& f) { const std::string m = R"({"version":"1.2"})"; f.serve(m, f.key.sign(m)); },
         std::nullopt, false, 1},
        {"older version", [](FeedFixture& f) { const std::string m = R"({"version":"1.1.9"})"; f.serve(m, f.key.sign(m)); },
         UpdaterErrorCode::downgradeRefused, false, 0},
        {"signed by another key", [&](FeedFixture& f) { f.serve(newer, test::TestSigningKey().sign(newer)); },
         UpdaterErrorCode::signatureInvalid, false, 0},
        {"bytes changed after signing", [&](FeedFixture& f) { f.serve(newer + " ", f.key.sign(newer)); },
         UpdaterErrorCode::signatureInvalid, false, 0},
        {"signature not base64", [&](FeedFixture& f) { f.serve(newer, "not a signature"); },
         UpdaterErrorCode::signatureInvalid, false, 0},
        {"no signature file", [&](FeedFixture& f) { f.fetcher.answers["https://updates.example/feed.json"] = ok(newer); },
         UpdaterErrorCode::signatureInvalid, false, 0},
        {"signed but malformed", [](FeedFixture& f) { const std::string m = R"({"version":"one"})"; f.serve(m, f.key.sign(m)); },
         UpdaterErrorCode::manifestMalformed, false, 0},
        {"oversized", [](FeedFixture& f) { const std::string m(kMaxManifestBytes + 1, ' '); f.serve(m, f.key.sign(m)); },
         UpdaterErrorCode::manifestTooLarge, false, 0},
        {"unreachable", [](FeedFixture&) {}, UpdaterErrorCode::feedUnreachable, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FeedFixture fixture;
        row.serve(fixture);
        fixture.updater->checkForUpdates();
        EXPECT_FALSE(fixture.updater->canCheckForUpdates());  // while it runs
        fixture.fetcher.answerAll();
        EXPECT_TRUE(fixture.updater->canCheckForUpdates());
        ASSERT_EQ(fixture.cycles.size(), 1u);
        EXPECT_EQ(fixture.cycles[0].first, UpdateCheckKind::updates);
        if (row.error) {
            ASSERT_TRUE(fixture.cycles[0].second);
            EXPECT_EQ(fixture.cycles[0].second->code, static_cast<std::int64_t>(*row.error));
            EXPECT_EQ(fixture.cycles[0].second->domain, "updater");
        } else {
            EXPECT_FALSE(fixture.cycles[0].second);
        }
        EXPECT_EQ(fixture.notFound, row.notFound);
        const auto kept = fixture.dir / "updater" / "PersistentDownloads" / "manifest.json";
        if (row.announced) {
            ASSERT_EQ(fixture.found.size(), 1u);
            EXPECT_EQ(fixture.found[0], (UpdateItem{"1.10", "1.10.0"}));
            std::ifstream file(kept);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), newer);
        } else {
            EXPECT_TRUE(fixture.found.empty());
            EXPECT_FALSE(std::filesystem::exists(kept));
        }
    }
}

TEST(FeedUpdater, ConnectsOnlyToASafeFeedWithAKey) {
    struct Row {
        const char* url;
        bool allowed;
    };
    const std::vector<Row> rows = {
        {"https://updates.example/feed.json", true},   {"HTTPS://updates.example", true},
        {"http://127.0.0.1:8080/feed.json", true},     {"http://localhost/feed", true},
        {"http://[::1]:9/feed", true},                 {"http://updates.example/feed.json", false},
        {"http://127.0.0.1@evil.example/feed", false}, {"http://127.0.0.1.evil.example/", false},
        {"ftp://updates.example/feed", false},         {"file:///etc/passwd", false},
        {"https://", false},
    };
    for (const auto& row : rows) EXPECT_EQ(FeedUpdater::isAllowedFeedURL(row.url), row.allowed) << row.url;
    EXPECT_EQ(FeedUpdater::signatureURL("https://u.example/feed.json?channel=stable"),
              "https://u.example/feed.json.sig?channel=stable");
    EXPECT_EQ(FeedUpdater::signatureURL("https://u.example/feed.json"), "https://u.example/feed.json.sig");

    FeedFixture plain("http://updates.example/feed.json");
    plain.updater->checkForUpdates();
    EXPECT_TRUE(plain.fetcher.requested.empty());
    ASSERT_EQ(plain.cycles.size(), 1u);
    EXPECT_EQ(plain.cycles[0].second->code, static_cast<std::int64_t>(UpdaterErrorCode::insecureFeed));

    FeedFixture keyless;
    keyless.updater.reset();
    keyless.updater = std::make_unique<FeedUpdater>(FeedUpdater::Dependencies{
        .fetcher = &keyless.fetcher, .preferences = &keyless.preferences, .publicKey = "",
        .runningVersion = "1.2.0", .cacheFolder = std::nullopt, .makeTimer = keyless.timers.factory()});
    std::vector<std::pair<int, UpdateErrorPtr>> cycles;
    auto watch = keyless.updater->didFinishUpdateCycle.connect(
        [&](const int& kind, const UpdateErrorPtr& error) { cycles.emplace_back(kind, error); });
    keyless.updater->checkForUpdates();
    EXPECT_TRUE(keyless.fetcher.requested.empty());
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0].second->code, static_cast<std::int64_t>(UpdaterErrorCode::noPublicKey));
}

TEST(FeedUpdater, ChecksDailyWhileAFeedIsSetAndNeverWithout) {
    FeedFixture off("");
    EXPECT_FALSE(off.updater->canCheckForUpdates());
    EXPECT_FALSE(off.scheduleTimer().isPending());
    std::vector<bool> canCheck;
    auto watch = off.updater->canCheckForUpdatesChanged.connect([&](const bool& v) { canCheck.push_back(v); });

    off.preferences.set(FeedUpdater::kFeedURLKey, "https://updates.example/feed.json");
    EXPECT_EQ(canCheck, std::vector<bool>{true});
    ASSERT_TRUE(off.scheduleTimer().isPending());
    EXPECT_EQ(off.scheduleTimer().delays.back(), FeedUpdater::kFirstScheduledCheckSeconds);
    const std::string manifest = R"({"version":"1.2.0"})";
    off.serve(manifest, off.key.sign(manifest));
    off.scheduleTimer().fire();
    off.fetcher.answerAll();
    ASSERT_EQ(off.cycles.size(), 1u);
    EXPECT_EQ(off.cycles[0].first, UpdateCheckKind::background);
    EXPECT_EQ(off.scheduleTimer().delays.back(), 24.0 * 60 * 60);
    EXPECT_TRUE(off.scheduleTimer().isPending());

    // A scheduled check that meets a running one keeps the schedule going.
    off.updater->checkForUpdates();
    off.scheduleTimer().fire();
    EXPECT_TRUE(off.scheduleTimer().isPending());
    off.fetcher.answerAll();
    EXPECT_EQ(off.cycles.size(), 2u);

    off.preferences.set(FeedUpdater::kFeedURLKey, "  ");
    EXPECT_FALSE(off.scheduleTimer().isPending());
    EXPECT_FALSE(off.updater->canCheckForUpdates());
    EXPECT_EQ(canCheck.back(), false);
}

TEST(SignedManifest, ComparesVersionsAndReadsManifests) {
    struct VersionRow {
        const char* a;
        const char* b;
        std::optional<int> order;
    };
    const std::vector<VersionRow> versions = {
        {"1.10.0", "1.9.9", 1}, {"1.2", "1.2.0", 0}, {"0.9", "1.0", -1}, {"2", "1.99.99.99", 1},
        {"1.2.0-beta", "1.2.0", std::nullopt}, {"", "1", std::nullopt}, {"1..2", "1", std::nullopt},
        {"1.2.3.4.5", "1", std::nullopt}, {"9999999999", "1", std::nullopt},
    };
    for (const auto& row : versions) {
        const auto order = compareVersions(row.a, row.b);
        EXPECT_EQ(order.has_value(), row.order.has_value()) << row.a << " vs " << row.b;
        if (order && row.order) {
            EXPECT_EQ(*order > 0 ? 1 : (*order < 0 ? -1 : 0), *row.order) << row.a << " vs " << row.b;
        }
    }
    const auto parsed = parseUpdateManifest(R"({"version":"1.3.0"})");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->displayVersion, "1.3.0");
    for (const char* bad : {"", "[]", "{}", R"({"version":3})", R"({"version":"1.3","displayVersion":" "})",
                            R"({"version":"1.3")"})
        EXPECT_FALSE(parseUpdateManifest(bad)) << bad;
    EXPECT_EQ(decodeBase64(encodeBase64(std::string("\x00\xff\x10 ab", 6))), std::string("\x00\xff\x10 ab", 6));
    EXPECT_FALSE(decodeBase64("abc$"));
    EXPECT_FALSE(decodeUpdatePublicKey(encodeBase64(std::string(31, 'k'))));
}
