#include "overview/OverviewSnapshotCodec.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "vocabulary/OverviewProjectionSnapshotCodec.hpp"

namespace tarnwick {

using Json = nlohmann::json;  // std::map objects: keys are written in ascending byte order

OverviewProjectionError OverviewProjectionError::missingRange(OverviewTimeRange range) {
    OverviewProjectionError error(Kind::missingRange,
                                  "overview snapshot lacks the range " + std::string(rawValue(range)));
    error.range_ = range;
    return error;
}

OverviewProjectionError OverviewProjectionError::nonFiniteValue(OverviewTimeRange range, std::string field) {
    OverviewProjectionError error(Kind::nonFiniteValue, "overview snapshot has a non-finite " + field + " in " +
                                                            std::string(rawValue(range)));
    error.range_ = range;
    error.field_ = std::move(field);
    return error;
}

OverviewProjectionError OverviewProjectionError::versionMismatch(Kind kind, std::int64_t expected,
                                                                 std::int64_t actual) {
    OverviewProjectionError error(kind, "overview projection version mismatch: expected " + std::to_string(expected) +
                                            ", found " + std::to_string(actual));
    error.expected_ = expected;
    error.actual_ = actual;
    return error;
}

OverviewProjectionError OverviewProjectionError::checksumMismatch() {
    return {Kind::checksumMismatch, "overview snapshot checksum mismatch"};
}

OverviewProjectionError OverviewProjectionError::corruptSnapshot() {
    return {Kind::corruptSnapshot, "overview snapshot is not valid UTF-8"};
}

namespace {

// ---- writing

double finite(double value) {
    // The writer would print null for these; refuse instead.
    if (!std::isfinite(value)) throw std::domain_error("overview snapshot: a number is not finite");
    return value;
}

Json writeTrend(const TrendComparison& trend) {
    Json out = Json::object();
    out["delta"] = finite(trend.delta);
    out["isPositive"] = trend.isPositive;
    out["label"] = trend.label;
    if (trend.unit) out["unit"] = *trend.unit;
    if (trend.qualifier) out["qualifier"] = *trend.qualifier;
    if (trend.formattedValue) out["formattedValue"] = *trend.formattedValue;
    return out;
}

Json writeApps(const AppsCardModel& card) {
    Json apps = Json::array();
    for (const auto& app : card.topApps) {
        apps.push_back(Json{{"id", app.id},
                            {"displayName", app.displayName},
                            {"wpm", finite(app.wpm)},
                            {"accuracy", finite(app.accuracy)},
                            {"wordCount", app.wordCount},
                            {"deltaWpm", finite(app.deltaWpm)}});
    }
    return Json{{"topApps", std::move(apps)}, {"avgWpm", finite(card.avgWpm)}, {"totalAppCount", card.totalAppCount}};
}

Json writeData(const OverviewData& d) {
    Json out = Json::object();
    out["accuracy"] = finite(d.accuracy);
    out["accuracyAvg"] = d.accuracyAvg;
    out["wordAccuracy"] = finite(d.wordAccuracy);
    out["wordAccuracyAvg"] = d.wordAccuracyAvg;
    if (d.accuracyComparison) out["accuracyComparison"] = writeTrend(*d.accuracyComparison);
    if (d.flowWpm) out["flowWpm"] = finite(*d.flowWpm);
    out["wpm"] = finite(d.wpm);
    out["wpmAvg"] = d.wpmAvg;
    out["wpmBest"] = d.wpmBest;
    out["wpmDailyAvg"] = d.wpmDailyAvg;
    if (d.wpmComparison) out["wpmComparison"] = writeTrend(*d.wpmComparison);
    out["hasWpmData"] = d.hasWpmData;
    out["consistencyScore"] = finite(d.consistencyScore);
    out["consistencyLabel"] = d.consistencyLabel;
    out["wpmIsStable"] = d.wpmIsStable;
    out["accuracyIsStable"] = d.accuracyIsStable;
    out["hasConsistencyData"] = d.hasConsistencyData;
    if (d.consistencyComparison) out["consistencyComparison"] = writeTrend(*d.consistencyComparison);
    out["peakWpm"] = finite(d.peakWpm);
    out["burstCount"] = d.burstCount;
    if (d.peakWpmComparison) out["peakWpmComparison"] = writeTrend(*d.peakWpmComparison);
    out["peakWpmAvg"] = d.peakWpmAvg;
    out["peakWpmBest"] = d.peakWpmBest;
    out["words"] = finite(d.words);
    out["wordsAvg"] = d.wordsAvg;
    out["wordsBest"] = d.wordsBest;
    out["wordsDailyAvg"] = d.wordsDailyAvg;
    if (d.wordsComparison) {
        out["wordsComparison"] =
            Json{{"percent", d.wordsComparison->percent}, {"label", d.wordsComparison->label}, {"isUp", d.wordsComparison->isUp},
                 {"same", d.wordsComparison->same}};
    }
    out["correctionRate"] = finite(d.correctionRate);
    Json spark = Json::array();
    for (const double value : d.correctionSparkData) spark.push_back(finite(value));
    out["correctionSparkData"] = std::move(spark);
    out["hasKeystrokeData"] = d.hasKeystrokeData;
    out["timeLostMs"] = finite(d.timeLostMs);
    out["timeLostPct"] = finite(d.timeLostPct);
    out["cleanTypingMs"] = finite(d.cleanTypingMs);
    out["correctedWordCount"] = d.correctedWordCount;
    out["avgCostPerWordMs"] = finite(d.avgCostPerWordMs);
    if (d.timeLostComparison) out["timeLostComparison"] = writeTrend(*d.timeLostComparison);
    out["hasTimeLostData"] = d.hasTimeLostData;
    out["appsCard"] = writeApps(d.appsCard);
    return out;
}

// ---- reading: the reader's own errors, as a strict typed decoder raises them

[[noreturn]] void typeError(const std::string& key, const char* expected) {
    throw Json::type_error::create(302, "\"" + key + "\" must be " + expected, static_cast<const Json*>(nullptr));
}

const Json& member(const Json& object, const std::string& key) {
    if (!object.is_object()) typeError(key, "inside an object");
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        throw Json::out_of_range::create(403, "key '" + key + "' not found", static_cast<const Json*>(nullptr));
    }
    return *found;
}

const Json* optionalMember(const Json& object, const std::string& key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

double number(const Json& value, const std::string& key) {
    if (!value.is_number()) typeError(key, "a number");
    return value.get<double>();
}
std::int64_t integer(const Json& value, const std::string& key) {
    if (!value.is_number_integer()) typeError(key, "an integer");
    return value.get<std::int64_t>();
}
int smallInteger(const Json& value, const std::string& key) {
    const auto wide = integer(value, key);
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) {
        throw Json::out_of_range::create(406, "\"" + key + "\" is out of range", static_cast<const Json*>(nullptr));
    }
    return static_cast<int>(wide);
}
std::string text(const Json& value, const std::string& key) {
    if (!value.is_string()) typeError(key, "a string");
    return value.get<std::string>();
}
bool boolean(const Json& value, const std::string& key) {
    if (!value.is_boolean()) typeError(key, "a boolean");
    return value.get<bool>();
}

double numberAt(const Json& o, const std::string& key) { return number(member(o, key), key); }
int intAt(const Json& o, const std::string& key) { return smallInteger(member(o, key), key); }
std::string textAt(const Json& o, const std::string& key) { return text(member(o, key), key); }
bool boolAt(const Json& o, const std::string& key) { return boolean(member(o, key), key); }
std::optional<std::string> optionalText(const Json& o, const std::string& key) {
    const auto* value = optionalMember(o, key);
    if (!value) return std::nullopt;
    return text(*value, key);
}

TrendComparison readTrend(const Json& o) {
    TrendComparison trend;
    trend.delta = numberAt(o, "delta");
    trend.isPositive = boolAt(o, "isPositive");
    trend.label = textAt(o, "label");
    trend.unit = optionalText(o, "unit");
    trend.qualifier = optionalText(o, "qualifier");
    trend.formattedValue = optionalText(o, "formattedValue");
    return trend;
}

std::optional<TrendComparison> optionalTrend(const Json& o, const std::string& key) {
    const auto* value = optionalMember(o, key);
    if (!value) return std::nullopt;
    return readTrend(*value);
}

AppsCardModel readApps(const Json& o) {
    AppsCardModel card;
    const auto& apps = member(o, "topApps");
    if (!apps.is_array()) typeError("topApps", "an array");
    for (const auto& app : apps) {
        card.topApps.push_back(AppCardData{textAt(app, "id"), textAt(app, "displayName"), numberAt(app, "wpm"),
                                           numberAt(app, "accuracy"), intAt(app, "wordCount"),
                                           numberAt(app, "deltaWpm")});
    }
    card.avgWpm = numberAt(o, "avgWpm");
    card.totalAppCount = intAt(o, "totalAppCount");
    return card;
}

OverviewData readData(const Json& o) {
    if (!o.is_object()) typeError("byRange", "a map of overview objects");
    OverviewData d;
    d.accuracy = numberAt(o, "accuracy");
    d.accuracyAvg = textAt(o, "accuracyAvg");
    d.wordAccuracy = numberAt(o, "wordAccuracy");
    d.wordAccuracyAvg = textAt(o, "wordAccuracyAvg");
    d.accuracyComparison = optionalTrend(o, "accuracyComparison");
    if (const auto* flow = optionalMember(o, "flowWpm")) d.flowWpm = number(*flow, "flowWpm");
    d.wpm = numberAt(o, "wpm");
    d.wpmAvg = textAt(o, "wpmAvg");
    d.wpmBest = textAt(o, "wpmBest");
    d.wpmDailyAvg = optionalText(o, "wpmDailyAvg").value_or("--");
    d.wpmComparison = optionalTrend(o, "wpmComparison");
    d.hasWpmData = boolAt(o, "hasWpmData");
    d.consistencyScore = numberAt(o, "consistencyScore");
    d.consistencyLabel = textAt(o, "consistencyLabel");
    d.wpmIsStable = boolAt(o, "wpmIsStable");
    d.accuracyIsStable = boolAt(o, "accuracyIsStable");
    d.hasConsistencyData = boolAt(o, "hasConsistencyData");
    d.consistencyComparison = optionalTrend(o, "consistencyComparison");
    d.peakWpm = numberAt(o, "peakWpm");
    d.burstCount = intAt(o, "burstCount");
    d.peakWpmComparison = optionalTrend(o, "peakWpmComparison");
    d.peakWpmAvg = textAt(o, "peakWpmAvg");
    d.peakWpmBest = textAt(o, "peakWpmBest");
    d.words = numberAt(o, "words");
    d.wordsAvg = textAt(o, "wordsAvg");
    d.wordsBest = textAt(o, "wordsBest");
    d.wordsDailyAvg = optionalText(o, "wordsDailyAvg").value_or("--");
    if (const auto* words = optionalMember(o, "wordsComparison")) {
        d.wordsComparison = WordsComparison{intAt(*words, "percent"), textAt(*words, "label"), boolAt(*words, "isUp"),
                                            optionalMember(*words, "same") && boolAt(*words, "same")};
    }
    d.correctionRate = numberAt(o, "correctionRate");
    const auto& spark = member(o, "correctionSparkData");
    if (!spark.is_array()) typeError("correctionSparkData", "an array");
    for (const auto& value : spark) d.correctionSparkData.push_back(number(value, "correctionSparkData"));
    d.hasKeystrokeData = boolAt(o, "hasKeystrokeData");
    d.timeLostMs = numberAt(o, "timeLostMs");
    d.timeLostPct = numberAt(o, "timeLostPct");
    d.cleanTypingMs = numberAt(o, "cleanTypingMs");
    d.correctedWordCount = intAt(o, "correctedWordCount");
    d.avgCostPerWordMs = numberAt(o, "avgCostPerWordMs");
    d.timeLostComparison = optionalTrend(o, "timeLostComparison");
    d.hasTimeLostData = boolAt(o, "hasTimeLostData");
    d.appsCard = readApps(member(o, "appsCard"));
    return d;
}

}  // namespace

