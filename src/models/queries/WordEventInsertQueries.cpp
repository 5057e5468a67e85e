#include "models/queries/WordEventInsertQueries.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <tuple>

#include "models/EncryptionKeyManager.hpp"
#include "models/WordObservationMemo.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/records/WordEvent.hpp"
#include "shared/Formatters.hpp"
#include "shared/UnicodeText.hpp"
#include "vocabulary/TypingDomainClassifier.hpp"

namespace tarnwick {

// The stored form of a word event: the 23 columns of `WordEvent` in
// declaration order, written by the plain insert (conflicts abort).
struct InsertableWordEvent : WordEvent {};

template <>
struct RecordTable<InsertableWordEvent> {
    static constexpr std::string_view name = "word_events";
    static constexpr bool assignsRowId = true;
    static constexpr std::array<std::string_view, 1> primaryKey{"id"};
    static constexpr auto fields = RecordTable<WordEvent>::fields;
};

}  // namespace tarnwick

namespace tarnwick::word_event_insert_queries {
namespace {

constexpr std::array<std::string_view, 5> kEventSources{"legacy", "pipeline_v1_legacy", "passive", "drill",
                                                        "synthetic_model"};

std::mutex resolverMutex;
WordTransferTestResolver& resolverSlot() {
    static WordTransferTestResolver resolver;
    return resolver;
}

WordTransferTestResolver currentResolver() {
    std::lock_guard lock(resolverMutex);
    return resolverSlot();
}

[[noreturn]] void refuse(const char* message) { throw DatabaseError(SQLITE_ERROR, message); }

std::string lowercaseUuid() {
    std::string uuid = EncryptionKeyManager::makeUUIDString();
    std::transform(uuid.begin(), uuid.end(), uuid.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return uuid;
}

bool isDrillBundle(const std::optional<std::string>& bundleId) {
    return bundleId && *bundleId == query_conventions::kDrillBundleId;
}

// Runs the resolution in a savepoint of the caller's transaction: its failure
// undoes only its own writes and is logged, so the stored word stands. When
// the failure took the whole transaction with it, nothing can stand, and the
// error goes to the caller.
void resolveTransferTest(const WordTransferTestResolver& resolver, const ScheduledWordTransferTest& test,
                         const WordEvent& event, Connection& connection) {
    const bool inTransaction = !connection.isAutocommit();
    connection.executeCached("SAVEPOINT word_transfer_test_resolution");
    try {
        resolver(test, event.timestamp, event.inputSourceId, connection);
        connection.executeCached("RELEASE SAVEPOINT word_transfer_test_resolution");
    } catch (...) {
        if (inTransaction && connection.isAutocommit()) throw;  // the enclosing transaction is gone
        connection.executeCached("ROLLBACK TO SAVEPOINT word_transfer_test_resolution");
        connection.executeCached("RELEASE SAVEPOINT word_transfer_test_resolution");
        AppLog::error(AppLog::EventID::transferTestTransfertestResolveoneFailedForId,
                      {AppLog::Field::integer(AppLog::FieldKey::id, test.id)}, std::current_exception());
    }
}

}  // namespace

void setWordTransferTestResolver(WordTransferTestResolver resolver) {
    std::lock_guard lock(resolverMutex);
    resolverSlot() = std::move(resolver);
}

void fillWordEventProvenance(WordEvent& event) {
    if (event.eventSource) return;
    if (isDrillBundle(event.appBundleId)) {
        event.eventSource = "drill";
        event.attemptId.reset();
        event.classificationSource = "legacy_detect";
        return;
    }
    event.eventSource = "passive";
    if (!event.attemptId || event.attemptId->empty()) event.attemptId = lowercaseUuid();
}

void validateWordEventProvenance(const WordEvent& event) {
    const auto& source = event.eventSource;
    if (!source || std::find(kEventSources.begin(), kEventSources.end(), *source) == kEventSources.end()) {
        refuse("word_events insert requires valid event_source");
    }
    const std::string& classification = event.classificationSource;
    if (*source == "legacy") {
        if (classification != "legacy_detect" && classification != "pipeline_v1") {
            refuse("legacy word_events require legacy_detect or pipeline_v1 classification_source");
        }
    } else if (*source == "pipeline_v1_legacy") {
        if (classification != "pipeline_v1") {
            refuse("pipeline_v1_legacy word_events require pipeline_v1 classification_source");
        }
    } else if (*source == "passive") {
        if (!event.attemptId || event.attemptId->empty()) refuse("passive word_events require attempt_id");
    } else if (*source == "drill") {
        if (event.attemptId || !isDrillBundle(event.appBundleId) || classification != "legacy_detect") {
            refuse("drill word_events require drill bundle, null attempt_id, and legacy_detect classification_source");
        }
    }
}

void recordWordMasteryObservation(const WordEvent& event, Connection& connection) {
    if (isDrillBundle(event.appBundleId) || event.isRealWord != 1) return;
    auto* memo = WordObservationMemo::current();
    std::string word;
    std::int64_t chars = 0;
    if (const auto known = memo ? memo->words.find(event.finalWord) : decltype(memo->words.end()){};
        memo && known != memo->words.end()) {
        std::tie(word, chars) = known->second;
    } else {
        word = text::lowercased(event.finalWord);
        chars = static_cast<std::int64_t>(text::characterCount(word));
        if (memo) {
            if (memo->words.size() >= WordObservationMemo::kMostWords) memo->words.clear();
            memo->words.emplace(event.finalWord, std::pair(word, chars));
        }
    }
    if (word.empty()) return;
    if (chars == 1 && text::isAscii(word)) return;

    const std::int64_t passive = event.appBundleId && !event.appBundleId->empty() ? 1 : 0;
    const std::int64_t correct = !event.wasCorrected && !event.wasMisspelled ? 1 : 0;
    double sumDur = 0.0;
    std::optional<double> cpf;
    if (event.durationMs && *event.durationMs >= 1) {
        sumDur = static_cast<double>(*event.durationMs);
        cpf = sumDur / static_cast<double>(chars);
    }
    constexpr double alpha = 0.1;

    auto mastery = connection.cached(R"sql(
INSERT INTO user_word_mastery (word, total_observations, total_correct, passive_observation_count,
    sum_duration_ms, sum_char_count, ema_char_flight_ms, first_observed_ms, last_observation_ms)
VALUES (:word, 1, :correct, :passive, :sumDur, :sumChar, :cpf, :ts, :ts)
ON CONFLICT(word) DO UPDATE SET
    total_observations = total_observations + 1,
    total_correct = total_correct + :correct,
    passive_observation_count = passive_observation_count + :passive,
    sum_duration_ms = sum_duration_ms + :sumDur,
    sum_char_count = sum_char_count + :sumChar,
    ema_char_flight_ms = CASE
        WHEN :cpf IS NULL THEN ema_char_flight_ms
        WHEN ema_char_flight_ms IS NULL THEN :cpf
        ELSE :alpha * :cpf + (1.0 - :alpha) * ema_char_flight_ms
    END,
    first_observed_ms = CASE WHEN first_observed_ms = 0 THEN :ts ELSE first_observed_ms END,
    last_observation_ms = :ts
)sql");
    // Named parameters take their index from their first appearance.
    mastery->bindAll(word, correct, passive, sumDur, chars, cpf, event.timestamp, alpha);
    mastery->run();

    const auto dayOf = [&] {
        return formatDayKey(std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(event.timestamp / 1000))));
    };
    const std::int64_t quarterHour = event.timestamp / 1000 / 900 - (event.timestamp < 0 ? 1 : 0);
    if (memo && memo->quarterHour != quarterHour) {
        memo->day = dayOf();
        memo->quarterHour = quarterHour;
    }
    const std::string date = memo ? memo->day : dayOf();
    auto daily = connection.cached(R"sql(
INSERT INTO user_word_mastery_daily (date, word, sum_duration_ms, sum_char_count, correct_count, total_count)
VALUES (:date, :word, :sumDur, :sumChar, :correct, 1)
ON CONFLICT(date, word) DO UPDATE SET
    sum_duration_ms = sum_duration_ms + :sumDur,
    sum_char_count = sum_char_count + :sumChar,
    correct_count = correct_count + :correct,
    total_count = total_count + 1
)sql");
    daily->bindAll(date, word, sumDur, chars, correct);
    daily->run();
}

