#include "coaching/CoachingRenderer.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include <unicode/uchar.h>

#include "coaching/TemplateFragments.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

constexpr std::string_view kArrow = "\xE2\x86\x92";  // →

bool isWordScalar(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// Lower-cased words of a text: runs of letters, marks and digits.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::u32string current;
    for (char32_t c : text::scalars(text::lowercased(text))) {
        if (isWordScalar(c)) {
            current.push_back(c);
        } else if (!current.empty()) {
            out.push_back(text::fromScalars(current));
            current.clear();
        }
    }
    if (!current.empty()) out.push_back(text::fromScalars(current));
    return out;
}

const std::set<std::string, std::less<>>& leadingFillerWords() {
    static const std::set<std::string, std::less<>> fillers{"also", "and", "plus", "meanwhile"};
    return fillers;
}

bool sameSuperlativeFrame(std::string_view a, std::string_view b) {
    auto frames = [](std::string_view text) {
        const auto w = words(text);
        return std::find(w.begin(), w.end(), "biggest") != w.end() && std::find(w.begin(), w.end(), "breakers") != w.end();
    };
    return frames(a) && frames(b);
}

bool repeats(std::string_view candidate, std::string_view avoided) {
    const auto a = openingWordPair(candidate);
    const auto b = openingWordPair(avoided);
    if (a && b && *a == *b) return true;
    return sameSuperlativeFrame(candidate, avoided);
}

std::string replaceAll(std::string text, std::string_view what) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
    return text;
}

std::string normalisedTarget(std::string_view value, MasteryTarget::EntityType kind) {
    std::string out = text::lowercased(text::trimmed(value));
    switch (kind) {
        case MasteryTarget::EntityType::bigram: return replaceAll(std::move(out), kArrow);
        case MasteryTarget::EntityType::trigram: return text::prefixCharacters(out, 3);
        case MasteryTarget::EntityType::word:
        case MasteryTarget::EntityType::key: return out;
    }
    return out;
}

std::string lowerFirstCharacter(std::string_view text) {
    const std::string first = text::prefixCharacters(text, 1);
    return text::lowercased(first) + std::string(text.substr(first.size()));
}

FragmentOutput slotFallback(FragmentSlot slot) {
    switch (slot) {
        case FragmentSlot::headline: return {"Session complete.", "", ""};
        case FragmentSlot::insight: return {"", "", "Check your stats for details."};
        case FragmentSlot::secondary: return {};
    }
    return {};
}

}  // namespace