void validateProjectionSnapshot(const OverviewSnapshot& snapshot) {
    for (const auto range : kAllOverviewTimeRanges) {
        const auto found = snapshot.byRange.find(range);
        if (found == snapshot.byRange.end()) throw OverviewProjectionError::missingRange(range);
        const auto& d = found->second;
        const std::pair<const char*, std::optional<double>> figures[] = {
            {"accuracy", d.accuracy},   {"wordAccuracy", d.wordAccuracy},
            {"wpm", d.wpm},             {"flowWpm", d.flowWpm},
            {"correctionRate", d.correctionRate}, {"consistencyScore", d.consistencyScore},
            {"words", d.words},         {"peakWpm", d.peakWpm},
            {"timeLostMs", d.timeLostMs}, {"timeLostPct", d.timeLostPct}};
        for (const auto& [field, value] : figures) {
            if (value && !std::isfinite(*value)) throw OverviewProjectionError::nonFiniteValue(range, field);
        }
    }
}

std::pair<std::string, std::string> OverviewSnapshotCodec::encode(const OverviewSnapshot& snapshot) {
    validateProjectionSnapshot(snapshot);
    Json byRange = Json::object();
    for (const auto range : kAllOverviewTimeRanges) {
        byRange[std::string(rawValue(range))] = writeData(snapshot.byRange.at(range));
    }
    const Json document{{"snapshotVersion", currentSnapshotVersion},
                        {"updatedAtMs", snapshot.updatedAtMs},
                        {"byRange", std::move(byRange)}};
    // Invalid UTF-8 in a text makes the writer throw rather than write it.
    std::string json;
    try {
        json = document.dump();
    } catch (const Json::type_error&) {
        throw OverviewProjectionError::corruptSnapshot();
    }
    auto checksum = OverviewProjectionSnapshotCodec::checksum(json);
    return {std::move(json), std::move(checksum)};
}

