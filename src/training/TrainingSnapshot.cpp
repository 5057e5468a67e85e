#include "training/TrainingSnapshot.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "shared/UnicodeText.hpp"

namespace tarnwick {

void TrainingSnapshot::applyColdStart() {
    if (!isColdStart()) return;
    diagnoses.clear();
    targets.clear();
    watchlist.clear();
    mistypePairsByTargetId.clear();
    confidence = ConfidenceLevel{};
}

namespace {

constexpr std::array<std::string_view, 3> kTargetKinds{"word", "key", "move"};  // in enumeration order

std::string_view kindText(TrainingFocusTarget::Kind kind) { return kTargetKinds[static_cast<std::size_t>(kind)]; }

TrainingFocusTarget::Kind kindFromText(const std::string& text) {
    for (std::size_t i = 0; i < kTargetKinds.size(); ++i) {
        if (kTargetKinds[i] == text) return static_cast<TrainingFocusTarget::Kind>(i);
    }
    throw std::invalid_argument("unknown focus target kind");
}

template <typename E>
E enumFromJson(const nlohmann::json& value) {
    const auto parsed = enumFromRawValue<E>(value.get<std::string>());
    if (!parsed) throw std::invalid_argument("unknown raw value");
    return *parsed;
}

bool present(const nlohmann::json& json, const char* key) { return json.contains(key) && !json.at(key).is_null(); }

DrillType drillTypeOfKind(TrainingFocusTarget::Kind kind) {
    switch (kind) {
        case TrainingFocusTarget::Kind::key: return DrillType::keyFocus;
        case TrainingFocusTarget::Kind::move: return DrillType::bigramFlow;
        case TrainingFocusTarget::Kind::word: return DrillType::wordReplay;
    }
    return DrillType::keyFocus;
}

}  // namespace

nlohmann::json trainingFocusTargetJson(const TrainingFocusTarget& target) {
    nlohmann::json json = nlohmann::json::object();
    json["id"] = target.id;
    if (target.plannedStepId) json["plannedStepId"] = *target.plannedStepId;
    json["rank"] = target.rank;
    json["kind"] = std::string(kindText(target.kind));
    json["drillType"] = std::string(rawValueOf(target.drillType));
    json["exerciseFormat"] = std::string(rawValueOf(target.exerciseFormat));
    json["glyph"] = target.glyph;
    json["count"] = target.count;
    json["errorCount"] = target.errorCount;
    json["rate"] = target.rate;
    json["duration"] = target.duration;
    json["gain"] = target.gain;
    json["diagnosisPlainLanguage"] = target.diagnosisPlainLanguage;
    return json;
}

TrainingFocusTarget trainingFocusTargetFromJson(const nlohmann::json& json) {
    TrainingFocusTarget target;
    target.id = json.at("id").get<std::string>();
    if (present(json, "plannedStepId")) target.plannedStepId = json.at("plannedStepId").get<std::int64_t>();
    target.rank = json.at("rank").get<int>();
    target.kind = kindFromText(json.at("kind").get<std::string>());
    target.drillType = present(json, "drillType") ? enumFromJson<DrillType>(json.at("drillType"))
                                                  : drillTypeOfKind(target.kind);
    target.exerciseFormat = present(json, "exerciseFormat") ? enumFromJson<DrillFormat>(json.at("exerciseFormat"))
                                                            : defaultFormat(target.drillType);
    target.glyph = json.at("glyph").get<std::string>();
    target.count = std::max<std::int64_t>(0, json.at("count").get<std::int64_t>());
    const double rate = json.at("rate").get<double>();
    target.rate = !(rate >= 0) ? 0.0 : std::min(rate, 100.0);
    const std::int64_t errors = present(json, "errorCount")
                                    ? json.at("errorCount").get<std::int64_t>()
                                    : std::llround(target.rate * static_cast<double>(target.count) / 100.0);
    target.errorCount = std::clamp<std::int64_t>(errors, 0, target.count);
    target.duration = json.at("duration").get<int>();
    target.gain = json.at("gain").get<double>();
    target.diagnosisPlainLanguage = json.at("diagnosisPlainLanguage").get<std::string>();
    return target;
}

nlohmann::json trainingGraduatedPatternJson(const TrainingGraduatedPattern& pattern) {
    return {{"id", pattern.id},
            {"glyph", pattern.glyph},
            {"status", pattern.status == TrainingGraduatedPattern::Status::due ? "due" : "holding"}};
}

TrainingGraduatedPattern trainingGraduatedPatternFromJson(const nlohmann::json& json) {
    const auto status = json.at("status").get<std::string>();
    if (status != "due" && status != "holding") throw std::invalid_argument("unknown graduated status");
    return {json.at("id").get<std::string>(), json.at("glyph").get<std::string>(),
            status == "due" ? TrainingGraduatedPattern::Status::due : TrainingGraduatedPattern::Status::holding};
}

nlohmann::json trainingWatchlistPatternJson(const WatchlistPattern& pattern) {
    return {{"id", pattern.id},
            {"glyph", pattern.glyph},
            {"count", pattern.count},
            {"rate", pattern.rate},
            {"duration", pattern.duration},
            {"projectedGain", pattern.projectedGain},
            {"watchlistReason", pattern.watchlistReason}};
}

WatchlistPattern trainingWatchlistPatternFromJson(const nlohmann::json& json) {
    WatchlistPattern pattern;
    pattern.id = json.at("id").get<std::string>();
    pattern.glyph = json.at("glyph").get<std::string>();
    pattern.count = json.at("count").get<std::int64_t>();
    pattern.rate = json.at("rate").get<double>();
    pattern.duration = json.at("duration").get<int>();
    pattern.projectedGain = json.at("projectedGain").get<double>();
    pattern.watchlistReason = json.at("watchlistReason").get<std::string>();
    return pattern;
}

namespace {
bool isPresent(const nlohmann::json& json, const char* key) { return json.contains(key) && !json.at(key).is_null(); }
}  // namespace

nlohmann::json drillDiagnosisJson(const DrillDiagnosis& diagnosis) {
    nlohmann::json json{{"drillType", std::string(rawValueOf(diagnosis.drillType))},
                        {"target", diagnosis.target},
                        {"explanation", diagnosis.explanation},
                        {"severity", diagnosis.severity},
                        {"baselineAccuracy", diagnosis.baselineAccuracy},
                        {"baselineMeasure", static_cast<int>(diagnosis.baselineMeasure)},
                        {"exerciseFormat", std::string(rawValueOf(diagnosis.exerciseFormat))},
                        {"isFocusTarget", diagnosis.isFocusTarget},
                        {"projectedLiftWPM", diagnosis.projectedLiftWPM}};
    if (diagnosis.plannedStepId) json["plannedStepId"] = *diagnosis.plannedStepId;
    if (diagnosis.impactTier) json["impactTier"] = std::string(impactTierText(*diagnosis.impactTier));
    if (diagnosis.impactReason) json["impactReason"] = *diagnosis.impactReason;
    if (diagnosis.rationale) json["rationale"] = {{"plainLanguage", diagnosis.rationale->plainLanguage}};
    return json;
}

std::optional<DrillDiagnosis> drillDiagnosisFromJson(const nlohmann::json& json) {
    const auto type = enumFromRawValue<DrillType>(json.at("drillType").get<std::string>());
    if (!type) return std::nullopt;
    DrillDiagnosis diagnosis;
    diagnosis.drillType = *type;
    diagnosis.target = json.at("target").get<std::string>();
    diagnosis.explanation = json.at("explanation").get<std::string>();
    diagnosis.severity = json.at("severity").get<double>();
    diagnosis.baselineAccuracy = json.at("baselineAccuracy").get<double>();
    if (isPresent(json, "baselineMeasure")) {
        const int measure = json.at("baselineMeasure").get<int>();
        if (measure < 0 || measure > static_cast<int>(BaselineMeasure::none)) {
            throw std::invalid_argument("an unknown baseline measure");
        }
        diagnosis.baselineMeasure = static_cast<BaselineMeasure>(measure);
    }
    diagnosis.exerciseFormat = enumFromRawValue<DrillFormat>(json.at("exerciseFormat").get<std::string>())
                                   .value_or(defaultFormat(*type));
    if (isPresent(json, "plannedStepId")) diagnosis.plannedStepId = json.at("plannedStepId").get<std::int64_t>();
    if (json.contains("impactTier") && json.at("impactTier").is_string()) {
        diagnosis.impactTier = impactTierFromText(json.at("impactTier").get<std::string>());
    }
    if (isPresent(json, "impactReason")) diagnosis.impactReason = json.at("impactReason").get<std::string>();
    diagnosis.isFocusTarget = json.at("isFocusTarget").get<bool>();
    if (isPresent(json, "rationale")) {
        diagnosis.rationale = PlanItemRationale{json.at("rationale").at("plainLanguage").get<std::string>()};
    }
    diagnosis.projectedLiftWPM = json.at("projectedLiftWPM").get<double>();
    return diagnosis;
}

namespace {
constexpr std::array<std::string_view, 3> kDrillSources{"rank", "watchlist", "refresh"};  // in enumeration order
}  // namespace

std::string_view rawValueOf(TrainingFocusDrillSource source) { return kDrillSources[static_cast<std::size_t>(source)]; }

std::optional<TrainingFocusDrillSource> trainingFocusDrillSource(std::string_view raw) {
    for (std::size_t i = 0; i < kDrillSources.size(); ++i) {
        if (kDrillSources[i] == raw) return static_cast<TrainingFocusDrillSource>(i);
    }
    return std::nullopt;
}

int targetDurationMinutes(DrillType type) {
    switch (type) {
        case DrillType::bigramFlow:
        case DrillType::trigramFlow:
        case DrillType::fingerReach:
        case DrillType::contrast: return 4;
        case DrillType::wordReplay: return 3;
        default: return 2;
    }
}

std::string replaceTrainingJargon(std::string text) {
    static constexpr std::array<std::string_view, 5> terms{"sfb", "lsb", "scissor", "geminate", "rollover"};
    for (const auto term : terms) {
        // ASCII terms: a byte-wise case-insensitive search is exact here.
        std::string lower = text;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(c < 0x80 ? std::tolower(c) : c); });
        std::string out;
        std::size_t from = 0;
        for (auto at = lower.find(term); at != std::string::npos; at = lower.find(term, from)) {
            out.append(text, from, at - from);
            out += "pattern";
            from = at + term.size();
        }
        out.append(text, from, std::string::npos);
        text = std::move(out);
    }
    return text;
}

