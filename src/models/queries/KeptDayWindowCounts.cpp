#include "models/queries/KeptDayWindowCounts.hpp"

#include <charconv>
#include <stdexcept>
#include <string_view>

#include "diagnostics/CaughtError.hpp"
#include "models/OverviewProjectionRevision.hpp"
#include "models/WordEventSummaries.hpp"
#include "models/queries/CorrectionTimeAnalyzerQueries.hpp"
#include "models/queries/OverviewProjectionEngineQueries.hpp"
#include "models/queries/UnclassifiedWordsQueries.hpp"
#include "models/queries/UserTypingModelQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "vocabulary/OverviewProjectionSnapshotCodec.hpp"

namespace tarnwick::kept_day_window_counts {

namespace {

// One line per field, tab-separated, a word or trigram last on its line;
// a record of some 50,000 counts reads in a few milliseconds.
constexpr std::string_view kHeader = "day window counts v1";

void appendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
}

std::string unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) throw std::runtime_error("escape at the end of a line");
        if (text[i] == '\\') {
            out += '\\';
        } else if (text[i] == 'n') {
            out += '\n';
        } else {
            throw std::runtime_error("unknown escape");
        }
    }
    return out;
}

// The fields of a line: `count` tab-separated ones, the last taking the rest.
std::vector<std::string_view> fieldsOf(std::string_view line, std::size_t count) {
    std::vector<std::string_view> fields;
    while (fields.size() + 1 < count) {
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos) throw std::runtime_error("too few fields");
        fields.push_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    fields.push_back(line);
    return fields;
}

std::int64_t integerOf(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) throw std::runtime_error("not an integer");
    return value;
}

void appendCounts(std::string& out, char kind, const std::vector<Count>& counts) {
    for (const auto& count : counts) {
        out += kind;
        out += '\t';
        out += std::to_string(count.occurrences);
        out += '\t';
        out += std::to_string(count.errors);
        out += '\t';
        appendEscaped(out, count.key);
        out += '\n';
    }
}

std::optional<std::pair<Stand, Days>> decode(const std::string& text) {
    try {
        std::string_view rest(text);
        const auto nextLine = [&]() -> std::optional<std::string_view> {
            if (rest.empty()) return std::nullopt;
            const auto end = rest.find('\n');
            if (end == std::string_view::npos) throw std::runtime_error("unterminated line");
            const auto line = rest.substr(0, end);
            rest.remove_prefix(end + 1);
            return line;
        };
        if (nextLine() != kHeader) throw std::runtime_error("not a record of day window counts");
        std::pair<Stand, Days> record;
        const auto token = nextLine();
        const auto through = nextLine();
        if (!token || !token->starts_with("token\t") || !through || !through->starts_with("through\t")) {
            throw std::runtime_error("no stand");
        }
        record.first.token = unescaped(token->substr(6));
        record.first.throughId = integerOf(through->substr(8));
        Day* day = nullptr;
        while (const auto line = nextLine()) {
            const auto kind = line->substr(0, line->find('\t'));
            if (kind == "day") {
                const auto fields = fieldsOf(line->substr(4), 4);
                day = &record.second[unescaped(fields[3])];
                day->startMs = integerOf(fields[0]);
                day->endMs = integerOf(fields[1]);
                day->unclassified = integerOf(fields[2]);
            } else if ((kind == "w" || kind == "t") && day) {
                const auto fields = fieldsOf(line->substr(2), 3);
                (kind == "w" ? day->words : day->trigrams)
                    .push_back({unescaped(fields[2]), integerOf(fields[0]), integerOf(fields[1])});
            } else {
                throw std::runtime_error("unknown line");
            }
        }
        return record;
    } catch (const std::exception& error) {
        logCaughtError("kept_day_window_counts.decode", error);
        return std::nullopt;  // read again and kept anew
    }
}

}  // namespace

std::string key(const std::string& inputSourceId) { return std::string(kKeyPrefix) + inputSourceId; }

Stand standOf(Connection& db) {
    std::string learned;
    overview_projection_engine_queries::forEachLearnedWord(db, [&](std::string_view word) {
        learned += word;
        learned += '\n';
    });
    Stand stand;
    stand.token = overview_projection_revision::fetchWithBuild(db) + ":" +
                  OverviewProjectionSnapshotCodec::checksum(learned) + ":" +
                  (overview_words::ready(db) ? "copy" : "events");
    stand.throughId = user_typing_model_queries::newestWordEventId(db);
    return stand;
}

std::optional<std::int64_t> unclassifiedBetween(Connection& db, std::int64_t startMs, std::int64_t endMs) {
    if (!unclassified_words_queries::indexExists(db)) return std::nullopt;
    return unclassified_words_queries::countBetween(db, startMs, endMs);
}

Days lookUp(Connection& db, const std::string& inputSourceId, const Stand& now, std::int64_t closedBeforeMs) {
    const auto text = Setting::fetchValue(db, key(inputSourceId));
    auto record = text ? decode(*text) : std::nullopt;
    if (!record || record->first.token != now.token || record->first.throughId > now.throughId) return {};
    // A word stored late (an import, a clock set back) changes a closed day.
    if (correction_time_analyzer_queries::wordStoredLateThrough(db, inputSourceId, record->first.throughId,
                                                                closedBeforeMs - 1)) {
        return {};
    }
    if (!unclassified_words_queries::indexExists(db)) return {};
    auto& days = record->second;
    for (auto day = days.begin(); day != days.end();) {
        if (unclassified_words_queries::countBetween(db, day->second.startMs, day->second.endMs) !=
            day->second.unclassified) {
            day = days.erase(day);
        } else {
            ++day;
        }
    }
    return std::move(days);
}

std::string encode(const Stand& stand, const Days& days) {
    std::string out(kHeader);
    out += "\ntoken\t";
    appendEscaped(out, stand.token);
    out += "\nthrough\t" + std::to_string(stand.throughId) + "\n";
    for (const auto& [dayKey, day] : days) {
        out += "day\t" + std::to_string(day.startMs) + "\t" + std::to_string(day.endMs) + "\t" +
               std::to_string(day.unclassified) + "\t";
        appendEscaped(out, dayKey);
        out += '\n';
        appendCounts(out, 'w', day.words);
        appendCounts(out, 't', day.trigrams);
    }
    return out;
}

}  // namespace tarnwick::kept_day_window_counts
