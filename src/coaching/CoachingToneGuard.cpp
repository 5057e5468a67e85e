#include "coaching/CoachingToneGuard.hpp"

#include <algorithm>
#include <array>

#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

constexpr std::array<std::string_view, 11> kRoughPhrases{"rough", "tough",    "down ",  "dropped", "drop",      "faded",
                                                         "headwind", "reset", "erratic", "scattered", "broke down"};
constexpr std::array<std::string_view, 10> kCelebratoryPhrases{
    "new personal best", "fastest",    "cleanest", "crushed", "zero",
    "locked in",         "just hit",   "metronomic", "on beat", "dialed in"};
constexpr std::array<std::string_view, 6> kGoodPhrases{"up ",         "improving", "gaining",
                                                       "getting sharper", "paying off", "building"};
constexpr std::array<std::string_view, 9> kReassuringPhrases{
    "not a trend", "normal",      "returns",      "give it time",    "not broken",
    "still count", "wobbled",     "a bit uneven", "natural variance"};

constexpr std::string_view kReplacementInsight = "Check your stats for the full picture.";

template <std::size_t N>
bool containsAny(const std::string& text, const std::array<std::string_view, N>& phrases) {
    return std::any_of(phrases.begin(), phrases.end(),
                       [&](std::string_view phrase) { return text.find(phrase) != std::string::npos; });
}

}  // namespace

std::set<MoodBand> allowedTones(MoodBand band) {
    switch (band) {
        case MoodBand::celebratory: return {MoodBand::celebratory, MoodBand::good};
        case MoodBand::good: return {MoodBand::good, MoodBand::steady};
        case MoodBand::steady: return {MoodBand::steady, MoodBand::reassuring};
        case MoodBand::reassuring: return {MoodBand::reassuring, MoodBand::steady};
        case MoodBand::rough: return {MoodBand::rough, MoodBand::reassuring};
    }
    return {};
}

MoodBand classifyCoachingTone(std::string_view sentence) {
    const std::string lower = text::lowercased(sentence);
    if (containsAny(lower, kRoughPhrases)) return MoodBand::rough;
    if (containsAny(lower, kCelebratoryPhrases)) return MoodBand::celebratory;
    if (containsAny(lower, kGoodPhrases)) return MoodBand::good;
    if (containsAny(lower, kReassuringPhrases)) return MoodBand::reassuring;
    return MoodBand::steady;
}

RenderedCoaching applyToneGuard(const RenderedCoaching& rendered, MoodBand band) {
    const auto allowed = allowedTones(band);
    if (allowed.contains(classifyCoachingTone(rendered.insight))) return rendered;
    if (rendered.secondaryLine) {
        const std::string line = text::trimmed(*rendered.secondaryLine);
        if (!line.empty() && allowed.contains(classifyCoachingTone(line))) {
            RenderedCoaching swapped = rendered;
            swapped.insight = line;
            swapped.secondaryLine = rendered.insight;
            return swapped;
        }
    }
    RenderedCoaching replaced = rendered;
    replaced.insight = std::string(kReplacementInsight);
    return replaced;
}

std::vector<std::string> recentPrimaryHeadlines(const std::vector<InsightObservation>& observations, std::size_t limit) {
    std::vector<std::string> headlines;
    std::vector<std::int64_t> sessions;
    for (const auto& observation : observations) {
        if (headlines.size() >= limit) break;
        if (observation.primaryOrSecondary != "primary") continue;
        if (std::find(sessions.begin(), sessions.end(), observation.sessionId) != sessions.end()) continue;
        sessions.push_back(observation.sessionId);
        headlines.push_back(text::trimmed(observation.renderedHeadline));
    }
    return headlines;
}

RenderedCoaching finalizeRenderedCoaching(const CoachingReport& report, const RenderedCoaching& rendered,
                                          const std::vector<InsightObservation>& recentObservations,
                                          const std::function<RenderedCoaching(const CoachingReport&)>& render) {
    const auto recent = recentPrimaryHeadlines(recentObservations, 2);
    const MoodBand band = bandOfRun(moodBand(report.mood.value), report.slipped);
    RenderedCoaching current = applyToneGuard(rendered, band);
    CoachingReport again = report;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (std::find(recent.begin(), recent.end(), current.headline) == recent.end()) return current;
        again.sessionOrdinal += 1;
        current = applyToneGuard(render(again), band);
    }
    return current;
}

}  // namespace tarnwick
