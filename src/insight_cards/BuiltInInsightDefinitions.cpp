#include "insight_cards/BuiltInInsightDefinitions.hpp"

#include <cmath>
#include <string_view>

#include "insight_cards/InsightFeatureSnapshot.hpp"
#include "shared/Formatters.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {
namespace {

using Snapshot = InsightFeatureSnapshot;
using Candidate = std::optional<InsightUnlockCandidate>;

struct CardAttributes {
    std::string_view id;
    std::string_view title;
    std::int64_t cooldownMs;
    std::string_view group;
    double weight;
};

// The rule's numbers: impact, confidence and the score's three constants.
struct CardVerdict {
    double impact;
    double confidence;
    double a, b, c;
    InsightEvidence evidence;
    std::string targetKey;
};

std::string wholeText(double v) { return formatEvidenceNumber(v, 0); }
// A speed as every screen shows it: whole words per minute.
std::string speedText(double v) { return wpmFigureText(v); }
std::string oneDecimalText(double v) { return formatEvidenceNumber(v, 1); }
std::string percentText(double v) { return formatEvidenceNumber(v, 1, true); }
std::string fractionAsPercentText(double fraction) { return percentText(fraction * 100); }
template <typename Integer>
std::string countText(Integer n) { return std::to_string(static_cast<long long>(n)); }

// A share given either as a fraction (|v| <= 1) or already as a percentage.
double normalisedShare(double v) { return std::abs(v) <= 1 ? v * 100 : v; }

double words(const Snapshot& s) { return static_cast<double>(s.totalWordEvents); }
double bursts(const Snapshot& s) { return static_cast<double>(s.totalTypingBursts); }
double days(const Snapshot& s) { return static_cast<double>(s.totalDailyStats); }

InsightUnlockCandidate makeCandidate(const CardAttributes& card, const Snapshot& s, CardVerdict verdict) {
    InsightUnlockCandidate c;
    c.insightId = std::string(card.id);
    c.definitionVersion = 1;
    c.targetKey = std::move(verdict.targetKey);
    c.inputSourceId = s.inputSourceId;
    c.title = std::string(card.title);
    c.icon = std::string(insightCardIcon(card.id));
    c.diversityGroup = std::string(card.group);
    c.cooldownPolicy = InsightCooldownPolicy::fixed(card.cooldownMs);
    c.priorityWeight = card.weight;
    c.impact = verdict.impact;
    c.confidence = verdict.confidence;
    c.novelty = 1.0;
    c.recency = 1.0;
    c.score = verdict.a * verdict.impact + verdict.b * verdict.confidence + verdict.c;
    c.unlockedAtMs = s.nowMs;
    c.evidence = std::move(verdict.evidence);
    return c;
}

std::optional<CardVerdict> personalBest(const Snapshot& s) {
    // A best needs an earlier day to be the best of: the first day beats nothing.
    if (!s.todayWpm || !s.bestDailyWpm || s.totalDailyStats < 2) return std::nullopt;
    const double gap = *s.todayWpm - *s.bestDailyWpm;
    if (gap < 0) return std::nullopt;
    return CardVerdict{std::min((gap + 8) / 12, 1.0), clampInsight(bursts(s) / 16, 0.2, 1), 0.55, 0.3, 0.15,
                       {{"todayWpm", speedText(*s.todayWpm)},
                        {"bestDailyWpm", speedText(*s.bestDailyWpm)},
                        {"gapWpm", wholeText(gap)}},
                       {}};
}

std::optional<CardVerdict> momentum(const Snapshot& s) {
    if (!s.weekWpm || !s.previousWeekWpm || !(*s.previousWeekWpm > 0)) return std::nullopt;
    const double d = (*s.weekWpm - *s.previousWeekWpm) / *s.previousWeekWpm;
    if (std::abs(d) < 0.01) return std::nullopt;
    return CardVerdict{std::min(std::abs(d) * 6, 1.0), clampInsight(bursts(s) / 22, 0.2, 1), 0.5, 0.3, 0.2,
                       {{"weekWpm", speedText(*s.weekWpm)},
                        {"previousWeekWpm", speedText(*s.previousWeekWpm)},
                        {"deltaPct", fractionAsPercentText(d)}},
                       {}};
}

std::optional<CardVerdict> consistency(const Snapshot& s) {
    if (!s.weekAccuracy) return std::nullopt;
    const double score = s.weekConsistencyScore.value_or(0);
    const std::string delta =
        s.previousWeekAccuracy ? percentText(*s.weekAccuracy - *s.previousWeekAccuracy) : std::string("0.0%");
    return CardVerdict{clampInsight(score / 100, 0, 1), clampInsight(days(s) / 7, 0.2, 1), 0.5, 0.35, 0.15,
                       {{"weekAccuracy", percentText(*s.weekAccuracy)},
                        {"accuracyDelta", delta},
                        {"consistencyScore", wholeText(score)}},
                       {}};
}

std::optional<CardVerdict> speedDemon(const Snapshot& s) {
    if (!s.flowBurstWpmP90 || bursts(s) < 8 || *s.flowBurstWpmP90 < 72) return std::nullopt;
    const double p90 = *s.flowBurstWpmP90;
    return CardVerdict{clampInsight((p90 - 65) / 30, 0, 1), clampInsight(bursts(s) / 32, 0.3, 1), 0.55, 0.3, 0.15,
                       {{"p90Wpm", speedText(p90)}, {"typingBursts", countText(s.totalTypingBursts)}},
                       {}};
}

std::optional<CardVerdict> errorTwin(const Snapshot& s) {
    if (!s.topErrorWord || !s.topErrorWordCount || *s.topErrorWordCount < 2) return std::nullopt;
    if (!s.recentCorrectionRate || *s.recentCorrectionRate < 0.03) return std::nullopt;
    const double count = static_cast<double>(*s.topErrorWordCount);
    return CardVerdict{std::min(count / 10, 1.0), clampInsight(words(s) / 650, 0.25, 1), 0.5, 0.35, 0.15,
                       {{"word", *s.topErrorWord},
                        {"errorCount", countText(*s.topErrorWordCount)},
                        {"recentCorrectionPct", fractionAsPercentText(*s.recentCorrectionRate)}},
                       text::lowercased(*s.topErrorWord)};
}

std::optional<CardVerdict> flowState(const Snapshot& s) {
    if (!s.longestBurstSeconds || !s.flowBurstCv) return std::nullopt;
    if (*s.longestBurstSeconds < 45 || *s.flowBurstCv > 0.45) return std::nullopt;
    return CardVerdict{std::min(*s.longestBurstSeconds / 240, 1.0), clampInsight(1 - *s.flowBurstCv, 0.25, 1), 0.5,
                       0.3, 0.2,
                       {{"longestBurstSeconds", wholeText(*s.longestBurstSeconds)},
                        {"flowBurstCv", formatEvidenceNumber(*s.flowBurstCv, 2)}},
                       {}};
}

std::optional<CardVerdict> nightOwl(const Snapshot& s) {
    if (!s.nightWordShare || words(s) < 120 || *s.nightWordShare < 0.25) return std::nullopt;
    const double share = *s.nightWordShare;
    return CardVerdict{clampInsight((share - 0.25) * 2, 0, 1), clampInsight(words(s) / 900, 0.2, 1), 0.5, 0.3, 0.2,
                       {{"nightSharePct", fractionAsPercentText(share)}},
                       {}};
}

std::optional<CardVerdict> comeback(const Snapshot& s) {
    if (!s.comebackDeltaAccuracy || *s.comebackDeltaAccuracy < 1.0) return std::nullopt;
    const double delta = *s.comebackDeltaAccuracy;
    return CardVerdict{
        std::min(delta / 5, 1.0), clampInsight(days(s) / 10, 0.2, 1), 0.55, 0.3, 0.15,
        {{"comebackDelta", oneDecimalText(delta)},
         {"weekAccuracy", s.weekAccuracy ? percentText(*s.weekAccuracy) : std::string("--")},
         {"previousWeekAccuracy", s.previousWeekAccuracy ? percentText(*s.previousWeekAccuracy) : std::string("--")}},
        {}};
}

std::optional<CardVerdict> appPersonality(const Snapshot& s) {
    if (!s.topAppBundleId || s.topAppBundleId->empty() || !s.topAppShare) return std::nullopt;
    const double p = normalisedShare(*s.topAppShare);
    if (p < 25) return std::nullopt;
    return CardVerdict{clampInsight((p - 30) / 50, 0, 1), clampInsight(words(s) / 1000, 0.2, 1), 0.5, 0.3, 0.2,
                       {{"appBundleId", *s.topAppBundleId}, {"appSharePct", percentText(p)}},
                       *s.topAppBundleId};
}

std::optional<CardVerdict> workVsPlay(const Snapshot& s) {
    if (!s.workWordShare || !s.playWordShare) return std::nullopt;
    const double w = normalisedShare(*s.workWordShare);
    const double p = normalisedShare(*s.playWordShare);
    // A split is of two sides: with either side under 1 % there is only one kind of typing.
    if (!(w >= 1 && p >= 1) || std::abs(w - p) < 10) return std::nullopt;
    return CardVerdict{std::min(std::abs(w - p) / 70, 1.0), clampInsight(words(s) / 1000, 0.25, 1), 0.48, 0.32, 0.2,
                       {{"workSharePct", percentText(w)}, {"playSharePct", percentText(p)}},
                       p <= w ? "work" : "play"};
}

std::optional<CardVerdict> silentFixer(const Snapshot& s) {
    if (!s.recentCorrectionRate || !s.previousCorrectionRate) return std::nullopt;
    const double r = *s.recentCorrectionRate, q = *s.previousCorrectionRate;
    const double drop = q - r;
    if (drop < 0.01) return std::nullopt;
    return CardVerdict{std::min(drop / 0.08, 1.0), clampInsight(words(s) / 900, 0.25, 1), 0.5, 0.3, 0.2,
                       {{"recentCorrectionPct", fractionAsPercentText(r)},
                        {"previousCorrectionPct", fractionAsPercentText(q)},
                        {"improvementPct", fractionAsPercentText(drop)}},
                       {}};
}

std::optional<CardVerdict> longWordMastery(const Snapshot& s) {
    if (!s.longWordAccuracy || *s.longWordAccuracy < 85) return std::nullopt;
    const double a = *s.longWordAccuracy;
    InsightEvidence evidence{{"longWordAccuracy", percentText(a)}};
    if (s.mediumWordAccuracy) evidence["mediumWordAccuracy"] = percentText(*s.mediumWordAccuracy);
    return CardVerdict{clampInsight((a - 85) / 12, 0, 1), clampInsight(words(s) / 800, 0.25, 1), 0.52, 0.28, 0.2,
                       std::move(evidence), "9+"};
}

std::optional<CardVerdict> vocabulary(const Snapshot& s) {
    if (!s.uniqueVocabularyCount || *s.uniqueVocabularyCount < 80 || words(s) < 180) return std::nullopt;
    const double u = static_cast<double>(*s.uniqueVocabularyCount);
    return CardVerdict{std::min((u - 80) / 260, 1.0), clampInsight(words(s) / 1200, 0.25, 1), 0.48, 0.32, 0.2,
                       {{"uniqueVocabulary", countText(*s.uniqueVocabularyCount)}},
                       {}};
}

std::optional<CardVerdict> nemesisConquered(const Snapshot& s) {
    if (!s.nemesisWord || s.nemesisWord->empty() || !s.nemesisImprovement) return std::nullopt;
    if (*s.nemesisImprovement < 0.05) return std::nullopt;
    return CardVerdict{std::min(*s.nemesisImprovement * 4, 1.0), clampInsight(words(s) / 800, 0.25, 1), 0.54, 0.26,
                       0.2,
                       {{"word", *s.nemesisWord}, {"improvementPct", fractionAsPercentText(*s.nemesisImprovement)}},
                       text::lowercased(*s.nemesisWord)};
}

std::optional<CardVerdict> dailyStreak(const Snapshot& s) {
    if (!s.dailyStreakDays || *s.dailyStreakDays < 3) return std::nullopt;
    const double streak = static_cast<double>(*s.dailyStreakDays);
    return CardVerdict{std::min(streak / 14, 1.0), clampInsight(days(s) / 10, 0.3, 1), 0.48, 0.32, 0.2,
                       {{"streakDays", countText(*s.dailyStreakDays)}},
                       {}};
}

std::optional<CardVerdict> improvementStreak(const Snapshot& s) {
    if (!s.improvementStreakDays || *s.improvementStreakDays < 3) return std::nullopt;
    const double streak = static_cast<double>(*s.improvementStreakDays);
    return CardVerdict{std::min(streak / 10, 1.0), clampInsight(days(s) / 10, 0.3, 1), 0.5, 0.3, 0.2,
                       {{"improvementStreakDays", countText(*s.improvementStreakDays)}},
                       {}};
}

std::optional<CardVerdict> perfectDay(const Snapshot& s) {
    if (!s.perfectDaysInLast7 || *s.perfectDaysInLast7 < 1) return std::nullopt;
    const double n = static_cast<double>(*s.perfectDaysInLast7);
    return CardVerdict{std::min(n / 3, 1.0), clampInsight(days(s) / 10, 0.3, 1), 0.5, 0.3, 0.2,
                       {{"perfectDays7d", countText(*s.perfectDaysInLast7)}},
                       {}};
}

std::optional<CardVerdict> pbProximity(const Snapshot& s) {
    if (!s.todayWpm || !s.bestDailyWpm) return std::nullopt;
    const double gap = *s.bestDailyWpm - *s.todayWpm;
    if (!(gap > 0.2 && gap <= 8)) return std::nullopt;
    return CardVerdict{clampInsight((8 - gap) * 0.125, 0, 1), clampInsight(bursts(s) / 24, 0.25, 1), 0.52, 0.28, 0.2,
                       {{"todayWpm", speedText(*s.todayWpm)},
                        {"bestDailyWpm", speedText(*s.bestDailyWpm)},
                        {"gapWpm", oneDecimalText(gap)}},
                       {}};
}

// The texts of a card drawn by the shared renderer.
struct CardTexts {
    std::vector<std::string_view> headlines;
    std::string_view sublinePrefix;
    std::string_view evidenceKey;
    std::string_view sublineSuffix;
    std::string_view placeholder;
    std::string_view message;
};

const CardTexts* builtInCardTexts(std::string_view insightId);

using Rule = std::optional<CardVerdict> (*)(const Snapshot&);

struct CardEntry {
    CardAttributes attributes;
    Rule rule;
    InsightDefinition::Render render;
};

const std::vector<CardEntry>& cardTable() {
    static const std::vector<CardEntry> table{
        {{"insight.app_personality", "APP PERSONALITY", 21600000, "context", 0.8}, appPersonality,
         renderBuiltInInsightCard},
        {{"insight.comeback", "COMEBACK", 14400000, "trend", 0.94}, comeback, renderBuiltInInsightCard},
        {{"insight.consistency.weekly", "CONSISTENCY", 14400000, "quality", 0.9}, consistency,
         renderConsistencyCard},
        {{"insight.error_twin", "ERROR TWIN", 10800000, "quality", 0.9}, errorTwin, renderBuiltInInsightCard},
        {{"insight.flow_state", "FLOW STATE", 10800000, "flow", 0.9}, flowState, renderBuiltInInsightCard},
        {{"insight.improvement_streak", "IMPROVEMENT STREAK", 21600000, "streak", 0.9}, improvementStreak,
         renderBuiltInInsightCard},
        {{"insight.long_word_mastery", "LONG WORD MASTERY", 18000000, "quality", 0.9}, longWordMastery,
         renderBuiltInInsightCard},
        {{"insight.momentum.weekly", "MOMENTUM", 14400000, "trend", 0.95}, momentum, renderMomentumCard},
        {{"insight.nemesis_conquered", "NEMESIS CONQUERED", 21600000, "quality", 0.93}, nemesisConquered,
         renderBuiltInInsightCard},
        {{"insight.night_owl", "NIGHT OWL", 21600000, "time", 0.86}, nightOwl, renderBuiltInInsightCard},
        {{"insight.pb_proximity_story", "PB PROXIMITY STORY", 14400000, "speed", 0.91}, pbProximity,
         renderBuiltInInsightCard},
        {{"insight.perfect_day", "PERFECT DAY", 43200000, "quality", 0.87}, perfectDay, renderBuiltInInsightCard},
        {{"insight.personal_best.daily", "PERSONAL BEST", 21600000, "speed", 1.0}, personalBest,
         renderPersonalBestCard},
        {{"insight.silent_fixer", "SILENT FIXER", 14400000, "quality", 0.88}, silentFixer, renderBuiltInInsightCard},
        {{"insight.speed_demon", "SPEED DEMON", 14400000, "speed", 0.92}, speedDemon, renderBuiltInInsightCard},
        {{"insight.streak_daily", "DAILY STREAK", 28800000, "streak", 0.86}, dailyStreak, renderBuiltInInsightCard},
        {{"insight.vocabulary", "VOCABULARY", 28800000, "vocabulary", 0.8}, vocabulary, renderBuiltInInsightCard},
        {{"insight.work_vs_play", "WORK VS PLAY", 21600000, "context", 0.82}, workVsPlay, renderBuiltInInsightCard},
    };
    return table;
}

const std::map<std::string_view, CardTexts>& cardTextTable() {
    static const std::map<std::string_view, CardTexts> texts{
        {"insight.app_personality",
         {{"App personality detected.", "One app dominates your typing profile.", "Your keyboard has a home base."},
          "Top app share ", "appSharePct", ".", "--",
          "Use this signal to tune drills to your primary environment."}},
        {"insight.comeback",
         {{"Comeback in progress.", "Recovery arc confirmed.", "You turned the week around."},
          "Accuracy delta ", "comebackDelta", " pts.", "--", "Recent sessions are cleaner than last week."}},
        {"insight.error_twin",
         {{"Your error twin surfaced.", "Nemesis word spotted.", "A recurring typo has a name."},
          "Top corrected word: ", "word", ".", "that one word",
          "Practice this target directly to flatten correction drag."}},
        {"insight.flow_state",
         {{"Flow state found.", "Steady burst rhythm online.", "Typing groove locked in."},
          "Longest burst ", "longestBurstSeconds", "s.", "--",
          "Keep session blocks uninterrupted to preserve this state."}},
        {"insight.improvement_streak",
         {{"Improvement streak active.", "Quality trend is compounding.", "Daily gains are stacking."},
          "Improvement streak ", "improvementStreakDays", " days.", "--",
          "Your floor is rising, not just your peaks."}},
        {"insight.long_word_mastery",
         {{"Long-word mastery.", "Big-word control is improving.", "Complex vocabulary, cleaner output."},
          "9+ letters accuracy ", "longWordAccuracy", ".", "--", "Harder words are no longer your bottleneck."}},
        {"insight.nemesis_conquered",
         {{"Nemesis conquered.", "That recurring error is fading.", "You broke the old typo loop."},
          "", "word", "", "Target", "Sustain this and retire the word from focused drills."}},
        {"insight.night_owl",
         {{"Night Owl mode.", "Late-session output is peaking.", "Moonlight typing streak."},
          "Night share ", "nightSharePct", ".", "--",
          "Your evening window is currently your strongest production slot."}},
        {"insight.pb_proximity_story",
         {{"PB proximity story.", "You are within PB reach.", "High-score chase is on."},
          "Gap to PB ", "gapWpm", " WPM.", "--", "One sharp session could move this from near miss to new high."}},
        {"insight.perfect_day",
         {{"Perfect day landed.", "Near-perfect accuracy day.", "Clean-sheet session day recorded."},
          "Perfect days (7d): ", "perfectDays7d", ".", "--",
          "Reproducing this day template can stabilize weekly performance."}},
        {"insight.silent_fixer",
         {{"Silent fixer trend.", "Correction drag is dropping.", "Less fixing, more flow."},
          "Correction rate ", "recentCorrectionPct", ".", "--",
          "Your cleanup overhead is decreasing without sacrificing pace."}},
        {"insight.speed_demon",
         {{"Speed Demon unlocked.", "Pace rocket detected.", "Keyboard overdrive engaged."},
          "P90 burst pace ", "p90Wpm", " WPM.", "--", "You are stacking fast, clean bursts."}},
        {"insight.streak_daily",
         {{"Daily streak alive.", "Cadence streak in motion.", "You kept the chain going."},
          "Current streak ", "streakDays", " days.", "--",
          "Frequency is compounding faster than raw intensity right now."}},
        {"insight.vocabulary",
         {{"Vocabulary unlock.", "Lexicon breadth is expanding.", "Word diversity is climbing."},
          "Unique words ", "uniqueVocabulary", ".", "--",
          "A broader active vocabulary improves transfer across apps."}},
        {"insight.work_vs_play",
         {{"Work vs play split mapped.", "Context contrast unlocked.", "Two typing personas detected."},
          "Work ", "workSharePct", "", "--", "Balance shifts here can explain speed and correction volatility."}},
    };
    return texts;
}

const CardTexts* builtInCardTexts(std::string_view insightId) {
    const auto& texts = cardTextTable();
    const auto it = texts.find(insightId);
    return it == texts.end() ? nullptr : &it->second;
}

MaterializedCardPayload payloadFrame(const InsightUnlockCandidate& candidate) {
    MaterializedCardPayload payload;
    payload.cardId = candidate.insightId;
    payload.icon = candidate.icon;
    payload.title = candidate.title;
    payload.version = candidate.definitionVersion;
    payload.evidenceJSON = encodeEvidenceJSON(candidate.evidence);
    return payload;
}

}  // namespace