namespace {
// A value that is not a number takes the upper bound.
double clampedOrUpper(double value, double low, double high) {
    return std::isnan(value) ? high : std::clamp(value, low, high);
}
}  // namespace

DrillDiagnosis focusTargetDiagnosis(const TrainingFocusTarget& target) {
    DrillDiagnosis diagnosis;
    diagnosis.drillType = target.drillType;
    diagnosis.exerciseFormat = target.exerciseFormat;
    diagnosis.plannedStepId = target.plannedStepId;
    diagnosis.target = target.glyph;
    diagnosis.explanation = target.diagnosisPlainLanguage;
    diagnosis.severity = clampedOrUpper(target.gain / 2.5, 0.1, 1.0);
    diagnosis.baselineAccuracy = clampedOrUpper(100.0 - target.rate, 0.0, 100.0);
    diagnosis.isFocusTarget = false;
    diagnosis.projectedLiftWPM = target.gain;
    return diagnosis;
}

DrillDiagnosis watchlistDiagnosis(const WatchlistPattern& pattern) {
    DrillDiagnosis diagnosis;
    diagnosis.drillType = DrillType::bigramFlow;
    diagnosis.exerciseFormat = DrillFormat::classic;
    diagnosis.target = pattern.glyph;
    diagnosis.explanation = pattern.watchlistReason;
    diagnosis.severity = clampedOrUpper(pattern.rate / 100, 0.1, 1.0);
    diagnosis.baselineAccuracy = clampedOrUpper(100.0 - pattern.rate, 0.0, 100.0);
    diagnosis.projectedLiftWPM = pattern.projectedGain;
    return diagnosis;
}

