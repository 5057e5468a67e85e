#include "insight_cards/StageTransitionInsightDefinitions.hpp"

#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "insight_cards/BuiltInInsightDefinitions.hpp"
#include "insight_cards/InsightFeatureSnapshot.hpp"
#include "models/records/InsightUnlockRecords.hpp"

namespace tarnwick {
namespace {

constexpr std::int64_t kStageCardWindowMs = 300000;

struct StageCard {
    std::string_view id;
    std::string_view kind;  // the middle of its metric and template keys
    std::string_view icon;
};

constexpr StageCard kStageCards[] = {
    {"insight.stage_transition.pending_demotion", "pendingDemotion", "arrow.triangle.2.circlepath.circle"},
    {"insight.stage_transition.demotion_fired", "demotionFired", "arrow.down.circle.fill"},
    {"insight.stage_transition.re_promotion", "rePromotion", "arrow.up.circle.fill"},
};

std::string stageKey(std::string_view kind, std::string_view leaf) {
    return "stage.transition." + std::string(kind) + "." + std::string(leaf);
}

std::optional<double> metric(const InsightFeatureSnapshot& s, const std::string& key) {
    const auto it = s.pbMetrics.find(key);
    if (it == s.pbMetrics.end()) return std::nullopt;
    return it->second;
}

std::optional<InsightUnlockCandidate> evaluateStageTransitionCard(const StageCard& card,
                                                                  const InsightFeatureSnapshot& s) {
    const auto event = metric(s, stageKey(card.kind, "eventMs"));
    if (!event) return std::nullopt;
    const auto eventMs = static_cast<std::int64_t>(std::round(*event));
    if (static_cast<std::int64_t>(s.nowMs) - eventMs > kStageCardWindowMs) return std::nullopt;
    const auto from = static_cast<std::int64_t>(metric(s, stageKey(card.kind, "fromStage")).value_or(0));
    const auto to = static_cast<std::int64_t>(metric(s, stageKey(card.kind, "toStage")).value_or(0));
    const auto stageText = [](std::int64_t level) { return level >= 1 ? std::to_string(level) : std::string(); };

    InsightUnlockCandidate c;
    c.insightId = std::string(card.id);
    c.definitionVersion = 1;
    c.targetKey = std::to_string(eventMs);  // every event is its own unlock
    c.inputSourceId = s.inputSourceId;
    c.title = "STAGE TRANSITION";
    c.icon = std::string(card.icon);
    c.diversityGroup = "stage_transition";
    c.cooldownPolicy = InsightCooldownPolicy::none();
    c.priorityWeight = 1.0;
    c.impact = c.confidence = c.novelty = c.recency = c.score = 0.5;
    c.unlockedAtMs = eventMs;
    c.evidence = {{"template.headline", stageKey(card.kind, "headline")},
                  {"template.subline", stageKey(card.kind, "subline")},
                  {"template.message", stageKey(card.kind, "message")},
                  {"fromStage", stageText(from)},
                  {"toStage", stageText(to)}};
    return c;
}

// Our wording of the template keys; "{from}" and "{to}" are the stages.
const std::map<std::string, std::string, std::less<>>& stageCardSentences() {
    static const std::map<std::string, std::string, std::less<>> sentences{
        {"stage.transition.pendingDemotion.headline", "Stage {from} at risk."},
        {"stage.transition.pendingDemotion.subline", "Recent sessions ran below its pace."},
        {"stage.transition.pendingDemotion.message", "A few steady sessions will hold it."},
        {"stage.transition.demotionFired.headline", "Now at Stage {to}."},
        {"stage.transition.demotionFired.subline", "Stage {from} returns as your pace recovers."},
        {"stage.transition.demotionFired.message", "Consolidate here first."},
        {"stage.transition.rePromotion.headline", "Back to Stage {to}."},
        {"stage.transition.rePromotion.subline", "Up again from Stage {from}."},
        {"stage.transition.rePromotion.message", "Your pace is holding."},
    };
    return sentences;
}

std::string evidenceStage(const std::string& evidenceJSON, const char* key) {
    const auto parsed = nlohmann::json::parse(evidenceJSON, nullptr, false);
    if (parsed.is_object() && parsed.contains(key) && parsed[key].is_string()) return parsed[key].get<std::string>();
    return {};
}

void replaceAll(std::string& text, std::string_view placeholder, const std::string& value) {
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

}  // namespace

std::vector<InsightDefinition> makeStageTransitionDefinitions() {
    std::vector<InsightDefinition> definitions;
    for (const StageCard& card : kStageCards) {
        InsightDefinition d;
        d.id = std::string(card.id);
        d.version = 1;
        d.title = "STAGE TRANSITION";
        d.icon = std::string(card.icon);
        d.cooldownPolicy = InsightCooldownPolicy::none();
        d.diversityGroup = "stage_transition";
        d.priorityWeight = 1.0;
        d.evaluate = [card](const InsightFeatureSnapshot& s) { return evaluateStageTransitionCard(card, s); };
        d.render = renderStageTransitionCard;
        definitions.push_back(std::move(d));
    }
    return definitions;
}

std::vector<InsightDefinition> stageTransitionDefinitionProvider() {
    auto definitions = makeBuiltInInsightDefinitions();
    for (auto& d : makeStageTransitionDefinitions()) definitions.push_back(std::move(d));
    return definitions;
}

MaterializedCardPayload renderStageTransitionCard(const InsightUnlockCandidate& candidate, const std::string&) {
    MaterializedCardPayload payload;
    payload.cardId = candidate.insightId;
    payload.icon = candidate.icon;
    payload.title = candidate.title;
    payload.version = candidate.definitionVersion;
    payload.evidenceJSON = encodeEvidenceJSON(candidate.evidence);
    payload.headline = evidenceText(candidate.evidence, "template.headline", "");
    payload.subline = evidenceText(candidate.evidence, "template.subline", "");
    payload.message = evidenceText(candidate.evidence, "template.message", "");
    return payload;
}

std::string resolveInsightCardText(const std::string& text, const std::string& evidenceJSON) {
    const auto& sentences = stageCardSentences();
    const auto it = sentences.find(text);
    if (it == sentences.end()) return text;
    std::string sentence = it->second;
    const auto stage = [&](const char* key) {
        const std::string value = evidenceStage(evidenceJSON, key);
        return value.empty() ? std::string("your stage") : value;
    };
    // "Stage {from}" with no number reads "your stage", not "Stage your stage".
    for (const auto& [placeholder, key] : {std::pair{"{from}", "fromStage"}, std::pair{"{to}", "toStage"}}) {
        if (sentence.find(placeholder) == std::string::npos) continue;
        const std::string value = stage(key);
        if (value == "your stage") {
            replaceAll(sentence, std::string("Stage ") + placeholder, value);
        }
        replaceAll(sentence, placeholder, value);
    }
    if (!sentence.empty() && sentence.front() == 'y') sentence.front() = 'Y';
    return sentence;
}

InsightCardMaterialized displayedInsightCard(InsightCardMaterialized card) {
    card.headline = resolveInsightCardText(card.headline, card.evidenceJSON);
    card.subline = resolveInsightCardText(card.subline, card.evidenceJSON);
    card.message = resolveInsightCardText(card.message, card.evidenceJSON);
    return card;
}

}  // namespace tarnwick