MaterializedCardPayload renderBuiltInInsightCard(const InsightUnlockCandidate& candidate,
                                                 const std::string& variantSeed) {
    auto payload = payloadFrame(candidate);
    const CardTexts* texts = builtInCardTexts(candidate.insightId);
    if (!texts) return payload;
    const auto& e = candidate.evidence;
    payload.headline = pickCopyVariant(variantSeed + "-h", texts->headlines);
    const std::string value = evidenceText(e, std::string(texts->evidenceKey), texts->placeholder);
    if (candidate.insightId == "insight.nemesis_conquered") {
        payload.subline = value + " improved " + evidenceText(e, "improvementPct") + ".";
    } else if (candidate.insightId == "insight.work_vs_play") {
        payload.subline = "Work " + value + " vs play " + evidenceText(e, "playSharePct") + ".";
    } else {
        payload.subline = std::string(texts->sublinePrefix) + value + std::string(texts->sublineSuffix);
    }
    payload.message = std::string(texts->message);
    return payload;
}

MaterializedCardPayload renderPersonalBestCard(const InsightUnlockCandidate& candidate,
                                               const std::string& variantSeed) {
    auto payload = payloadFrame(candidate);
    payload.headline = pickCopyVariant(variantSeed + "-pb-h", {"Photo finish with your personal best.",
                                                              "High score matched. Nicely done.",
                                                              "Personal best pace: caught again."});
    payload.subline = "Today reached " + evidenceText(candidate.evidence, "todayWpm") + " WPM.";
    payload.message = pickCopyVariant(variantSeed + "-pb-m", {"You are typing at your own ceiling again.",
                                                             "That is elite repeatability.",
                                                             "Speed Demon energy is back."});
    return payload;
}