std::string watchlistVerdict(double rate) {
    return rate >= 45 ? "High miss rate, lower total impact today." : "Worth watching, not your main limiter today.";
}

TrainingBaselineProgress trainingBaselineProgress(int daysCollected) {
    TrainingBaselineProgress result;
    result.daysCollected = daysCollected;
    result.daysRemaining = std::max(0, TrainingSnapshot::kBaselineDays - daysCollected);
    result.progress = std::clamp(static_cast<double>(daysCollected) / TrainingSnapshot::kBaselineDays, 0.0, 1.0);
    return result;
}

TrainingGraduatedChips trainingGraduatedChips(const std::vector<TrainingGraduatedPattern>& graduated, int limit) {
    TrainingGraduatedChips chips;
    const auto cap = static_cast<std::size_t>(std::max(0, limit));
    for (const auto& pattern : graduated) {
        if (pattern.status == TrainingGraduatedPattern::Status::due) {
            ++chips.dueCount;
            if (!chips.firstDue) chips.firstDue = pattern;
            if (chips.shownDue.size() < cap) chips.shownDue.push_back(pattern);
        } else {
            ++chips.holdingCount;
        }
    }
    const std::size_t holdingSlots = cap - chips.shownDue.size();
    for (const auto& pattern : graduated) {
        if (pattern.status == TrainingGraduatedPattern::Status::holding && chips.shownHolding.size() < holdingSlots) {
            chips.shownHolding.push_back(pattern);
        }
    }
    chips.hidden = std::max(0, static_cast<int>(graduated.size() - chips.shownDue.size() - chips.shownHolding.size()));
    return chips;
}

}  // namespace tarnwick
