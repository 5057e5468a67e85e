#include "models/queries/KeptMistypeEvidence.hpp"

#include <charconv>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

#include "diagnostics/CaughtError.hpp"
#include "models/db/Connection.hpp"
#include "models/queries/MistypeEvidenceQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/BuildInfo.hpp"

namespace tarnwick::kept_mistype_evidence {

using json = nlohmann::json;
using mistype_evidence_queries::MistypeRow;

namespace {

// The record's layout: a record of another (the pairs of fixed targets) is read again.
constexpr int kFormat = 2;

// The rows as one text, a line each: the time, the first attempt and the
// final word each as its byte count, ':' and its bytes, then the positions
// joined by ','. Read back in half the time of a list of lists.
std::string encodeRows(const mistype_evidence_queries::MistypeRows& rows) {
    std::string text;
    for (const auto& row : rows) {
        text += std::to_string(row.timestamp);
        for (const auto* word : {&row.first, &row.final}) {
            text += ' ' + std::to_string(word->size()) + ':';
            text += *word;
        }
        text += ' ';
        for (std::size_t i = 0; i < row.positions.size(); ++i) {
            if (i > 0) text += ',';
            text += std::to_string(row.positions[i]);
        }
        text += '\n';
    }
    return text;
}

mistype_evidence_queries::MistypeRows decodeRows(std::string_view text) {
    const auto damaged = [] { return std::runtime_error("a damaged kept mistype row"); };
    const auto number = [&](std::int64_t& into) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), into);
        if (error != std::errc() || end == text.data()) throw damaged();
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    };
    const auto expect = [&](char c) {
        if (text.empty() || text.front() != c) throw damaged();
        text.remove_prefix(1);
    };
    const auto word = [&](std::string& into) {
        expect(' ');
        std::int64_t size = 0;
        number(size);
        expect(':');
        if (size < 0 || static_cast<std::size_t>(size) > text.size()) throw damaged();
        into.assign(text.substr(0, static_cast<std::size_t>(size)));
        text.remove_prefix(static_cast<std::size_t>(size));
    };
    mistype_evidence_queries::MistypeRows rows;
    while (!text.empty()) {
        MistypeRow row;
        number(row.timestamp);
        word(row.first);
        word(row.final);
        expect(' ');
        for (;;) {
            number(row.positions.emplace_back());
            if (text.empty() || text.front() != ',') break;
            text.remove_prefix(1);
        }
        expect('\n');
        rows.push_back(std::move(row));
    }
    return rows;
}

// The entry this build kept for the source; none of another build or a damaged record.
std::optional<Entry> entryOf(Connection& db, const std::string& inputSourceID) {
    const auto text = fetchSettingValue(db, key(inputSourceID));
    if (!text) return std::nullopt;
    try {
        const auto parsed = json::parse(*text);
        if (parsed.at("build").get<std::string>() != build::kApplicationVersion) return std::nullopt;
        if (!parsed.contains("format") || parsed.at("format").get<int>() != kFormat) return std::nullopt;
        Entry entry;
        entry.revision.value = parsed.at("revision").get<std::int64_t>();
        entry.revision.windowStartMs = parsed.at("windowStartMs").get<std::int64_t>();
        entry.rows = decodeRows(parsed.at("rows").get_ref<const std::string&>());
        return entry;
    } catch (const std::exception& error) {
        logCaughtError("kept_mistype_evidence.decode", error);
        return std::nullopt;  // read again and kept anew
    }
}

}  // namespace

std::string key(const std::string& inputSourceID) { return std::string(kKeyPrefix) + inputSourceID; }

std::optional<mistype_evidence_queries::MistypePairsByTarget> lookUp(
    Connection& db, const std::string& inputSourceID,
    const std::vector<mistype_evidence_queries::MistypeEvidenceTarget>& targets,
    const mistype_evidence_queries::MistypeEvidenceRevision& revision) {
    const auto entry = entryOf(db, inputSourceID);
    // The revision counts every change to a corrected word of the window:
    // at the same value, a later window holds the same words less its oldest.
    if (!entry || entry->revision.value != revision.value || entry->revision.windowStartMs > revision.windowStartMs) {
        return std::nullopt;
    }
    return mistype_evidence_queries::pairsOfRows(targets, entry->rows, revision.windowStartMs);
}

std::optional<mistype_evidence_queries::MistypePairsByTarget> lookUpAnyRevision(
    Connection& db, const std::string& inputSourceID,
    const std::vector<mistype_evidence_queries::MistypeEvidenceTarget>& targets) {
    const auto entry = entryOf(db, inputSourceID);
    if (!entry) return std::nullopt;
    return mistype_evidence_queries::pairsOfRows(targets, entry->rows, entry->revision.windowStartMs);
}

void keep(Connection& db, const std::string& inputSourceID, const Entry& entry) {
    saveSettingValue(db, key(inputSourceID),
                     json{{"build", build::kApplicationVersion},
                          {"format", kFormat},
                          {"revision", entry.revision.value},
                          {"windowStartMs", entry.revision.windowStartMs},
                          {"rows", encodeRows(entry.rows)}}
                         .dump());
}

}  // namespace tarnwick::kept_mistype_evidence