std::optional<MoodBand> factsMoodBand(InsightType insightType, const InsightFacts& facts) {
    if (facts.type() != insightType) return std::nullopt;
    switch (insightType) {
        case InsightType::hesitation: {
            const auto* f = facts.get<InsightFacts::Hesitation>();
            if (f && f->delayMs >= 500) return MoodBand::rough;
            return std::nullopt;
        }
        case InsightType::perKeyMasteryDelta:
        case InsightType::perBigramMasteryDelta: {
            const auto* f = insightType == InsightType::perKeyMasteryDelta
                                ? facts.get<InsightFacts::PerKeyMasteryDelta>()
                                : facts.get<InsightFacts::PerBigramMasteryDelta>();
            if (!f) return std::nullopt;
            double d = f->deltaPoints;
            // A delta given in points rather than as a fraction.
            if (std::fabs(d) > 1) d /= 100;
            if (d >= 0.1) return MoodBand::celebratory;
            if (d >= 0.03) return MoodBand::good;
            if (d >= -0.03) return MoodBand::steady;
            if (d >= -0.1) return MoodBand::reassuring;
            if (d < -0.1) return MoodBand::rough;
            return std::nullopt;  // NaN implies nothing
        }
        case InsightType::rhythmConsistency: {
            const auto* f = facts.get<InsightFacts::RhythmConsistency>();
            if (f && f->sessionCV >= 0.65) return MoodBand::rough;
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

ContextSlots contextSlots(const CoachingReport& report, std::optional<Stage> stage) {
    ContextSlots context;
    context.firstSession = report.firstSession;
    context.adviceLoopClosure = report.primary.candidate.type == InsightType::adviceLoopClosure;
    context.tradeOffPresent = !report.reconciledTradeOffs.empty();
    context.baselineDisagrees =
        report.baselineDelta && report.baselineDelta->drillAccuracy < report.baselineDelta->baselineAccuracy;
    context.stagePresent = stage.has_value();
    return context;
}

MasteryTarget::EntityType drillTargetEntityKind(DrillType drillType) {
    using E = MasteryTarget::EntityType;
    switch (drillType) {
        case DrillType::keyFocus:
        case DrillType::symbolDrill:
        case DrillType::fingerDrill:
        case DrillType::speedLadder: return E::key;
        case DrillType::bigramFlow:
        case DrillType::fingerReach:
        case DrillType::contrast: return E::bigram;
        case DrillType::trigramFlow: return E::trigram;
        case DrillType::wordReplay:
        case DrillType::slowBurn:
        case DrillType::rhythmBuilder:
        case DrillType::codeDrill:
        case DrillType::onboarding: return E::word;
    }
    return E::word;
}

std::optional<std::string> openingWordPair(std::string_view text) {
    auto w = words(text);
    std::size_t start = 0;
    while (start < w.size() && leadingFillerWords().contains(w[start])) ++start;
    if (w.size() - start < 2) return std::nullopt;
    return w[start] + " " + w[start + 1];
}

std::optional<std::string> drillTargetFocusLine(const CoachingReport& report) {
    if (!report.drillTarget) return std::nullopt;
    const std::string target = text::trimmed(*report.drillTarget);
    if (target.empty()) return std::nullopt;
    if (const auto& about = report.primary.candidate.attributionTarget) {
        const auto kind = drillTargetEntityKind(report.sessionContext.drillType);
        if (normalisedTarget(target, kind) == normalisedTarget(about->value, about->type)) return std::nullopt;
    }
    if (report.drillTargetAccuracy && std::isfinite(*report.drillTargetAccuracy)) {
        return target + " at " + std::to_string(std::llround(*report.drillTargetAccuracy * 100.0)) + "%.";
    }
    return target + " in focus.";
}

std::string alsoPhrasing(std::string_view subline) {
    const std::string s = text::trimmed(subline);
    if (s.empty()) return std::string(subline);
    auto startsWith = [&](std::string_view prefix) { return std::string_view(s).starts_with(prefix); };
    if (startsWith("Timing ")) return "Rhythm also " + s.substr(7);
    if (startsWith("Rhythm ")) return "Rhythm also " + s.substr(7);
    if (startsWith("Your rhythm ")) return "Your rhythm also " + s.substr(12);
    if (startsWith("Your ")) {
        std::string rest = lowerFirstCharacter(std::string_view(s).substr(5));
        if (!rest.empty() && rest.back() == '.') rest.pop_back();
        return "Your " + rest + " too.";
    }
    return "Also, " + lowerFirstCharacter(s);
}

std::vector<std::size_t> orderFragmentCandidates(const std::vector<std::size_t>& fragments, InsightType insightType,
                                                 MoodBand band, std::int64_t sessionOrdinal, bool cascade) {
    const auto& catalogue = TemplateFragments::catalogue();
    std::vector<std::size_t> ordered;
    int highest = -1;
    for (std::size_t index : fragments) highest = std::max(highest, catalogue[index].specificity());
    for (int level = highest; level >= 0; --level) {
        std::vector<std::size_t> group;
        for (std::size_t index : fragments) {
            if (catalogue[index].specificity() == level) group.push_back(index);
        }
        if (!group.empty()) {
            const auto count = static_cast<std::int64_t>(group.size());
            const std::int64_t rotation = sessionOrdinal % count;
            if (count >= 2) {
                std::string seed = std::to_string(rawValue(insightType)) + "." + std::string(rawValue(band));
                if (level != highest) seed += ".spec" + std::to_string(level);
                seed += "." + std::to_string(rotation);
                const auto first = static_cast<std::ptrdiff_t>(stableHash(seed) % static_cast<std::uint64_t>(count));
                std::rotate(group.begin(), group.begin() + first, group.end());
            }
            ordered.insert(ordered.end(), group.begin(), group.end());
        }
        if (!cascade && level == highest) break;
    }
    return ordered;
}

FragmentOutput renderCoachingFragment(FragmentSlot slot, InsightType insightType, MoodBand band,
                                      const ContextSlots& context, const InsightFacts& facts,
                                      const CoachingReport& report, const std::vector<std::string>& avoiding,
                                      bool cascade) {
    const MoodBand effective = bandOfRun(
        factsMoodBand(insightType, facts) ? rougherBand(band, *factsMoodBand(insightType, facts)) : band, report.slipped);
    const auto& catalogue = TemplateFragments::catalogue();
    std::vector<std::size_t> matching;
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const TemplateFragment& fragment = catalogue[i];
        if (fragment.slot != slot || fragment.insightType != insightType) continue;
        if (fragment.moodBand && *fragment.moodBand != effective) continue;
        if (!context.satisfies(fragment.requiredContext)) continue;
        matching.push_back(i);
    }
    if (matching.empty()) return slotFallback(slot);
    const auto candidates = orderFragmentCandidates(matching, insightType, effective, report.sessionOrdinal, cascade);

    std::vector<std::string> avoided;
    for (const auto& text : avoiding) {
        std::string trimmedText = text::trimmed(text);
        if (!trimmedText.empty()) avoided.push_back(std::move(trimmedText));
    }
    if (avoiding.empty()) return catalogue[candidates.front()].render(facts);
    for (std::size_t index : candidates) {
        FragmentOutput output = catalogue[index].render(facts);
        const std::string text = text::trimmed(output.text);
        if (text.empty()) return output;
        const bool rejected =
            std::any_of(avoided.begin(), avoided.end(), [&](const std::string& b) { return repeats(text, b); });
        if (!rejected) return output;
    }
    return catalogue[candidates.front()].render(facts);
}

RenderedCoaching renderCoaching(const CoachingReport& report, std::optional<Stage> stage) {
    const MoodBand band = bandOfRun(moodBand(report.mood.value), report.slipped);
    const ContextSlots context = contextSlots(report, stage);
    const InsightCandidate& primary = report.primary.candidate;

    FragmentOutput head =
        renderCoachingFragment(FragmentSlot::headline, primary.type, band, context, primary.facts, report, {}, false);
    RenderedCoaching rendered;
    rendered.headline = std::move(head.headline);
    rendered.subline = std::move(head.subline);
    if (const auto focus = drillTargetFocusLine(report)) {
        rendered.headline = *focus + " " + rendered.headline;
        rendered.subline = alsoPhrasing(rendered.subline);
    }
    rendered.insight = renderCoachingFragment(FragmentSlot::insight, primary.type, band, context, primary.facts, report,
                                              {rendered.headline, rendered.subline}, true)
                           .text;
    if (report.secondary) {
        const InsightCandidate& second = report.secondary->candidate;
        std::string line =
            renderCoachingFragment(FragmentSlot::secondary, second.type, band, context, second.facts, report, {}, false)
                .text;
        if (!line.empty()) rendered.secondaryLine = std::move(line);
    }
    return rendered;
}

}  // namespace tarnwick
