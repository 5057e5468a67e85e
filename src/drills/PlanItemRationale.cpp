#include "drills/PlanItemRationale.hpp"

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

namespace tarnwick {

std::optional<PlanItemRationale::Component> PlanItemRationale::dominantComponent(const PlanItemScoreTerms& terms) {
    const std::array<double, 5> weights{terms.impact, terms.base, terms.regression, terms.spacing, terms.transfer};
    double largest = weights[0];
    for (double weight : weights) {
        if (std::isnan(largest) || weight > largest) largest = weight;
    }
    if (!(largest > 0)) return std::nullopt;
    std::optional<Component> winner;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (weights[i] != largest) continue;
        if (winner) return std::nullopt;
        winner = static_cast<Component>(i);
    }
    return winner;
}

std::string PlanItemRationale::compose(const PlanItemScoreTerms& terms, const MasteryTarget& target) {
    using Type = MasteryTarget::EntityType;
    const std::string fallback = "the system flagged this as an opportunity";
    const auto dominant = dominantComponent(terms);
    if (!dominant) return fallback;
    const std::string& value = target.value;
    switch (*dominant) {
        case Component::impact: {
            const double truncated = std::trunc(terms.mistypeCount14d);
            const std::string count =
                std::isfinite(truncated) ? std::to_string(static_cast<long long>(truncated)) : std::string("0");
            switch (target.type) {
                case Type::word: return "you mistyped " + value + " " + count + " times in the last 2 weeks";
                case Type::key: return "you missed the " + value + " key " + count + " times in the last 2 weeks";
                case Type::bigram:
                case Type::trigram:
                    return "you mistyped words containing " + value + " " + count + " times in the last 2 weeks";
            }
            return fallback;
        }
        case Component::base:
            switch (target.type) {
                case Type::word: return "this is one of the words you type most often, with room to be cleaner";
                case Type::key: return "this key shows up often and is less reliable than your other keys";
                case Type::bigram:
                    return "this is one of the combinations you type most often, with room to be smoother";
                case Type::trigram:
                    return "this is one of the three-key motions you type often, with room to be smoother";
            }
            return fallback;
        case Component::regression: return "you've been getting this less right than usual lately";
        case Component::spacing:
            return target.type == Type::word ? "it's been a while since you practiced this word"
                                             : "it's been a while since you practiced this combination";
        case Component::transfer: return fallback;
    }
    return fallback;
}

std::string PlanItemRationale::encodeJSON() const {
    return nlohmann::json{{"plainLanguage", plainLanguage}}.dump();
}

std::optional<PlanItemRationale> PlanItemRationale::decodeJSON(std::string_view json) {
    const auto parsed = nlohmann::json::parse(json, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    const auto it = parsed.find("plainLanguage");
    if (it == parsed.end() || !it->is_string()) return std::nullopt;
    return PlanItemRationale{it->get<std::string>()};
}

}  // namespace tarnwick
