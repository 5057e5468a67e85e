#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "insight_cards/InsightDefinition.hpp"
#include "insight_cards/InsightFeatureSnapshot.hpp"
#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/InsightStateQueries.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/WordEvent.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/MigrationTestSupport.hpp"

namespace tarnwick::test {

using InsightTime = std::chrono::system_clock::time_point;

inline InsightTime insightTimeAtMs(std::int64_t ms) { return InsightTime(std::chrono::milliseconds(ms)); }

// A running manager on the application's schema for the insight card tables.
class InsightCardsDatabase {
public:
    InsightCardsDatabase() {
        pinLocalTimeZoneToUtc();
        auto deps = fixture.dependencies();
        AppMigrations::install(deps, smallWordSet());
        manager = DatabaseManager::create(deps);
        manager->openDatabase(true);
    }
    ~InsightCardsDatabase() { manager->shutdown(); }

    template <typename F>
    auto write(F&& body) {
        return manager->requireWriter()->write(body);
    }
    template <typename F>
    auto read(F&& body) {
        return manager->requireReader()->read(body);
    }

    std::vector<InsightUnlock> unlocks(const std::string& source = "us") {
        return read([&](Connection& c) {
            return insight_state_queries::fetchInsightUnlocks(c, source, std::nullopt, std::nullopt);
        });
    }
    std::optional<InsightUnlock> unlock(const std::string& insightId, const std::string& targetKey = "",
                                        const std::string& source = "us") {
        for (auto& row : unlocks(source)) {
            if (row.insightId == insightId && row.targetKey == targetKey) return row;
        }
        return std::nullopt;
    }
    std::vector<InsightCardMaterialized> cards(const std::string& source = "us") {
        return read([&](Connection& c) {
            return insight_state_queries::fetchMaterializedInsightCards(c, source, std::nullopt, 10);
        });
    }
    void addWords(int count, std::int64_t timestamp, const std::string& source = "us") {
        write([&](Connection& c) {
            for (int i = 0; i < count; ++i) {
                WordEvent event;
                event.timestamp = timestamp + i;
                event.inputSourceId.emplace(source);
                event.appBundleId.emplace("com.example.editor");
                event.firstAttempt = event.finalWord = "hello";
                event.isRealWord = 1;
                word_event_insert_queries::insertWordEvent(event, c);
            }
        });
    }
    void deleteWords(int count) {
        write([&](Connection& c) { c.run("DELETE FROM word_events WHERE id IN (SELECT id FROM word_events LIMIT ?)", count); });
    }

    ManagerFixture fixture;
    std::shared_ptr<DatabaseManager> manager;
};

// A definition whose verdict the test decides: unlocks with `score` (as
// impact) and `target` while `unlocked` says so.
struct ScriptedDefinition {
    std::string id;
    std::string group = "g";
    InsightCooldownPolicy cooldown = InsightCooldownPolicy::fixed(14400000);
    std::shared_ptr<std::atomic<bool>> unlocked = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::string> target = std::make_shared<std::string>();
    double impact = 0.5;

    InsightDefinition definition() const {
        InsightDefinition d;
        d.id = id;
        d.title = "TITLE " + id;
        d.icon = "star";
        d.cooldownPolicy = cooldown;
        d.diversityGroup = group;
        d.priorityWeight = 1.0;
        d.evaluate = [copy = *this](const InsightFeatureSnapshot& s) -> std::optional<InsightUnlockCandidate> {
            if (!*copy.unlocked) return std::nullopt;
            InsightUnlockCandidate c;
            c.insightId = copy.id;
            c.targetKey = *copy.target;
            c.inputSourceId = s.inputSourceId;
            c.title = "TITLE " + copy.id;
            c.icon = "star";
            c.diversityGroup = copy.group;
            c.cooldownPolicy = copy.cooldown;
            c.priorityWeight = 1.0;
            c.impact = copy.impact;
            c.confidence = 0.5;
            c.score = copy.impact;
            c.unlockedAtMs = s.nowMs;
            c.evidence = {{"value", "1/2"}};
            return c;
        };
        d.render = [](const InsightUnlockCandidate& c, const std::string& seed) {
            MaterializedCardPayload p;
            p.cardId = c.insightId;
            p.icon = c.icon;
            p.title = c.title;
            p.headline = "headline " + seed;
            p.subline = "subline";
            p.message = "message";
            p.evidenceJSON = encodeEvidenceJSON(c.evidence);
            p.version = c.definitionVersion;
            return p;
        };
        return d;
    }
};

// A snapshot builder that counts its builds and stamps the time only.
struct CountingSnapshotBuilder {
    std::shared_ptr<std::atomic<int>> builds = std::make_shared<std::atomic<int>>(0);

    InsightFeatureSnapshot operator()(const std::string& source, InsightTime now) const {
        ++*builds;
        InsightFeatureSnapshot s;
        s.inputSourceId = source;
        s.pbMetrics["build"] = *builds;
        return s.restamped(now);
    }
};

}  // namespace tarnwick::test