OverviewSnapshot OverviewSnapshotCodec::decode(std::string_view json, std::int64_t expectedVersion,
                                              const std::optional<std::string>& expectedChecksum) {
    // The parser rejects bytes that are not UTF-8 as a parse error.
    const Json document = Json::parse(json.begin(), json.end());
    if (!document.is_object()) typeError("snapshot", "an object");
    const auto version = integer(member(document, "snapshotVersion"), "snapshotVersion");
    const auto updatedAtMs = integer(member(document, "updatedAtMs"), "updatedAtMs");
    const auto& byRange = member(document, "byRange");
    if (!byRange.is_object()) typeError("byRange", "an object");
    std::map<std::string, OverviewData> members;
    for (const auto& [key, value] : byRange.items()) members.emplace(key, readData(value));

    if (version != expectedVersion) {
        throw OverviewProjectionError::versionMismatch(OverviewProjectionError::Kind::snapshotVersionMismatch,
                                                       expectedVersion, version);
    }
    if (expectedChecksum && OverviewProjectionSnapshotCodec::checksum(json) != *expectedChecksum) {
        throw OverviewProjectionError::checksumMismatch();
    }
    OverviewSnapshot snapshot;
    for (const auto range : kAllOverviewTimeRanges) {
        const auto found = members.find(std::string(rawValue(range)));
        if (found == members.end()) throw OverviewProjectionError::missingRange(range);
        snapshot.byRange.emplace(range, std::move(found->second));
    }
    snapshot.updatedAtMs = updatedAtMs;
    validateProjectionSnapshot(snapshot);
    return snapshot;
}

}  // namespace tarnwick