MaterializedCardPayload renderMomentumCard(const InsightUnlockCandidate& candidate, const std::string& variantSeed) {
    auto payload = payloadFrame(candidate);
    const std::string delta = evidenceText(candidate.evidence, "deltaPct", "0%");
    const bool falling = delta.starts_with("-");
    payload.headline =
        falling ? pickCopyVariant(variantSeed + "-m-h", {"Small headwind this week.", "Momentum dipped, not broken.",
                                                         "Pace pulled back a little."})
                : pickCopyVariant(variantSeed + "-m-h", {"Momentum building this week.",
                                                         "Your pace curve just tilted up.",
                                                         "Speed arc is bending upward."});
    payload.subline = "Week-over-week change: " + delta + ".";
    payload.message = falling ? "Reset and ship one clean session today." : "The trend is real, keep the reps coming.";
    return payload;
}

MaterializedCardPayload renderConsistencyCard(const InsightUnlockCandidate& candidate,
                                              const std::string& variantSeed) {
    auto payload = payloadFrame(candidate);
    const std::string scoreText = evidenceText(candidate.evidence, "consistencyScore", "0");
    const auto score = parseEvidenceDecimal(scoreText);
    const std::string seed = variantSeed + "-c-h";
    if (score && *score >= 82) {
        payload.headline = pickCopyVariant(
            seed, {"Consistency Champion.", "Rock-steady rhythm this week.", "Hands are in sync this week."});
    } else if (score && *score >= 65) {
        payload.headline =
            pickCopyVariant(seed, {"Consistency is trending up.", "Rhythm feels steadier.", "Pattern is stabilizing."});
    } else {
        payload.headline = pickCopyVariant(
            seed, {"Rhythm has a little wobble.", "Consistency is still forming.", "Some variance this week."});
    }
    payload.subline = "Accuracy at " + evidenceText(candidate.evidence, "weekAccuracy") + ".";
    payload.message = "Current consistency score: " + scoreText + ".";
    return payload;
}

std::vector<InsightDefinition> makeBuiltInInsightDefinitions() {
    std::vector<InsightDefinition> definitions;
    definitions.reserve(cardTable().size());
    for (const auto& entry : cardTable()) {
        InsightDefinition d;
        d.id = std::string(entry.attributes.id);
        d.version = 1;
        d.title = std::string(entry.attributes.title);
        d.icon = std::string(insightCardIcon(entry.attributes.id));
        d.cooldownPolicy = InsightCooldownPolicy::fixed(entry.attributes.cooldownMs);
        d.diversityGroup = std::string(entry.attributes.group);
        d.priorityWeight = entry.attributes.weight;
        d.evaluate = [attributes = entry.attributes, rule = entry.rule](const Snapshot& s) -> Candidate {
            auto verdict = rule(s);
            if (!verdict) return std::nullopt;
            return makeCandidate(attributes, s, std::move(*verdict));
        };
        d.render = entry.render;
        definitions.push_back(std::move(d));
    }
    return definitions;
}

std::vector<InsightDefinition> builtInInsightDefinitionProvider() { return makeBuiltInInsightDefinitions(); }

}  // namespace tarnwick
