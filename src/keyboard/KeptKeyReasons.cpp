#include "keyboard/KeptKeyReasons.hpp"

#include <chrono>

#include <nlohmann/json.hpp>

#include "diagnostics/CaughtError.hpp"
#include "models/OverviewProjectionRevision.hpp"
#include "models/queries/KeyboardQueries.hpp"
#include "models/queries/UnclassifiedWordsQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/Formatters.hpp"
#include "vocabulary/LocalDayWindow.hpp"

namespace tarnwick::kept_key_reasons {

using json = nlohmann::json;
using KeyDiagnosisEngine::KeyReason;
using KeyDiagnosisEngine::KeyReasons;

namespace {

// The error kinds' backfill: its end changes the kinds of the last 30 days' words in place.
constexpr const char* kErrorKindsFilledKey = "t6_error_classifier_backfill_v1_done";
constexpr std::int64_t kDayMs = 86'400'000;

std::string dayOf(std::int64_t ms) {
    return formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)));
}

// The newest rows the reasons read, the days rewritten in place and the error kinds' backfill.
std::string marksPart(Connection& db) {
    return std::to_string(keyboard_queries::keyReasonsChangeToken(db)) + ":" + overview_projection_revision::fetch(db) +
           ":" + Setting::fetchValue(db, kErrorKindsFilledKey).value_or("0");
}

// The sweep classifies old corrected words in place, oldest first, counted
// on its own partial index ("-" before its first run builds it).
std::string monthPart(Connection& db, const std::string& marks, std::int64_t nowMs, bool hasBacklogIndex) {
    std::string backlog = "-";
    if (hasBacklogIndex) {
        const auto window = localDayWindow(dayOf(nowMs - 31 * kDayMs));
        backlog = std::to_string(unclassified_words_queries::countSince(db, window ? window->startMs : 0));
    }
    return marks + ":" + backlog + ":" + dayOf(nowMs);
}

// With nothing stored, rewritten or classified among them since, the words
// read from `words.fromMs` on are still the newest of the span before
// `nowMs` while the oldest of them lies within it (none read stay none), and
// the reasons are the same.
bool wordsStillRead(Connection& db, const KeptWords& words, const std::string& marks, std::int64_t nowMs) {
    if (nowMs < words.keptAtMs) return false;
    if (words.anyRead && words.fromMs < nowMs - KeyDiagnosisEngine::kRecentWordsSpanMs) return false;
    return words.marks == marks && words.backlog == unclassified_words_queries::countSince(db, words.fromMs);
}

std::string olderPart(Connection& db, bool hasBacklogIndex) {
    return hasBacklogIndex ? std::to_string(unclassified_words_queries::count(db)) : "-";
}

}  // namespace

std::string changeToken(Connection& db, std::int64_t nowMs) {
    const bool indexed = unclassified_words_queries::indexExists(db);
    return monthPart(db, marksPart(db), nowMs, indexed) + "|" + olderPart(db, indexed);
}

Lookup lookUp(Connection& db, const std::string& inputSourceId, std::int64_t nowMs) {
    const bool indexed = unclassified_words_queries::indexExists(db);
    const std::string marks = marksPart(db);
    const std::string month = monthPart(db, marks, nowMs, indexed);
    const auto text = Setting::fetchValue(db, kKeyPrefix + inputSourceId);
    const auto record = text ? decode(*text) : std::nullopt;
    if (record && record->swapsDecided && record->token.starts_with(month + "|")) return {record->reasons, {}};
    if (record && record->swapsDecided && record->words && indexed && wordsStillRead(db, *record->words, marks, nowMs))
        return {record->reasons, {}};
    // The older words' part decides only between undecided reasons. Reasons
    // their counts decided are mostly followed by such: their next token skips
    // that count (a walk of the sweep's whole backlog), and undecided ones kept
    // with it are diagnosed once more at the next lookup.
    const bool countOlder = !record || !record->swapsDecided;
    std::string token = month + "|" + (countOlder ? olderPart(db, indexed) : std::string(kOlderUncounted));
    if (record && record->token == token) return {record->reasons, std::move(token)};
    return {std::nullopt, std::move(token)};
}

std::string encode(const Record& record) {
    json keys = json::object();
    for (const auto& [key, list] : record.reasons) {
        json items = json::array();
        for (const auto& reason : list) {
            items.push_back({{"type", std::string(rawValue(reason.type))},
                             {"severity", reason.severity},
                             {"displayData", reason.displayData},
                             {"isDrillable", reason.isDrillable}});
        }
        keys[key] = std::move(items);
    }
    json out{{"token", record.token}, {"swapsDecided", record.swapsDecided}, {"reasons", std::move(keys)}};
    if (const auto& words = record.words) {
        out["words"] = {{"fromMs", words->fromMs},
                        {"anyRead", words->anyRead},
                        {"marks", words->marks},
                        {"backlog", words->backlog},
                        {"keptAtMs", words->keptAtMs}};
    }
    return out.dump();
}

std::optional<Record> decode(const std::string& text) {
    try {
        const auto parsed = json::parse(text);
        if (!parsed.is_object()) return std::nullopt;
        Record record;
        record.token = parsed.at("token").get<std::string>();
        // Kept by an earlier version: the whole token decides.
        record.swapsDecided = parsed.value("swapsDecided", false);
        for (const auto& [key, items] : parsed.at("reasons").items()) {
            auto& list = record.reasons[key];
            for (const auto& item : items) {
                const auto type = KeyDiagnosisEngine::parseKeyReasonType(item.at("type").get<std::string>());
                if (!type) return std::nullopt;
                list.push_back(KeyReason{*type, item.at("severity").get<double>(),
                                         item.at("displayData").get<std::string>(), item.at("isDrillable").get<bool>()});
            }
        }
        if (const auto words = parsed.find("words"); words != parsed.end()) {
            record.words = KeptWords{words->at("fromMs").get<std::int64_t>(), words->at("anyRead").get<bool>(),
                                     words->at("marks").get<std::string>(), words->at("backlog").get<std::int64_t>(),
                                     words->at("keptAtMs").get<std::int64_t>()};
        }
        return record;
    } catch (const std::exception& error) {
        logCaughtError("kept_key_reasons.decode", error);
        return std::nullopt;  // computed again and kept anew
    }
}

std::optional<KeptWords> keptWords(Connection& db, const std::string& token, std::int64_t fromMs, bool anyRead,
                                   std::int64_t nowMs) {
    if (!unclassified_words_queries::indexExists(db)) return std::nullopt;
    auto marks = marksPart(db);
    if (!token.starts_with(monthPart(db, marks, nowMs, true) + "|")) return std::nullopt;
    return KeptWords{fromMs, anyRead, std::move(marks), unclassified_words_queries::countSince(db, fromMs), nowMs};
}

void save(Connection& db, const std::string& inputSourceId, const Record& record) {
    Setting::upsert(db, Setting{kKeyPrefix + inputSourceId, encode(record)});
}

}  // namespace tarnwick::kept_key_reasons