std::optional<ScheduledWordTransferTest> fetchScheduledWordTransferTest(const std::string& word,
                                                                        Connection& connection) {
    auto cachedStatement = connection.cached(R"sql(
SELECT id, target, target_type, scheduled_at_ms, window_ms, drill_session_id, pre_mastery, in_drill_mastery,
       pre_observation_count, status
FROM transfer_tests
WHERE target = ? AND target_type = 'word' AND status = 'scheduled'
LIMIT 1
)sql");
    Statement& statement = *cachedStatement;
    statement.bindAll(word);
    if (!statement.step()) return std::nullopt;
    auto text = [&](int column) -> std::string {
        return statement.columnType(column) == Statement::ValueType::text ? statement.columnText(column) : "";
    };
    auto integer = [&](int column) -> std::int64_t {
        return statement.columnType(column) == Statement::ValueType::integer ? statement.columnInt64(column) : 0;
    };
    ScheduledWordTransferTest test;
    test.id = integer(0);
    test.target = text(1);
    test.targetType = text(2);
    test.scheduledAtMs = integer(3);
    test.windowMs = integer(4);
    if (statement.columnType(5) == Statement::ValueType::text) test.drillSessionId = statement.columnText(5);
    test.preMastery = query_conventions::lenientOptionalDouble(statement, 6);
    test.inDrillMastery = query_conventions::lenientOptionalDouble(statement, 7);
    test.preObservationCount = integer(8);
    test.status = text(9);
    return test;
}

WordEvent insertWordEvent(WordEvent event, Connection& connection) {
    if (!event.typingDomain) {
        const TypingDomain domain =
            TypingDomainClassifier::shared().classify(event.appBundleId, event.finalWord, std::nullopt);
        event.typingDomain = std::string(::tarnwick::rawValue(domain));
    }
    fillWordEventProvenance(event);
    validateWordEventProvenance(event);

    InsertableWordEvent stored{event};
    RecordInserter<InsertableWordEvent>(connection).insert(stored);
    event.id = stored.id;

    if (isDrillBundle(event.appBundleId)) {
        connection.run("UPDATE word_events SET trigram_aggregated_at_ms = ? WHERE id = ?", event.timestamp, *event.id);
    }
    recordWordMasteryObservation(event, connection);

    if (auto test = fetchScheduledWordTransferTest(text::lowercased(event.finalWord), connection)) {
        if (auto resolver = currentResolver()) resolveTransferTest(resolver, *test, event, connection);
    }
    return event;
}

std::vector<WordEvent> insertWordEvents(const std::vector<WordEvent>& events, Connection& connection) {
    std::vector<WordEvent> stored;
    stored.reserve(events.size());
    for (const auto& event : events) stored.push_back(insertWordEvent(event, connection));
    return stored;
}

}  // namespace tarnwick::word_event_insert_queries
