// Long file: a table of texts, the catalogue's 256 coaching sentences, each
// entry with the facts it reads and the few words that fill it in, in the
// order the variant rotation depends on.
#include "coaching/TemplateFragments.hpp"

#include <cmath>
#include <utility>

#include <unicode/uchar.h>

#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

using HS = std::pair<std::string, std::string>;
using Fields = std::vector<std::string>;

using Hes = InsightFacts::Hesitation;
using KeyDelta = InsightFacts::PerKeyMasteryDelta;
using PairDelta = InsightFacts::PerBigramMasteryDelta;
using Rhythm = InsightFacts::RhythmConsistency;
using Traj = InsightFacts::Trajectory;
using Streak = InsightFacts::Streak;
using PB = InsightFacts::PBProximity;
using Energy = InsightFacts::EnergyCurve;
using Fatigue = InsightFacts::Fatigue;
using Trade = InsightFacts::TradeOff;
using Zero = InsightFacts::ZeroError;
using First = InsightFacts::FirstSession;
using Reversal = InsightFacts::TrajectoryReversal;
using Advice = InsightFacts::AdviceLoopClosure;
using Pathology = InsightFacts::PathologyImpact;

const std::optional<MoodBand> kAny;
constexpr MoodBand kCel = MoodBand::celebratory;
constexpr MoodBand kGood = MoodBand::good;
constexpr MoodBand kSteady = MoodBand::steady;
constexpr MoodBand kReas = MoodBand::reassuring;
constexpr MoodBand kRough = MoodBand::rough;

constexpr ContextSlots kNone{};
constexpr ContextSlots kNeedsFirst{true, false, false, false, false};
constexpr ContextSlots kNeedsAdvice{false, true, false, false, false};
constexpr ContextSlots kNeedsTradeOff{false, false, true, false, false};
constexpr ContextSlots kNeedsBaseline{false, false, false, true, false};
constexpr ContextSlots kNeedsStage{false, false, false, false, true};

template <typename Case, typename Fn>
TemplateFragment headline(std::optional<MoodBand> band, ContextSlots required, Fields fields, Fn fn) {
    return {Case::type, band, required, FragmentSlot::headline, std::move(fields),
            [fn](const InsightFacts& facts) -> FragmentOutput {
                const auto* f = facts.template get<Case>();
                if (!f) return {};
                auto [h, s] = fn(*f);
                return {std::move(h), std::move(s), {}};
            }};
}

template <typename Case, typename Fn>
TemplateFragment sentence(FragmentSlot slot, std::optional<MoodBand> band, ContextSlots required, Fields fields,
                          Fn fn) {
    return {Case::type, band, required, slot, std::move(fields), [fn](const InsightFacts& facts) -> FragmentOutput {
                const auto* f = facts.template get<Case>();
                if (!f) return {};
                return {{}, {}, fn(*f)};
            }};
}

template <typename Case, typename Fn>
TemplateFragment insight(std::optional<MoodBand> band, ContextSlots required, Fields fields, Fn fn) {
    return sentence<Case>(FragmentSlot::insight, band, required, std::move(fields), fn);
}

template <typename Case, typename Fn>
TemplateFragment secondary(std::optional<MoodBand> band, ContextSlots required, Fields fields, Fn fn) {
    return sentence<Case>(FragmentSlot::secondary, band, required, std::move(fields), fn);
}

std::string n(std::int64_t value) { return std::to_string(value); }
std::string tr(double value) { return truncatedText(value); }
std::string pct(double fraction) { return truncatedText(100.0 * fraction); }
std::string absPct(double fraction) { return truncatedText(std::fabs(fraction) * 100.0); }
std::string absTr(double value) { return truncatedText(std::fabs(value)); }

// A key as a list names it: the blank keys by name, since their own text shows nothing.
std::string keyListItem(const std::string& key) {
    if (key == " ") return "space";
    if (key == "\t") return "tab";
    if (key == "\n" || key == "\r" || key == "\r\n") return "return";
    return text::trimmed(key);
}

// The keys joined with ", "; a key that names nothing is left out.
std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        const std::string shown = keyListItem(item);
        if (shown.empty()) continue;
        if (!out.empty()) out += ", ";
        out += shown;
    }
    return out;
}

std::string title(const std::string& text) { return capitalizedWords(text); }

// Speed and accuracy changes: accuracy is in percentage points, shown unscaled.
std::string speedAbs(const TradeOffFacts& f) { return absTr(f.speedDelta); }
std::string accuracyAbs(const TradeOffFacts& f) { return absTr(f.accuracyDelta); }

// The two sentences that say which way a trade-off went.
HS tradeOffDirectionSentences(const TradeOffFacts& f) {
    if (f.direction == TradeOffFacts::Direction::accuracyUpSpeedDown) {
        return {"Accuracy up " + accuracyAbs(f) + "%, speed down " + speedAbs(f) + " WPM.", "Good tradeoff for now."};
    }
    return {"Speed up " + speedAbs(f) + " WPM, accuracy down " + accuracyAbs(f) + "%.", "Watch that ratio."};
}
std::string tradeOffDirectionText(const TradeOffFacts& f) {
    auto [first, second] = tradeOffDirectionSentences(f);
    return first + " " + second;
}
bool speedRose(const TradeOffFacts& f) { return f.direction == TradeOffFacts::Direction::speedUpAccuracyDown; }

bool atLeastTwo(const std::optional<std::int64_t>& v) { return v && *v >= 2; }

// ---- hesitation, mastery and trajectory headlines ---------------------------------

void addHesitationHeadlines(std::vector<TemplateFragment>& out) {
    out.push_back(headline<Hes>(kCel, kNone, {"keyName", "delayMs"}, [](const HesitationFacts& f) -> HS {
        return {f.keyName + " hesitation is gone.", "That pattern broke."};
    }));
    out.push_back(headline<Hes>(kCel, kNone, {"keyName", "delayMs", "worstHistoricalDelayMs"},
                                [](const HesitationFacts& f) -> HS {
                                    if (f.worstHistoricalDelayMs)
                                        return {"Remember when " + f.keyName + " was " +
                                                    n(*f.worstHistoricalDelayMs) + "ms? " + n(f.delayMs) + "ms now.",
                                                "Your fingers know the way now."};
                                    return {f.keyName + " hesitation crushed. " + n(f.delayMs) + "ms.",
                                            "Your fingers know the way now."};
                                }));
    out.push_back(headline<Hes>(kCel, kNone, {"keyName", "delayMs", "pbDelayMs", "observationCount"},
                                [](const HesitationFacts& f) -> HS {
                                    const std::string at = f.keyName + " at " + n(f.delayMs) + "ms.";
                                    if (f.observationCount < 3) return {at, "Timing is getting cleaner."};
                                    if (f.pbDelayMs && *f.pbDelayMs >= f.delayMs)
                                        return {at + " New personal best.", "The old you would be jealous."};
                                    return {at + " Fastest yet.", "That key is yours now."};
                                }));
    out.push_back(headline<Hes>(kCel, kNone, {"keyName", "eventCount"}, [](const HesitationFacts& f) -> HS {
        if (f.eventCount != 0)
            return {f.keyName + " barely tripped you. " + n(f.eventCount) + " pauses.", "Used to be way worse."};
        return {"Zero hesitations on " + f.keyName + ".", "That key is yours now."};
    }));
    out.push_back(headline<Hes>(kGood, kNone, {"keyName", "delayMs", "previousDelayMs"},
                                [](const HesitationFacts& f) -> HS {
                                    if (f.previousDelayMs)
                                        return {"Faster on " + f.keyName + ". " + n(f.delayMs) + "ms from " +
                                                    n(*f.previousDelayMs) + "ms.",
                                                "That reach is getting shorter."};
                                    return {"Your " + f.keyName + " timing is improving.",
                                            n(f.delayMs) + "ms pause. Getting there."};
                                }));
    out.push_back(headline<Hes>(kGood, kNone, {"keyName", "eventCount", "previousEventCount"},
                                [](const HesitationFacts& f) -> HS {
                                    if (f.previousEventCount)
                                        return {f.keyName + " hesitation shrinking.",
                                                n(f.eventCount) + " pauses, down from " + n(*f.previousEventCount) +
                                                    " last session."};
                                    return {f.keyName + " hesitation shrinking.", n(f.eventCount) + " pauses this round."};
                                }));
    out.push_back(headline<Hes>(kGood, kNone, {"keyName", "delayMs", "pbDelayMs"}, [](const HesitationFacts& f) -> HS {
        if (f.pbDelayMs)
            return {"Getting quicker on " + f.keyName + ".",
                    n(f.delayMs) + "ms. Closing in on your best (" + n(*f.pbDelayMs) + "ms)."};
        return {"Getting quicker on " + f.keyName + ".", n(f.delayMs) + "ms and dropping."};
    }));
    out.push_back(headline<Hes>(kGood, kNone, {"keyName", "delayMs"}, [](const HesitationFacts& f) -> HS {
        return {f.keyName + " is loosening up. " + n(f.delayMs) + "ms.", "Each session chips away at the hesitation."};
    }));
    out.push_back(headline<Hes>(kSteady, kNone, {"keyName", "delayMs", "previousDelayMs"},
                                [](const HesitationFacts& f) -> HS {
                                    if (f.previousDelayMs)
                                        return {f.keyName + " timing flat. " + n(f.delayMs) + "ms, was " +
                                                    n(*f.previousDelayMs) + "ms.",
                                                "Plateau, not stuck."};
                                    return {"Holding steady on " + f.keyName + ". " + n(f.delayMs) + "ms.",
                                            "Consistency is the base."};
                                }));
    out.push_back(headline<Hes>(kSteady, kNone, {"keyName", "delayMs", "weeklyAvgDelayMs"},
                                [](const HesitationFacts& f) -> HS {
                                    const std::string h = f.keyName + " at " + n(f.delayMs) + "ms.";
                                    if (f.weeklyAvgDelayMs)
                                        return {h, "Same as your usual this week (" + n(*f.weeklyAvgDelayMs) + "ms)."};
                                    return {h, "Same speed, same reach. The base is solid."};
                                }));
    out.push_back(headline<Hes>(kSteady, kNone, {"keyName", "delayMs"}, [](const HesitationFacts& f) -> HS {
        return {"Still " + n(f.delayMs) + "ms before " + f.keyName + ".", "The pause is stable. That is the foundation."};
    }));
    out.push_back(headline<Hes>(kReas, kNone, {"keyName", "delayMs", "previousDelayMs"},
                                [](const HesitationFacts& f) -> HS {
                                    if (f.previousDelayMs)
                                        return {f.keyName + " at " + n(f.delayMs) + "ms, was " + n(*f.previousDelayMs) +
                                                    "ms.",
                                                "Hesitation patterns shift slowly. This one will move."};
                                    return {f.keyName + " took " + n(f.delayMs) + "ms.",
                                            "Hesitation patterns shift slowly. Keep at it."};
                                }));
    out.push_back(headline<Hes>(kReas, kNone, {"keyName", "delayMs", "weeklyAvgDelayMs"},
                                [](const HesitationFacts& f) -> HS {
                                    const std::string h = f.keyName + " at " + n(f.delayMs) + "ms.";
                                    if (f.weeklyAvgDelayMs)
                                        return {h + " Your weekly average is " + n(*f.weeklyAvgDelayMs) + "ms.",
                                                "Not a trend yet."};
                                    return {h, "The hesitation will shrink. Give it time."};
                                }));
    out.push_back(headline<Hes>(kReas, kNone, {"keyName", "delayMs"}, [](const HesitationFacts& f) -> HS {
        return {f.keyName + " at " + n(f.delayMs) + "ms.", "Every attempt rewires the reach."};
    }));
    out.push_back(headline<Hes>(kRough, kNone, {"keyName", "delayMs", "previousDelayMs"},
                                [](const HesitationFacts& f) -> HS {
                                    if (f.previousDelayMs)
                                        return {f.keyName + " is still catching you. " + n(f.delayMs) + "ms.",
                                                "Up from " + n(*f.previousDelayMs) + "ms. Not a trend yet."};
                                    return {n(f.delayMs) + "ms pause before " + f.keyName + ".",
                                            "Slow it down and target that reach."};
                                }));
    out.push_back(headline<Hes>(kRough, kNone, {"keyName", "delayMs", "eventCount"}, [](const HesitationFacts& f) -> HS {
        return {"Rough round on " + f.keyName + ". " + n(f.delayMs) + "ms, " + n(f.eventCount) + " times.",
                "That key is stubborn. So are you."};
    }));
    out.push_back(headline<Hes>(kRough, kNone, {"keyName", "delayMs", "pbDelayMs"}, [](const HesitationFacts& f) -> HS {
        const std::string h = f.keyName + " had a tough round. " + n(f.delayMs) + "ms.";
        if (f.pbDelayMs) return {h, "Your best was " + n(*f.pbDelayMs) + "ms. Shake it off. One more round."};
        return {h, "Hands had a rough go. Reset and try again."};
    }));
    out.push_back(headline<Hes>(kRough, kNone, {"keyName"}, [](const HesitationFacts& f) -> HS {
        return {"Rough one on " + f.keyName + ".", "The hesitation is still there. One clean run."};
    }));
}

void addKeyDeltaHeadlines(std::vector<TemplateFragment>& out) {
    using F = MasteryDeltaFacts;
    out.push_back(headline<KeyDelta>(kCel, kNone, {"target", "deltaPoints", "afterScore", "pbScore"},
                                     [](const F& f) -> HS {
                                         if (f.pbScore && *f.pbScore <= f.afterScore)
                                             return {f.target + " just hit " + pct(f.afterScore) +
                                                         "%. New personal best.",
                                                     "Previous best was " + pct(*f.pbScore) + "%."};
                                         return {"Clean work. " + absPct(f.deltaPoints) + " point jump on " + f.target +
                                                     ".",
                                                 "Accuracy compounds."};
                                     }));
    out.push_back(headline<KeyDelta>(kCel, kNone, {"target", "afterScore", "consecutiveGainCount"},
                                     [](const F& f) -> HS {
                                         if (atLeastTwo(f.consecutiveGainCount))
                                             return {f.target + " at " + pct(f.afterScore) + "%. " +
                                                         n(*f.consecutiveGainCount) + " sessions of stacking gains.",
                                                     "This is what compounding looks like."};
                                         return {f.target + " at " + pct(f.afterScore) + "%. Clicking.", "Locked in."};
                                     }));
    out.push_back(headline<KeyDelta>(kCel, kNone, {"target", "deltaPoints", "sessionsSinceStart"},
                                     [](const F& f) -> HS {
                                         const std::string h = f.target + " jumped " + absPct(f.deltaPoints) + " points.";
                                         if (f.sessionsSinceStart)
                                             return {h, "Took " + n(*f.sessionsSinceStart) + " sessions to get here."};
                                         return {h, "Screenshot-worthy."};
                                     }));
    out.push_back(headline<KeyDelta>(kCel, kNone, {"target", "afterScore"}, [](const F& f) -> HS {
        return {f.target + " accuracy at " + pct(f.afterScore) + "%. Highest yet.", "That pattern just broke."};
    }));
    out.push_back(headline<KeyDelta>(kGood, kNone, {"target", "deltaPoints"}, [](const F& f) -> HS {
        return {f.target + " up " + absPct(f.deltaPoints) + " from last session.", "Muscle memory is locking in."};
    }));
    out.push_back(headline<KeyDelta>(kGood, kNone, {"target", "afterScore", "weeklyAvgScore"}, [](const F& f) -> HS {
        if (f.weeklyAvgScore)
            return {f.target + " at " + pct(f.afterScore) + "%.",
                    "Highest this week. Average was " + pct(*f.weeklyAvgScore) + "%."};
        return {"Solid session. " + f.target + " at " + pct(f.afterScore) + "%.", "Momentum building."};
    }));
    out.push_back(headline<KeyDelta>(kGood, kNone, {"target", "afterScore"}, [](const F& f) -> HS {
        return {f.target + " is getting sharper.", pct(f.afterScore) + "% and climbing."};
    }));
    out.push_back(headline<KeyDelta>(kGood, kNone, {"target", "deltaPoints", "afterScore"}, [](const F& f) -> HS {
        return {"Real progress on " + f.target + ". Up " + absPct(f.deltaPoints) + " points.",
                pct(f.afterScore) + "% now."};
    }));
    out.push_back(headline<KeyDelta>(kSteady, kNone, {"target", "afterScore"}, [](const F& f) -> HS {
        return {"Holding ground on " + f.target + ". " + pct(f.afterScore) + "%.", "Consistency is progress."};
    }));
    out.push_back(headline<KeyDelta>(kSteady, kNone, {"target", "afterScore", "weeklyAvgScore"}, [](const F& f) -> HS {
        const std::string h = f.target + " accuracy held at " + pct(f.afterScore) + "%.";
        if (f.weeklyAvgScore) return {h, "Right at your weekly average (" + pct(*f.weeklyAvgScore) + "%)."};
        return {h, "Accuracy plateaus before it jumps."};
    }));
    out.push_back(headline<KeyDelta>(kSteady, kNone, {"target"}, [](const F& f) -> HS {
        return {"Even keel on " + f.target + ".", "Stable accuracy is the launchpad."};
    }));
    out.push_back(headline<KeyDelta>(kReas, kNone, {"target", "deltaPoints", "weeklyAvgScore"}, [](const F& f) -> HS {
        if (f.weeklyAvgScore && *f.weeklyAvgScore < f.afterScore)
            return {f.target + " dipped " + absPct(f.deltaPoints) + " from last session.",
                    "Still above your usual this week."};
        return {"Down " + absPct(f.deltaPoints) + " on " + f.target + ".", "One rough session does not make a trend."};
    }));
    out.push_back(headline<KeyDelta>(kReas, kNone, {"target", "deltaPoints"}, [](const F& f) -> HS {
        return {f.target + " slipped " + absPct(f.deltaPoints) + " points.", "Accuracy has an off switch. It comes back."};
    }));
    out.push_back(headline<KeyDelta>(kReas, kNone, {"target", "afterScore"}, [](const F& f) -> HS {
        return {f.target + " at " + pct(f.afterScore) + "%. Off day.", "Accuracy bounces back. It always does."};
    }));
    out.push_back(headline<KeyDelta>(kRough, kNone, {"target", "deltaPoints"}, [](const F& f) -> HS {
        return {f.target + " took a hit. Down " + absPct(f.deltaPoints) + " from last round.",
                "Accuracy wobbles before it steadies."};
    }));
    out.push_back(headline<KeyDelta>(kRough, kNone, {"target", "deltaPoints", "afterScore"}, [](const F& f) -> HS {
        return {"Rough one. " + f.target + " dropped " + absPct(f.deltaPoints) + " to " + pct(f.afterScore) + "%.",
                "One more round. Fresh eyes. One clean run."};
    }));
    out.push_back(headline<KeyDelta>(kRough, kNone, {"target", "afterScore", "weeklyAvgScore"}, [](const F& f) -> HS {
        const std::string h = f.target + " at " + pct(f.afterScore) + "%. Rough round.";
        if (f.weeklyAvgScore)
            return {h, "Your weekly average is " + pct(*f.weeklyAvgScore) + "%. This one's an outlier."};
        return {h, "Hands had a tough go."};
    }));
    out.push_back(headline<KeyDelta>(kRough, kNone, {"target"}, [](const F& f) -> HS {
        return {"Tough round on " + f.target + ".", "Try again slower."};
    }));
}

void addPairDeltaHeadlines(std::vector<TemplateFragment>& out) {
    using F = MasteryDeltaFacts;
    out.push_back(headline<PairDelta>(kCel, kNone, {"target", "deltaPoints", "afterScore", "pbScore"},
                                      [](const F& f) -> HS {
                                          if (f.pbScore && *f.pbScore <= f.afterScore)
                                              return {f.target + " at " + pct(f.afterScore) +
                                                          "%. New personal best for this pair.",
                                                      "Previous best was " + pct(*f.pbScore) + "%."};
                                          return {f.target + " is clicking. " + absPct(f.deltaPoints) + " point jump.",
                                                  "That transition is automatic now."};
                                      }));
    out.push_back(headline<PairDelta>(kCel, kNone, {"target", "deltaPoints", "rankAmongPairs"}, [](const F& f) -> HS {
        const std::string h = f.target + " just clicked. " + absPct(f.deltaPoints) + " point jump.";
        if (f.rankAmongPairs) return {h, "Was your " + *f.rankAmongPairs + " pair. Not anymore."};
        return {h, "Two keys, one motion now."};
    }));
    out.push_back(headline<PairDelta>(kCel, kNone, {"target", "afterScore"}, [](const F& f) -> HS {
        return {f.target + " flow is locked in. " + pct(f.afterScore) + "%.", "That pair is conquered."};
    }));
    out.push_back(headline<PairDelta>(kGood, kNone, {"target", "deltaPoints"}, [](const F& f) -> HS {
        return {f.target + " flow improved. Up " + absPct(f.deltaPoints) + " from last session.",
                "The transition is smoothing out."};
    }));
    out.push_back(headline<PairDelta>(kGood, kNone, {"target", "afterScore"}, [](const F& f) -> HS {
        return {"Your " + f.target + " transition is smoother.", pct(f.afterScore) + "% and climbing."};
    }));
    out.push_back(headline<PairDelta>(kGood, kNone, {"target", "deltaPoints", "afterScore"}, [](const F& f) -> HS {
        return {f.target + " tightened up. " + absPct(f.deltaPoints) + " points.", "Flow builds one pair at a time."};
    }));
    out.push_back(headline<PairDelta>(kSteady, kNone, {"target", "afterScore"}, [](const F& f) -> HS {
        return {"Even keel on " + f.target + ". " + pct(f.afterScore) + "%.",
                "Bigrams need more reps than single keys. Normal."};
    }));
    out.push_back(headline<PairDelta>(kSteady, kNone, {"target", "afterScore", "weeklyAvgScore"}, [](const F& f) -> HS {
        const std::string h = f.target + " pair holding at " + pct(f.afterScore) + "%.";
        if (f.weeklyAvgScore) return {h, "Right at your weekly average (" + pct(*f.weeklyAvgScore) + "%)."};
        return {h, "Pair timing needs patience before the jump."};
    }));
    out.push_back(headline<PairDelta>(kSteady, kNone, {"target"}, [](const F& f) -> HS {
        return {f.target + " held its line.", "The small improvements add up."};
    }));
    out.push_back(headline<PairDelta>(kReas, kNone, {"target", "deltaPoints"}, [](const F& f) -> HS {
        return {f.target + " slipped " + absPct(f.deltaPoints) + " points.",
                "Bigram timing is volatile early on. Stick with it."};
    }));
    out.push_back(headline<PairDelta>(kReas, kNone, {"target", "afterScore"}, [](const F& f) -> HS {
        return {f.target + " dipped to " + pct(f.afterScore) + "%.", "Pair timing needs more reps to stick."};
    }));
    out.push_back(headline<PairDelta>(kReas, kNone, {"target"}, [](const F& f) -> HS {
        return {f.target + " slipped a bit.", "Pair timing is noisy early on. Normal."};
    }));
    out.push_back(headline<PairDelta>(kRough, kNone, {"target", "deltaPoints"}, [](const F& f) -> HS {
        return {f.target + " got rougher. Down " + absPct(f.deltaPoints) + " points.",
                "Pair timing is the last thing to click."};
    }));
    out.push_back(headline<PairDelta>(kRough, kNone, {"target", "deltaPoints", "weeklyAvgScore"}, [](const F& f) -> HS {
        const std::string h = f.target + " took a hit. Down " + absPct(f.deltaPoints) + ".";
        if (f.weeklyAvgScore)
            return {h, "Your usual this week is " + pct(*f.weeklyAvgScore) + "%. This one's an outlier."};
        return {h, "Slow the pair down. Rebuild from there."};
    }));
    out.push_back(headline<PairDelta>(kRough, kNone, {"target"}, [](const F& f) -> HS {
        return {"Tough round on " + f.target + ".", "Isolate that pair and go slower."};
    }));
}

void addRhythmHeadlines(std::vector<TemplateFragment>& out) {
    using F = RhythmConsistencyFacts;
    auto T = [](const F& f) { return TemplateFragments::timingWord(f.sessionCV); };
    auto R = [](double cv) { return TemplateFragments::rhythmWord(cv); };
    out.push_back(headline<Rhythm>(kCel, kNone, {"sessionCV"}, [R](const F& f) -> HS {
        return {"Metronome mode. Timing locked in.", "Rhythm " + R(f.sessionCV) + ". Tight."};
    }));
    out.push_back(headline<Rhythm>(kCel, kNone, {"sessionCV", "breakerKeys"}, [T](const F& f) -> HS {
        if (!f.breakerKeys.empty()) return {"Rhythm dialed in.", "Timing " + T(f) + ". Cleanest yet."};
        return {"Every key landed on beat.", "No rhythm breakers this round."};
    }));
    out.push_back(headline<Rhythm>(kCel, kNone, {"sessionCV", "weeklyAvgCV"}, [T, R](const F& f) -> HS {
        if (f.weeklyAvgCV)
            return {"Steadiest session this week.", "Rhythm " + T(f) + ", average was " + R(*f.weeklyAvgCV) + "."};
        return {"Rhythm " + T(f) + ".", "Every keystroke on beat."};
    }));
    out.push_back(headline<Rhythm>(kGood, kNone, {"sessionCV", "previousCV"}, [T, R](const F& f) -> HS {
        if (f.previousCV)
            return {"Timing gaps shrank.", "Rhythm " + T(f) + ", was " + R(*f.previousCV) + " last session."};
        return {"Rhythm tightened up.", "Timing " + T(f) + " and improving."};
    }));
    out.push_back(headline<Rhythm>(kGood, kNone, {"sessionCV"}, [T](const F& f) -> HS {
        return {"Rhythm improving.", "Timing " + T(f) + ". Getting steadier."};
    }));
    out.push_back(headline<Rhythm>(kGood, kNone, {"sessionCV", "weeklyAvgCV"}, [T, R](const F& f) -> HS {
        if (f.weeklyAvgCV)
            return {"Rhythm tighter than usual.", "Timing " + T(f) + " vs your weekly " + R(*f.weeklyAvgCV) + "."};
        return {"Rhythm getting steadier.", "Timing " + T(f) + ". Smoother every session."};
    }));
    out.push_back(headline<Rhythm>(kSteady, kNone, {"sessionCV", "weeklyAvgCV"}, [T](const F& f) -> HS {
        if (f.weeklyAvgCV) return {"Rhythm held its line.", "Timing " + T(f) + ". Same as your recent average."};
        return {"Rhythm held steady.", "Timing " + T(f) + "."};
    }));
    out.push_back(headline<Rhythm>(kSteady, kNone, {"sessionCV"}, [T](const F& f) -> HS {
        return {"Timing consistent.", "Rhythm " + T(f) + ". Holding level is a skill too."};
    }));
    out.push_back(headline<Rhythm>(kSteady, kNone, {"sessionCV", "previousCV"}, [T, R](const F& f) -> HS {
        if (f.previousCV)
            return {"Rhythm unchanged. Was " + R(*f.previousCV) + ", still " + R(f.sessionCV) + ".",
                    "Even rhythm is the platform for speed."};
        return {"Rhythm unchanged. Timing " + T(f) + ".", "Even rhythm is the platform for speed."};
    }));
    out.push_back(headline<Rhythm>(kReas, kNone, {"sessionCV", "weeklyAvgCV"}, [T, R](const F& f) -> HS {
        if (f.weeklyAvgCV)
            return {"Timing wobbled a bit.",
                    "Rhythm " + T(f) + ", your average is " + R(*f.weeklyAvgCV) + ". Not a trend."};
        return {"Timing wobbled a bit.", "Rhythm " + T(f) + ". Natural variance."};
    }));
    out.push_back(headline<Rhythm>(kReas, kNone, {"sessionCV"}, [T](const F& f) -> HS {
        return {"Timing " + T(f) + " today.", "Normal variance."};
    }));
    out.push_back(headline<Rhythm>(kReas, kNone, {"sessionCV"}, [T](const F& f) -> HS {
        return {"Rhythm dipped. Timing " + T(f) + ".", "Rhythm has natural variance."};
    }));
    out.push_back(headline<Rhythm>(kRough, kNone, {"sessionCV", "weeklyAvgCV"}, [T, R](const F& f) -> HS {
        if (f.weeklyAvgCV)
            return {"Rhythm scattered. Timing " + T(f) + ".", "Your recent average is " + R(*f.weeklyAvgCV) + "."};
        return {"Rhythm was uneven. Timing " + T(f) + ".", "Slow down, find the beat again."};
    }));
    out.push_back(headline<Rhythm>(kRough, kNone, {"sessionCV", "breakerKeys"}, [T](const F& f) -> HS {
        if (!f.breakerKeys.empty())
            return {"Rhythm broke down. Timing " + T(f) + ".", "Reset pace and rebuild a steady beat."};
        return {"Rhythm broke down.", "Uneven days sharpen your awareness."};
    }));
}

void addTrajectoryHeadlines(std::vector<TemplateFragment>& out) {
    using F = TrajectoryFacts;
    out.push_back(headline<Traj>(kCel, kNone, {"metric", "sessionsCount", "startScore", "endScore"},
                                 [](const F& f) -> HS {
                                     return {title(f.metric) + " climbing. " + n(f.sessionsCount) + " sessions of gains.",
                                             "From " + tr(f.startScore) + "% to " + tr(f.endScore) + "%."};
                                 }));
    out.push_back(headline<Traj>(kCel, kNone, {"metric", "endScore", "isNewSteepest"}, [](const F& f) -> HS {
        if (f.isNewSteepest)
            return {title(f.metric) + " at " + tr(f.endScore) + "%. Steepest climb yet.",
                    "The trend line is unmistakable."};
        return {title(f.metric) + " at " + tr(f.endScore) + "% and climbing.", "Multi-day gains are the real signal."};
    }));
    out.push_back(headline<Traj>(kGood, kNone, {"metric", "daysSpan", "startScore", "endScore"}, [](const F& f) -> HS {
        return {title(f.metric) + " trending up over " + n(f.daysSpan) + " days.",
                "From " + tr(f.startScore) + "% to " + tr(f.endScore) + "%. Steady climb."};
    }));
    out.push_back(headline<Traj>(kGood, kNone, {"metric", "daysSpan"}, [](const F& f) -> HS {
        return {title(f.metric) + " heading the right direction.", n(f.daysSpan) + "-day trend is positive."};
    }));
    out.push_back(headline<Traj>(kSteady, kNone, {"metric", "daysSpan"}, [](const F& f) -> HS {
        return {title(f.metric) + " flat for " + n(f.daysSpan) + " days.", "Plateaus come before jumps."};
    }));
    out.push_back(headline<Traj>(kSteady, kNone, {"metric", "daysSpan"}, [](const F& f) -> HS {
        return {title(f.metric) + " flat over " + n(f.daysSpan) + " days.",
                "Plateau, not decline. Holding level is a skill too."};
    }));
    out.push_back(headline<Traj>(kRough, kNone, {"metric", "daysSpan", "startScore", "endScore"}, [](const F& f) -> HS {
        return {title(f.metric) + " sliding. " + n(f.daysSpan) + "-day trend is down.",
                "From " + tr(f.startScore) + "% to " + tr(f.endScore) + "%. Check what changed."};
    }));
    out.push_back(headline<Traj>(kRough, kNone, {"metric", "daysSpan"}, [](const F& f) -> HS {
        return {title(f.metric) + " dipping. " + n(f.daysSpan) + "-day trend.", "Dips are part of the curve."};
    }));
    out.push_back(headline<Traj>(kReas, kNone, {"metric", "daysSpan"}, [](const F& f) -> HS {
        return {title(f.metric) + " dipped over " + n(f.daysSpan) + " days.",
                "Often bounces back after a flat stretch."};
    }));
    out.push_back(headline<Traj>(kReas, kNone, {"metric", "daysSpan"}, [](const F& f) -> HS {
        return {title(f.metric) + " trend softened.", "Trends smooth out the noise."};
    }));
}

// ---- streaks, records, time of day, stamina, balance, first sessions, reversals, advice ----

void addStreakHeadlines(std::vector<TemplateFragment>& out) {
    struct Row {
        MoodBand band;
        const char* before;
        const char* after;
        const char* subline;
    };
    static constexpr Row rows[] = {
        {kCel, "Day ", ". At this point it is just who you are.", "That streak is harder to build than any skill."},
        {kCel, "", " sessions running. Habit territory.", "That consistency pays."},
        {kCel, "", " and counting.", "Screenshot-worthy streak."},
        {kGood, "", " in a row. Momentum is real.", "Keep the reps coming."},
        {kGood, "", "-session streak.", "Habit beats motivation."},
        {kGood, "", " sessions deep.", "Sessions stack. Results follow."},
        {kSteady, "", " in a row.", "Showing up is the hard part."},
        {kSteady, "Streak at ", ".", "Regularity is underrated."},
        {kRough, "Streak at ", ". Rough session, still showed up.", "Bad days count toward the streak too."},
        {kRough, "", " sessions. Even this one counts.", "Even this one builds the habit."},
        {kReas, "", " sessions so far.", "Showing up is the hard part. You did that."},
        {kReas, "Streak at ", ".", "The streak remembers even when you do not."},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        out.push_back(headline<Streak>(rows[i].band, kNone, {"count"}, [i](const StreakFacts& f) -> HS {
            const Row& row = rows[i];
            return {std::string(row.before) + n(f.count) + row.after, row.subline};
        }));
    }
}

void addPBHeadlines(std::vector<TemplateFragment>& out) {
    using F = PBProximityFacts;
    auto distance = [](const F& f) { return pct(f.distancePct); };
    out.push_back(headline<PB>(kCel, kNone, {"metric", "currentValue", "pbValue", "previousPBValue"},
                               [](const F& f) -> HS {
                                   if (f.pbValue < f.currentValue) {
                                       const std::string h = "New " + f.metric + " personal best. " + tr(f.currentValue) + ".";
                                       if (!f.previousPBValue) return {h, "New ceiling."};
                                       return {h, "Old record was " + tr(*f.previousPBValue) +
                                                      ". The old you would be jealous."};
                                   }
                                   return {f.metric + " nearly matched your best.",
                                           tr(f.currentValue) + " vs " + tr(f.pbValue) + " personal best."};
                               }));
    out.push_back(headline<PB>(kCel, kNone, {"metric", "currentValue", "pbValue"}, [](const F& f) -> HS {
        if (f.pbValue < f.currentValue)
            return {"Personal best broken. " + tr(f.currentValue) + " beats " + tr(f.pbValue) + ".",
                    "The ceiling keeps moving up."};
        return {f.metric + " at " + tr(f.currentValue) + ". Matched your personal best.",
                "Your best keeps getting better."};
    }));
    out.push_back(headline<PB>(kGood, kNone, {"metric", "distancePct"}, [distance](const F& f) -> HS {
        return {f.metric + " personal best in the crosshairs. " + distance(f) + "% away.", "One clean run can take it."};
    }));
    out.push_back(headline<PB>(kGood, kNone, {"metric", "currentValue", "pbValue"}, [](const F& f) -> HS {
        return {"Closing in on your " + f.metric + " personal best.",
                tr(f.currentValue) + " vs " + tr(f.pbValue) + ". Almost there."};
    }));
    out.push_back(headline<PB>(kSteady, kNone, {"metric", "currentValue", "distancePct"}, [distance](const F& f) -> HS {
        return {f.metric + " at " + tr(f.currentValue) + ". " + distance(f) + "% from your best.",
                "Close to your best and holding."};
    }));
    out.push_back(headline<PB>(kRough, kNone, {"metric", "distancePct"}, [distance](const F& f) -> HS {
        return {f.metric + " fell back. " + distance(f) + "% from your best.",
                "The bar is set. Steady sessions close the gap."};
    }));
    out.push_back(headline<PB>(kRough, kNone, {"metric", "distancePct"}, [distance](const F& f) -> HS {
        return {f.metric + " drifted. " + distance(f) + "% from personal best.", "Distance from your best is temporary."};
    }));
    out.push_back(headline<PB>(kReas, kNone, {"metric", "distancePct"}, [distance](const F& f) -> HS {
        return {f.metric + " personal best still close. " + distance(f) + "% gap.", "One good session and you are back."};
    }));
}

void addEnergyHeadlines(std::vector<TemplateFragment>& out) {
    using F = EnergyCurveFacts;
    auto ratio = [](const F& f) { return pct(f.currentRatio); };
    out.push_back(headline<Energy>(kCel, kNone, {"zoneLabel", "currentHour"}, [](const F& f) -> HS {
        return {"Peak performance at " + n(f.currentHour) + ":00.", title(f.zoneLabel) + " zone and it shows."};
    }));
    out.push_back(headline<Energy>(kCel, kNone, {"currentRatio", "zoneLabel"}, [ratio](const F& f) -> HS {
        return {"At " + ratio(f) + "% of your peak. " + title(f.zoneLabel) + " zone.", "This is your hour."};
    }));
    out.push_back(headline<Energy>(kGood, kNone, {"zoneLabel", "currentHour"}, [](const F& f) -> HS {
        return {"In your " + f.zoneLabel + " zone.", n(f.currentHour) + ":00 suits you."};
    }));
    out.push_back(headline<Energy>(kGood, kNone, {"currentRatio", "zoneLabel"}, [ratio](const F& f) -> HS {
        return {title(f.zoneLabel) + " zone. " + ratio(f) + "% of your peak.", "Good time to practice."};
    }));
    out.push_back(headline<Energy>(kSteady, kNone, {"zoneLabel"}, [](const F& f) -> HS {
        return {title(f.zoneLabel) + " zone performance.", "Solid enough for this hour."};
    }));
    out.push_back(headline<Energy>(kRough, kNone, {"zoneLabel", "peakHour"}, [](const F& f) -> HS {
        return {"Off-peak hours.", "Your best typing is around " + n(f.peakHour) + ":00."};
    }));
    out.push_back(headline<Energy>(kRough, kNone, {"currentRatio", "peakHour"}, [ratio](const F& f) -> HS {
        return {"At " + ratio(f) + "% of your peak right now.", "Try " + n(f.peakHour) + ":00 for a better run."};
    }));
    out.push_back(headline<Energy>(kReas, kNone, {"peakHour"}, [](const F& f) -> HS {
        return {"Not your peak hour.", "You usually hit stride around " + n(f.peakHour) + ":00."};
    }));
}

void addFatigueHeadlines(std::vector<TemplateFragment>& out) {
    using F = FatigueFacts;
    out.push_back(headline<Fatigue>(kCel, kNone, {"dropPct"}, [](const F& f) -> HS {
        return {"No fatigue effect. " + n(f.dropPct) + "% variance.", "Fresh hands the whole way."};
    }));
    out.push_back(headline<Fatigue>(kCel, kNone, {"dropPct", "totalRounds"}, [](const F& f) -> HS {
        if (f.totalRounds)
            return {"Stamina held through " + n(*f.totalRounds) + " rounds.",
                    "Only " + n(f.dropPct) + "% fade. That is earned."};
        return {"Stamina held. " + n(f.dropPct) + "% fade.", "Stamina is real now."};
    }));
    out.push_back(headline<Fatigue>(kGood, kNone, {"dropPct"}, [](const F& f) -> HS {
        return {"Holding up well. Only " + n(f.dropPct) + "% fade.", "Endurance is building."};
    }));
    out.push_back(headline<Fatigue>(kGood, kNone, {"dropPct", "peakRound"}, [](const F& f) -> HS {
        if (f.peakRound) return {"Peaked at round " + n(*f.peakRound) + ". " + n(f.dropPct) + "% fade.", "Strong finish."};
        return {n(f.dropPct) + "% fade. Manageable.", "Resilience building."};
    }));
    out.push_back(headline<Fatigue>(kSteady, kNone, {"dropPct"}, [](const F& f) -> HS {
        return {"Fatigue showing a bit. " + n(f.dropPct) + "% dip.", "Normal for this length session."};
    }));
    out.push_back(headline<Fatigue>(kSteady, kNone, {"dropPct"}, [](const F& f) -> HS {
        return {n(f.dropPct) + "% performance dip.", "Endurance holds steady before it grows."};
    }));
    out.push_back(headline<Fatigue>(kRough, kNone, {"dropPct"}, [](const F& f) -> HS {
        return {"Hands are tired. " + n(f.dropPct) + "% fade.", "Fresh start tomorrow."};
    }));
    out.push_back(headline<Fatigue>(kRough, kNone, {"dropPct", "peakRound", "totalRounds"}, [](const F& f) -> HS {
        if (f.peakRound && f.totalRounds)
            return {"Fatigue hit hard. Peaked at round " + n(*f.peakRound) + ", faded by round " + n(*f.totalRounds) + ".",
                    "Your best sessions end earlier."};
        return {"Fatigue hit hard. " + n(f.dropPct) + "% drop.", "Come back fresh."};
    }));
    out.push_back(headline<Fatigue>(kReas, kNone, {"dropPct"}, [](const F& f) -> HS {
        return {"Performance fading. " + n(f.dropPct) + "% drop.", "Normal after this many rounds."};
    }));
    out.push_back(headline<Fatigue>(kReas, kNone, {"dropPct"}, [](const F& f) -> HS {
        return {n(f.dropPct) + "% fade this session.", "Tired hands are still learning."};
    }));
}

// Trade-off headlines whose words would contradict the facts' direction show
// the direction sentences instead: the first two claim both metrics rose, and
// several others assume speed rose.
void addTradeOffHeadlines(std::vector<TemplateFragment>& out) {
    using F = TradeOffFacts;
    out.push_back(headline<Trade>(kCel, kNone, {"speedDelta", "accuracyDelta"}, [](const F& f) -> HS {
        return tradeOffDirectionSentences(f);
    }));
    out.push_back(headline<Trade>(kCel, kNone, {"speedDelta", "accuracyDelta"}, [](const F& f) -> HS {
        return tradeOffDirectionSentences(f);
    }));
    out.push_back(headline<Trade>(kGood, kNone, {"accuracyDelta", "speedDelta"}, [](const F& f) -> HS {
        return {"Speed and accuracy both moved.", accuracyAbs(f) + "% accuracy, " + speedAbs(f) + " WPM."};
    }));
    out.push_back(headline<Trade>(kGood, kNone, {"speedDelta"}, [](const F& f) -> HS {
        if (!speedRose(f)) return tradeOffDirectionSentences(f);
        return {"Pushed " + speedAbs(f) + " WPM faster.", "The balance is shifting your way."};
    }));
    out.push_back(headline<Trade>(kSteady, kNone, {"speedDelta", "accuracyDelta"}, [](const F& f) -> HS {
        return {"Speed-accuracy trade visible.",
                speedAbs(f) + " WPM shift, " + accuracyAbs(f) + "% accuracy change."};
    }));
    out.push_back(headline<Trade>(kSteady, kNone, {"speedDelta", "accuracyDelta"}, [](const F& f) -> HS {
        return {"Speed and accuracy shifted.",
                speedAbs(f) + " WPM and " + accuracyAbs(f) + "% moved. The balance point is stable."};
    }));
    out.push_back(headline<Trade>(kRough, kNone, {"accuracyDelta", "speedDelta"}, [](const F& f) -> HS {
        if (!speedRose(f)) return tradeOffDirectionSentences(f);
        return {"Accuracy cost was steep. " + accuracyAbs(f) + "% down for " + speedAbs(f) + " WPM.",
                "The tradeoff will sort itself out."};
    }));
    out.push_back(headline<Trade>(kRough, kNone, {"accuracyDelta"}, [](const F& f) -> HS {
        if (!speedRose(f)) return tradeOffDirectionSentences(f);
        return {"Accuracy dropped " + accuracyAbs(f) + "% chasing speed.", "Slow down. Accuracy first. One clean run."};
    }));
    out.push_back(headline<Trade>(kReas, kNone, {"speedDelta"}, [](const F& f) -> HS {
        if (!speedRose(f)) return tradeOffDirectionSentences(f);
        return {"Speed pushed " + speedAbs(f) + " WPM.", "Accuracy often dips first. It catches up."};
    }));
    out.push_back(headline<Trade>(kReas, kNone, {"speedDelta", "accuracyDelta"}, [](const F& f) -> HS {
        if (!speedRose(f)) return tradeOffDirectionSentences(f);
        return {speedAbs(f) + " WPM faster, " + accuracyAbs(f) + "% less accurate.",
                "Speed and accuracy sort themselves out over time."};
    }));
}

void addZeroErrorHeadlines(std::vector<TemplateFragment>& out) {
    using F = ZeroErrorFacts;
    out.push_back(headline<Zero>(kCel, kNone, {"wordsCompleted"}, [](const F& f) -> HS {
        return {"Flawless. " + n(f.wordsCompleted) + " words, every keystroke landed.",
                "Nothing to correct. Weird feeling, right?"};
    }));
    out.push_back(headline<Zero>(kCel, kNone, {"wordsCompleted", "consecutiveCleanRuns"}, [](const F& f) -> HS {
        if (atLeastTwo(f.consecutiveCleanRuns))
            return {n(f.wordsCompleted) + " words, zero errors. " + n(*f.consecutiveCleanRuns) + " perfect runs in a row.",
                    "Keyboard had nothing to complain about."};
        return {n(f.wordsCompleted) + " words, zero errors.", "Flawless."};
    }));
    out.push_back(headline<Zero>(kGood, kNone, {"wordsCompleted"}, [](const F& f) -> HS {
        return {"Zero errors across " + n(f.wordsCompleted) + " words.", "Push speed next."};
    }));
    out.push_back(headline<Zero>(kGood, kNone, {"wordsCompleted"}, [](const F& f) -> HS {
        return {"Clean run. " + n(f.wordsCompleted) + " words, no misses.", "Clean runs build confidence."};
    }));
    out.push_back(headline<Zero>(kSteady, kNone, {"wordsCompleted"}, [](const F& f) -> HS {
        return {"Clean run. " + n(f.wordsCompleted) + " words, no misses.", "Accuracy is locked."};
    }));
    out.push_back(headline<Zero>(kRough, kNone, {"wordsCompleted"}, [](const F& f) -> HS {
        return {n(f.wordsCompleted) + " words clean.", "Accuracy was there. Speed will follow."};
    }));
    out.push_back(headline<Zero>(kReas, kNone, {"wordsCompleted"}, [](const F& f) -> HS {
        return {"No errors in " + n(f.wordsCompleted) + " words.", "The accuracy is solid."};
    }));
}

void addFirstSessionHeadlines(std::vector<TemplateFragment>& out) {
    using F = FirstSessionFacts;
    out.push_back(headline<First>(kAny, kNeedsFirst, {"sessionNumber"}, [](const F& f) -> HS {
        return {"Session " + n(f.sessionNumber) + " complete.", "Here's your baseline."};
    }));
    out.push_back(headline<First>(kGood, kNeedsFirst, {"sessionNumber"}, [](const F& f) -> HS {
        return {"First drill done.", "Session " + n(f.sessionNumber) + " in the books."};
    }));
    out.push_back(headline<First>(kSteady, kNeedsFirst, {"sessionNumber"}, [](const F& f) -> HS {
        return {"Baseline set.", "Session " + n(f.sessionNumber) + ". Now we can track progress."};
    }));
    out.push_back(headline<First>(kCel, kNeedsFirst, {"sessionNumber"}, [](const F& f) -> HS {
        return {"Session " + n(f.sessionNumber) + ". Strong start.", "The first benchmark is in."};
    }));
    out.push_back(headline<First>(kRough, kNeedsFirst, {"sessionNumber"}, [](const F& f) -> HS {
        return {"Session " + n(f.sessionNumber) + " done. Starting point captured.", "Nowhere to go but up."};
    }));
}

void addReversalHeadlines(std::vector<TemplateFragment>& out) {
    using F = TrajectoryReversalFacts;
    out.push_back(headline<Reversal>(kCel, kNone, {"metric", "daysBeforeFlip"}, [](const F& f) -> HS {
        return {title(f.metric) + " turnaround. " + n(f.daysBeforeFlip) + "-day slump broken.", "The turnaround is real."};
    }));
    out.push_back(headline<Reversal>(kCel, kNone, {"metric", "daysBeforeFlip"}, [](const F& f) -> HS {
        return {title(f.metric) + " reversed course after " + n(f.daysBeforeFlip) + " days.", "The work paid off."};
    }));
    out.push_back(headline<Reversal>(kGood, kNone, {"metric", "daysBeforeFlip"}, [](const F& f) -> HS {
        return {title(f.metric) + " reversed course.", "Turned around after " + n(f.daysBeforeFlip) + " days."};
    }));
    out.push_back(headline<Reversal>(kGood, kNone, {"metric"}, [](const F& f) -> HS {
        return {title(f.metric) + " trend flipped positive.", "The reversal is paying off."};
    }));
    out.push_back(headline<Reversal>(kSteady, kNone, {"metric"}, [](const F& f) -> HS {
        return {title(f.metric) + " trend shifted.", "Direction changed. Watch the next few sessions."};
    }));
    out.push_back(headline<Reversal>(kSteady, kNone, {"metric", "daysBeforeFlip"}, [](const F& f) -> HS {
        return {title(f.metric) + " changed direction after " + n(f.daysBeforeFlip) + " days.",
                "Stability after a shift is a good sign."};
    }));
    out.push_back(headline<Reversal>(kRough, kNone, {"metric", "daysBeforeFlip"}, [](const F& f) -> HS {
        return {title(f.metric) + " gains reversed. " + n(f.daysBeforeFlip) + " days of progress, now declining.",
                "Reversals are noise. Watch the next few."};
    }));
    out.push_back(headline<Reversal>(kRough, kNone, {"metric"}, [](const F& f) -> HS {
        return {title(f.metric) + " trend flipped negative.", "Shift happens. Adjust and continue."};
    }));
    out.push_back(headline<Reversal>(kReas, kNone, {"metric"}, [](const F& f) -> HS {
        return {title(f.metric) + " trend flipped.", "Reversals happen. Give it a few more sessions."};
    }));
    out.push_back(headline<Reversal>(kReas, kNone, {"metric", "daysBeforeFlip"}, [](const F& f) -> HS {
        return {title(f.metric) + " shifted after " + n(f.daysBeforeFlip) + " days.", "Trend shifts are data, not verdicts."};
    }));
}

void addAdviceHeadlines(std::vector<TemplateFragment>& out) {
    using F = AdviceLoopClosureFacts;
    auto gain = [](const F& f) { return absTr(f.improvementPct); };
    out.push_back(headline<Advice>(kCel, kNeedsAdvice, {"targetKey", "improvementPct", "daysSinceAdvice"},
                                   [gain](const F& f) -> HS {
                                       return {f.targetKey + " up " + gain(f) + "% in " + n(f.daysSinceAdvice) + " days.",
                                               "Advice loop closed. That is earned."};
                                   }));
    out.push_back(headline<Advice>(kCel, kNeedsAdvice, {"targetKey", "improvementPct"}, [gain](const F& f) -> HS {
        return {f.targetKey + " improved " + gain(f) + "%.", "The advice worked. On to the next weakness."};
    }));
    out.push_back(headline<Advice>(kGood, kNeedsAdvice, {"targetKey", "improvementPct"}, [gain](const F& f) -> HS {
        return {f.targetKey + " improved " + gain(f) + "%.", "The advice worked."};
    }));
    out.push_back(headline<Advice>(kGood, kNeedsAdvice, {"targetKey", "daysSinceAdvice"}, [](const F& f) -> HS {
        return {f.targetKey + " responding to practice.",
                n(f.daysSinceAdvice) + " days since the flag. Focused practice works."};
    }));
    out.push_back(headline<Advice>(kSteady, kNeedsAdvice, {"targetKey", "daysSinceAdvice"}, [](const F& f) -> HS {
        return {f.targetKey + " responding to practice.", n(f.daysSinceAdvice) + " days since the flag."};
    }));
    out.push_back(headline<Advice>(kSteady, kNeedsAdvice, {"targetKey"}, [](const F& f) -> HS {
        return {f.targetKey + " moving in the right direction.", "Steady improvement is still improvement."};
    }));
    out.push_back(headline<Advice>(kReas, kNeedsAdvice, {"targetKey"}, [](const F& f) -> HS {
        return {f.targetKey + " moving in the right direction.", "Slow progress is still progress."};
    }));
    out.push_back(headline<Advice>(kReas, kNeedsAdvice, {"targetKey", "improvementPct"}, [gain](const F& f) -> HS {
        return {f.targetKey + " up " + gain(f) + "%. Small gains.", "Progress is not always linear."};
    }));
    out.push_back(headline<Advice>(kRough, kNeedsAdvice, {"targetKey", "daysSinceAdvice"}, [](const F& f) -> HS {
        return {f.targetKey + " still lagging after " + n(f.daysSinceAdvice) + " days.",
                "Might need a different drill approach."};
    }));
    out.push_back(headline<Advice>(kRough, kNeedsAdvice, {"targetKey"}, [](const F& f) -> HS {
        return {f.targetKey + " not responding yet.", "Some keys take longer. Stay on it."};
    }));
}

// The stage number N and, when there is one, the next stage's N′.
int stageNumber(Stage stage) { return rawValue(stage); }
std::optional<int> nextStageNumber(Stage stage) {
    const auto next = stageFromRawValue(rawValue(stage) + 5);
    if (!next) return std::nullopt;
    return rawValue(*next);
}

}  // namespace

std::string truncatedText(double value) {
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return "0";
    return std::to_string(static_cast<std::int64_t>(value));
}

std::string capitalizedWords(std::string_view text) {
    std::u32string scalars = text::scalars(text);
    bool wordStart = true;
    for (char32_t& c : scalars) {
        if (text::isSpaceOrNewline(c)) {
            wordStart = true;
            continue;
        }
        c = static_cast<char32_t>(wordStart ? u_totitle(static_cast<UChar32>(c)) : u_tolower(static_cast<UChar32>(c)));
        wordStart = false;
    }
    return text::fromScalars(scalars);
}

std::string_view pathologyPluralLabel(PathologyClass pathology) {
    switch (pathology) {
        case PathologyClass::sfb: return "SFBs";
        case PathologyClass::geminate: return "geminates";
        case PathologyClass::lsb: return "lateral stretches";
        case PathologyClass::scissor: return "scissors";
        case PathologyClass::shiftChord: return "shift chords";
        case PathologyClass::rollover: return "rollovers";
        case PathologyClass::sfs: return "same-finger skips";
        case PathologyClass::redirect: return "redirects";
        case PathologyClass::unclassified: return "unclassified transitions";
    }
    return "unclassified transitions";
}

std::string TemplateFragments::timingWord(double cv) {
    if (cv < 0.2) return "metronomic";
    if (cv < 0.35) return "steady";
    if (cv < 0.5) return "a bit uneven";
    return "erratic";
}

std::string TemplateFragments::rhythmWord(double cv) {
    if (cv < 0.2) return "locked in";
    if (cv < 0.35) return "even";
    if (cv < 0.5) return "some gaps";
    return "scattered";
}

std::string TemplateFragments::formatPercent(double fraction) {
    const double scaled = fraction * 100.0;
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18) return "0%";
    return std::to_string(std::llround(scaled)) + "%";
}

std::string TemplateFragments::formatApproxWPM(double wpm) {
    if (!std::isfinite(wpm) || std::fabs(wpm) >= 9.2e18) return "~0 WPM";
    return "~" + std::to_string(std::llround(wpm)) + " WPM";
}

std::vector<TemplateFragment> TemplateFragments::headlineFragments() {
    std::vector<TemplateFragment> out;
    out.reserve(155);
    addHesitationHeadlines(out);
    addKeyDeltaHeadlines(out);
    addPairDeltaHeadlines(out);
    addRhythmHeadlines(out);
    addTrajectoryHeadlines(out);
    addStreakHeadlines(out);
    addPBHeadlines(out);
    addEnergyHeadlines(out);
    addFatigueHeadlines(out);
    addTradeOffHeadlines(out);
    addZeroErrorHeadlines(out);
    addFirstSessionHeadlines(out);
    addReversalHeadlines(out);
    addAdviceHeadlines(out);
    return out;
}

std::vector<TemplateFragment> TemplateFragments::insightFragments() {
    std::vector<TemplateFragment> out;
    out.reserve(52);
    {
        using F = HesitationFacts;
        out.push_back(insight<Hes>(kAny, kNone, {"eventCount", "keyName", "previousEventCount"}, [](const F& f) {
            if (f.previousEventCount)
                return f.keyName + " tripped you up " + n(f.eventCount) + " times, down from " +
                       n(*f.previousEventCount) + ". It is losing its grip.";
            return f.keyName + " tripped you up " + n(f.eventCount) + " times this session.";
        }));
        out.push_back(insight<Hes>(kGood, kNone, {"keyName", "delayMs", "pbDelayMs"}, [](const F& f) {
            if (f.pbDelayMs)
                return f.keyName + " at " + n(f.delayMs) + "ms. Your best was " + n(*f.pbDelayMs) +
                       "ms. Closing the gap.";
            return f.keyName + " at " + n(f.delayMs) + "ms and shrinking.";
        }));
        out.push_back(insight<Hes>(kRough, kNone, {"keyName", "delayMs", "eventCount"}, [](const F& f) {
            return f.keyName + " pause hit " + n(f.delayMs) + "ms, " + n(f.eventCount) +
                   " times. Slow the whole drill down.";
        }));
        out.push_back(insight<Hes>(kAny, kNone, {"delayMs", "keyName", "weeklyAvgDelayMs"}, [](const F& f) {
            if (f.weeklyAvgDelayMs)
                return f.keyName + " at " + n(f.delayMs) + "ms. Your weekly average is " + n(*f.weeklyAvgDelayMs) +
                       "ms.";
            return f.keyName + " hesitation at " + n(f.delayMs) + "ms.";
        }));
        out.push_back(insight<Hes>(kCel, kNone, {"keyName", "eventCount"}, [](const F& f) {
            if (f.eventCount != 0)
                return f.keyName + " down to " + n(f.eventCount) + " pauses. Used to be way worse.";
            return "Zero pauses on " + f.keyName + ". That reach is automatic now.";
        }));
    }
    {
        using F = MasteryDeltaFacts;
        out.push_back(insight<KeyDelta>(kAny, kNone, {"target", "afterScore", "beforeScore"}, [](const F& f) {
            return f.target + " at " + pct(f.afterScore) + "% this session, was " + pct(f.beforeScore) + "% before.";
        }));
        out.push_back(insight<KeyDelta>(kGood, kNone, {"target", "consecutiveGainCount", "afterScore"}, [](const F& f) {
            if (atLeastTwo(f.consecutiveGainCount))
                return f.target + " improved " + n(*f.consecutiveGainCount) + " sessions in a row. At " +
                       pct(f.afterScore) + "% now.";
            return f.target + " at " + pct(f.afterScore) + "%. Pattern building.";
        }));
        out.push_back(insight<KeyDelta>(kRough, kNone, {"target", "afterScore", "weeklyAvgScore"}, [](const F& f) {
            if (f.weeklyAvgScore)
                return f.target + " at " + pct(f.afterScore) + "%. Your weekly average is " + pct(*f.weeklyAvgScore) +
                       "%. One session.";
            return f.target + " at " + pct(f.afterScore) + "%. Single-session dips are normal.";
        }));
        out.push_back(insight<KeyDelta>(kAny, kNeedsBaseline, {"target", "afterScore"}, [](const F& f) {
            return f.target + " at " + pct(f.afterScore) +
                   "% in drill, but your real typing disagrees. Practice hasn't transferred yet.";
        }));
        out.push_back(insight<KeyDelta>(kAny, kNone, {"target", "occurrenceCount", "afterScore"}, [](const F& f) {
            return f.target + " appeared " + n(f.occurrenceCount) + " times. " + pct(f.afterScore) +
                   "% accuracy across those attempts.";
        }));

        out.push_back(insight<PairDelta>(kAny, kNone, {"target", "afterScore", "rankAmongPairs"}, [](const F& f) {
            if (f.rankAmongPairs)
                return f.target + " at " + pct(f.afterScore) + "%. Currently your " + *f.rankAmongPairs + " pair.";
            return f.target + " pair at " + pct(f.afterScore) + "% accuracy.";
        }));
        out.push_back(insight<PairDelta>(kGood, kNone, {"target", "deltaPoints", "consecutiveGainCount"}, [](const F& f) {
            if (atLeastTwo(f.consecutiveGainCount))
                return f.target + " tightened " + absPct(f.deltaPoints) + " points. " + n(*f.consecutiveGainCount) +
                       " sessions of gains on this pair.";
            return f.target + " transition tightened " + absPct(f.deltaPoints) + " points. Flow drill helped.";
        }));
        out.push_back(insight<PairDelta>(kRough, kNone, {"target", "deltaPoints", "weeklyAvgScore"}, [](const F& f) {
            if (f.weeklyAvgScore)
                return f.target + " slowed " + absPct(f.deltaPoints) + " points. Weekly average is " +
                       pct(*f.weeklyAvgScore) + "%.";
            return f.target + " slowed " + absPct(f.deltaPoints) + " points. Try a dedicated bigram drill.";
        }));
        out.push_back(insight<PairDelta>(kAny, kNone, {"target", "occurrenceCount", "afterScore"}, [](const F& f) {
            return f.target + " appeared " + n(f.occurrenceCount) + " times. " + pct(f.afterScore) +
                   "% accuracy on the transition.";
        }));
        out.push_back(insight<PairDelta>(kCel, kNone, {"target", "afterScore", "pbScore"}, [](const F& f) {
            if (f.pbScore && *f.pbScore <= f.afterScore)
                return f.target + " at " + pct(f.afterScore) + "%. New personal best for this pair.";
            return f.target + " at " + pct(f.afterScore) + "%. That transition is automatic now.";
        }));
    }
    {
        using F = RhythmConsistencyFacts;
        auto R = [](double cv) { return TemplateFragments::rhythmWord(cv); };
        out.push_back(insight<Rhythm>(kAny, kNone, {"breakerKeys", "baselineCV"}, [R](const F& f) {
            if (const auto keys = joined(f.breakerKeys); !keys.empty()) return "Biggest rhythm breakers: " + keys + ".";
            if (f.baselineCV) return "Drill rhythm " + R(f.sessionCV) + ", real typing " + R(*f.baselineCV) + ".";
            return std::string("No rhythm breakers this round.");
        }));
        out.push_back(insight<Rhythm>(kGood, kNone, {"breakerKeys"}, [](const F& f) {
            if (const auto keys = joined(f.breakerKeys); !keys.empty()) return "Minor breakers: " + keys + ". Worth a rhythm drill.";
            return std::string("No breaker keys this session. Clean rhythm.");
        }));
        out.push_back(insight<Rhythm>(kRough, kNone, {"breakerKeys"}, [](const F& f) {
            const auto keys = joined(f.breakerKeys);
            return "Biggest breakers: " + (keys.empty() ? std::string("check the heatmap") : keys) +
                   ". Focus there next.";
        }));
        out.push_back(insight<Rhythm>(kAny, kNone, {"baselineCV", "sessionCV"}, [R](const F& f) {
            if (f.baselineCV) return "Drill rhythm " + R(f.sessionCV) + ", real typing " + R(*f.baselineCV) + ".";
            return "Rhythm " + R(f.sessionCV) + " across the session.";
        }));
    }
    {
        using F = TrajectoryFacts;
        out.push_back(insight<Traj>(kAny, kNone, {"metric", "startScore", "endScore", "sessionsCount"}, [](const F& f) {
            return title(f.metric) + " moved from " + tr(f.startScore) + "% to " + tr(f.endScore) + "% over " +
                   n(f.sessionsCount) + " sessions.";
        }));
        out.push_back(insight<Traj>(kGood, kNone, {"metric", "startScore", "endScore"}, [](const F& f) {
            return title(f.metric) + " from " + tr(f.startScore) + "% to " + tr(f.endScore) + "%. Steady climb.";
        }));
        out.push_back(insight<Traj>(kRough, kNone, {"metric", "startScore", "endScore"}, [](const F& f) {
            return title(f.metric) + " slid from " + tr(f.startScore) + "% to " + tr(f.endScore) +
                   "%. Check for pattern changes.";
        }));
        out.push_back(insight<Traj>(kAny, kNone, {"metric", "daysSpan", "sessionsCount"}, [](const F& f) {
            return title(f.metric) + " over " + n(f.daysSpan) + " days (" + n(f.sessionsCount) + " sessions).";
        }));
    }
    {
        using F = StreakFacts;
        out.push_back(insight<Streak>(kAny, kNone, {"count", "streakType"}, [](const F& f) {
            const char* kind = f.streakType == StreakFacts::StreakType::dailySessions ? "daily sessions"
                               : f.streakType == StreakFacts::StreakType::cleanRuns ? "clean runs"
                                                                                     : "days since personal best";
            return n(f.count) + " " + kind + " running.";
        }));
        out.push_back(insight<Streak>(kCel, kNone, {"count"}, [](const F& f) {
            return n(f.count) + " in a row. That habit is locked in.";
        }));
        out.push_back(insight<Streak>(kAny, kNone, {"count"}, [](const F& f) {
            return n(f.count) + " sessions. The consistency compounds.";
        }));
    }
    {
        using F = PBProximityFacts;
        out.push_back(insight<PB>(kAny, kNone, {"metric", "currentValue", "pbValue"}, [](const F& f) {
            return f.metric + " at " + tr(f.currentValue) + ". Personal best is " + tr(f.pbValue) + ".";
        }));
        out.push_back(insight<PB>(kCel, kNone, {"metric", "currentValue"}, [](const F& f) {
            if (f.pbValue < f.currentValue)
                return "New " + f.metric + " record: " + tr(f.currentValue) + ". The old you would be jealous.";
            return f.metric + " at " + tr(f.currentValue) + ". Personal best matched.";
        }));
        // The distance is a fraction of the best, shown as whole percent.
        out.push_back(insight<PB>(kGood, kNone, {"metric", "distancePct", "currentValue"}, [](const F& f) {
            return f.metric + " at " + tr(f.currentValue) + ". " + pct(f.distancePct) +
                   "% from your personal best. One clean run.";
        }));
        out.push_back(insight<PB>(kRough, kNone, {"metric", "currentValue", "pbValue"}, [](const F& f) {
            return f.metric + " at " + tr(f.currentValue) + ", personal best " + tr(f.pbValue) + ". The bar is set.";
        }));
    }
    {
        using F = EnergyCurveFacts;
        out.push_back(insight<Energy>(kAny, kNone, {"currentHour", "peakHour", "zoneLabel"}, [](const F& f) {
            return "Current: " + n(f.currentHour) + ":00 (" + f.zoneLabel + "). Peak hour: " + n(f.peakHour) + ":00.";
        }));
        out.push_back(insight<Energy>(kGood, kNone, {"currentRatio", "zoneLabel"}, [](const F& f) {
            return "At " + pct(f.currentRatio) + "% of your peak in " + f.zoneLabel + " zone.";
        }));
        out.push_back(insight<Energy>(kRough, kNone, {"currentRatio", "peakHour"}, [](const F& f) {
            return "At " + pct(f.currentRatio) + "% of your peak. Try " + n(f.peakHour) + ":00 for a better run.";
        }));
    }
    {
        using F = FatigueFacts;
        out.push_back(insight<Fatigue>(kAny, kNone, {"dropPct", "peakRound", "totalRounds"}, [](const F& f) {
            if (f.peakRound && f.totalRounds)
                return "You peaked at round " + n(*f.peakRound) + " and faded by round " + n(*f.totalRounds) + ". " +
                       n(f.dropPct) + "% drop.";
            return n(f.dropPct) + "% drop from peak (" + n(f.peakHour) + ":00) to low (" + n(f.lowHour) + ":00).";
        }));
        out.push_back(insight<Fatigue>(kRough, kNone, {"dropPct"}, [](const F& f) {
            return n(f.dropPct) + "% performance drop. Fresh hands tomorrow.";
        }));
        out.push_back(insight<Fatigue>(kGood, kNone, {"dropPct", "peakHour"}, [](const F& f) {
            return "Only " + n(f.dropPct) + "% fade. Peak performance around " + n(f.peakHour) + ":00.";
        }));
    }
    {
        using F = TradeOffFacts;
        out.push_back(insight<Trade>(kAny, kNone, {"accuracyDelta", "speedDelta", "direction"}, [](const F& f) {
            if (speedRose(f))
                return "Speed up " + speedAbs(f) + " WPM, accuracy down " + accuracyAbs(f) + "%. Watch that ratio.";
            return "Accuracy up " + accuracyAbs(f) + "%, speed down " + speedAbs(f) + " WPM. Good tradeoff for now.";
        }));
        out.push_back(insight<Trade>(kAny, kNeedsTradeOff, {"accuracyDelta", "speedDelta"}, [](const F& f) {
            return "Speed shifted " + speedAbs(f) + " WPM, accuracy " + accuracyAbs(f) + "%. Tracked as a trade-off.";
        }));
        out.push_back(insight<Trade>(kRough, kNone, {"accuracyDelta", "speedDelta"}, [](const F& f) {
            if (!speedRose(f)) return tradeOffDirectionText(f);
            return "Lost " + accuracyAbs(f) + "% accuracy chasing " + speedAbs(f) + " WPM. Slow down next round.";
        }));
    }
    {
        using F = ZeroErrorFacts;
        out.push_back(insight<Zero>(kAny, kNone, {"wordsCompleted"}, [](const F& f) {
            return n(f.wordsCompleted) + " words, zero mistakes. Accuracy is locked.";
        }));
        out.push_back(insight<Zero>(kCel, kNone, {"wordsCompleted", "consecutiveCleanRuns"}, [](const F& f) {
            if (atLeastTwo(f.consecutiveCleanRuns))
                return "Perfect run. " + n(*f.consecutiveCleanRuns) +
                       " clean sessions in a row. Time to bump the difficulty.";
            return "Perfect run. " + n(f.wordsCompleted) + " words clean. Time to bump the difficulty.";
        }));
        out.push_back(insight<Zero>(kGood, kNone, {"wordsCompleted"}, [](const F& f) {
            return n(f.wordsCompleted) + " words, no errors. Push speed next.";
        }));
        out.push_back(insight<Zero>(kSteady, kNone, {"wordsCompleted"}, [](const F& f) {
            return n(f.wordsCompleted) + " words clean. The accuracy is solid.";
        }));
    }
    {
        using F = FirstSessionFacts;
        out.push_back(insight<First>(kAny, kNeedsFirst, {"sessionNumber"}, [](const F& f) {
            return "Session " + n(f.sessionNumber) + ". Baseline captured. Next session will show deltas.";
        }));
        out.push_back(insight<First>(kAny, kNeedsFirst, {"topHesitationKey"}, [](const F& f) {
            if (f.topHesitationKey) return "Biggest hesitation: " + *f.topHesitationKey + ". Worth a focused drill.";
            return std::string("No major hesitations detected. Good starting point.");
        }));
        out.push_back(insight<First>(kAny, kNeedsFirst, {"fastestKey", "slowestKey"}, [](const F& f) {
            if (f.fastestKey && f.slowestKey)
                return "Fastest key: " + *f.fastestKey + ". Slowest: " + *f.slowestKey + ". Now we know where to focus.";
            return std::string("Baseline set. Patterns will emerge over the next few sessions.");
        }));
    }
    {
        using F = TrajectoryReversalFacts;
        using D = TrajectoryReversalFacts::Direction;
        out.push_back(insight<Reversal>(kAny, kNone, {"metric", "daysBeforeFlip"}, [](const F& f) {
            return title(f.metric) + " trend flipped after " + n(f.daysBeforeFlip) + " days.";
        }));
        out.push_back(insight<Reversal>(kGood, kNone, {"metric", "direction"}, [](const F& f) {
            if (f.direction == D::declineToImproving)
                return title(f.metric) + " was declining, now improving. The work is paying off.";
            return title(f.metric) + " was climbing, now dipping. Check what changed.";
        }));
        out.push_back(insight<Reversal>(kRough, kNone, {"metric", "direction"}, [](const F& f) {
            if (f.direction == D::declineToImproving)
                return title(f.metric) + " reversing from a decline. Watch the next few sessions.";
            return title(f.metric) + " gains leveling off. Normal after a run of improvement.";
        }));
    }
    {
        using F = AdviceLoopClosureFacts;
        out.push_back(insight<Advice>(kAny, kNeedsAdvice, {"targetKey", "improvementPct", "daysSinceAdvice"},
                                      [](const F& f) {
                                          return f.targetKey + " improved " + absTr(f.improvementPct) + "% over " +
                                                 n(f.daysSinceAdvice) + " days since flagged.";
                                      }));
        out.push_back(insight<Advice>(kCel, kNeedsAdvice, {"targetKey", "improvementPct"}, [](const F& f) {
            return f.targetKey + " up " + absTr(f.improvementPct) + "%. Advice loop closed. On to the next weakness.";
        }));
        out.push_back(insight<Advice>(kRough, kNeedsAdvice, {"targetKey", "daysSinceAdvice"}, [](const F& f) {
            return f.targetKey + " flagged " + n(f.daysSinceAdvice) +
                   " days ago. Still working on it. Different approach might help.";
        }));
    }
    return out;
}

std::vector<TemplateFragment> TemplateFragments::secondaryFragments() {
    std::vector<TemplateFragment> out;
    out.reserve(27);
    out.push_back(secondary<Hes>(kAny, kNone, {"keyName", "delayMs"}, [](const HesitationFacts& f) {
        return f.keyName + ": " + n(f.delayMs) + "ms hesitation.";
    }));
    out.push_back(secondary<Hes>(kGood, kNone, {"keyName", "eventCount"}, [](const HesitationFacts& f) {
        return f.keyName + " hesitation down to " + n(f.eventCount) + " pauses.";
    }));
    out.push_back(secondary<KeyDelta>(kAny, kNone, {"target", "afterScore"}, [](const MasteryDeltaFacts& f) {
        return f.target + " at " + pct(f.afterScore) + "%.";
    }));
    out.push_back(secondary<KeyDelta>(kGood, kNone, {"target", "deltaPoints"}, [](const MasteryDeltaFacts& f) {
        return f.target + " up " + absPct(f.deltaPoints) + " from last session.";
    }));
    out.push_back(secondary<PairDelta>(kAny, kNone, {"target", "afterScore"}, [](const MasteryDeltaFacts& f) {
        return f.target + " pair: " + pct(f.afterScore) + "%.";
    }));
    out.push_back(secondary<PairDelta>(kGood, kNone, {"target", "deltaPoints"}, [](const MasteryDeltaFacts& f) {
        return f.target + " flow tightened " + absPct(f.deltaPoints) + " points.";
    }));
    out.push_back(secondary<Rhythm>(kAny, kNone, {"sessionCV"}, [](const RhythmConsistencyFacts& f) {
        return "Rhythm " + timingWord(f.sessionCV) + ".";
    }));
    out.push_back(secondary<Rhythm>(kRough, kNone, {"sessionCV", "breakerKeys"}, [](const RhythmConsistencyFacts& f) {
        if (const auto keys = joined(f.breakerKeys); !keys.empty())
            return "Rhythm " + timingWord(f.sessionCV) + ". Breakers: " + keys + ".";
        return "Rhythm " + timingWord(f.sessionCV) + ".";
    }));
    out.push_back(secondary<Traj>(kAny, kNone, {"metric", "daysSpan"}, [](const TrajectoryFacts& f) {
        return title(f.metric) + " trend over " + n(f.daysSpan) + " days.";
    }));
    out.push_back(secondary<Traj>(kGood, kNone, {"metric", "endScore"}, [](const TrajectoryFacts& f) {
        return title(f.metric) + " at " + tr(f.endScore) + "% and climbing.";
    }));
    out.push_back(secondary<Streak>(kAny, kNone, {"count"}, [](const StreakFacts& f) {
        return n(f.count) + "-session streak.";
    }));
    out.push_back(secondary<Streak>(kCel, kNone, {"count"}, [](const StreakFacts& f) {
        return n(f.count) + " sessions. Habit locked in.";
    }));
    out.push_back(secondary<PB>(kAny, kNone, {"metric", "distancePct"}, [](const PBProximityFacts& f) {
        return pct(f.distancePct) + "% from " + f.metric + " personal best.";
    }));
    out.push_back(secondary<PB>(kCel, kNone, {"metric", "currentValue"}, [](const PBProximityFacts& f) {
        return "New " + f.metric + " personal best: " + tr(f.currentValue) + ".";
    }));
    out.push_back(secondary<Energy>(kAny, kNone, {"zoneLabel", "currentHour"}, [](const EnergyCurveFacts& f) {
        return title(f.zoneLabel) + " zone at " + n(f.currentHour) + ":00.";
    }));
    out.push_back(secondary<Energy>(kGood, kNone, {"currentRatio"}, [](const EnergyCurveFacts& f) {
        return "At " + pct(f.currentRatio) + "% of peak energy.";
    }));
    out.push_back(secondary<Fatigue>(kAny, kNone, {"dropPct"}, [](const FatigueFacts& f) {
        return n(f.dropPct) + "% fatigue drop.";
    }));
    out.push_back(secondary<Fatigue>(kRough, kNone, {"dropPct"}, [](const FatigueFacts& f) {
        return "Fatigue: " + n(f.dropPct) + "% fade. Hands are tired.";
    }));
    out.push_back(secondary<Trade>(kAny, kNone, {"speedDelta", "accuracyDelta"}, [](const TradeOffFacts& f) {
        return speedAbs(f) + " WPM vs " + accuracyAbs(f) + "% accuracy shift.";
    }));
    out.push_back(secondary<Trade>(kRough, kNone, {"accuracyDelta"}, [](const TradeOffFacts& f) {
        if (!speedRose(f)) return tradeOffDirectionText(f);
        return "Accuracy dropped " + accuracyAbs(f) + "% chasing speed.";
    }));
    out.push_back(secondary<Zero>(kAny, kNone, {"wordsCompleted"}, [](const ZeroErrorFacts& f) {
        return n(f.wordsCompleted) + " words, zero errors.";
    }));
    out.push_back(secondary<Zero>(kCel, kNone, {"wordsCompleted"}, [](const ZeroErrorFacts& f) {
        return "Flawless. " + n(f.wordsCompleted) + " words clean.";
    }));
    out.push_back(secondary<First>(kAny, kNeedsFirst, {"sessionNumber"}, [](const FirstSessionFacts& f) {
        return "Session " + n(f.sessionNumber) + ". Baseline set.";
    }));
    out.push_back(secondary<Reversal>(kAny, kNone, {"metric"}, [](const TrajectoryReversalFacts& f) {
        return title(f.metric) + " trend reversed.";
    }));
    out.push_back(secondary<Reversal>(kGood, kNone, {"metric", "daysBeforeFlip"}, [](const TrajectoryReversalFacts& f) {
        return title(f.metric) + " turned around after " + n(f.daysBeforeFlip) + " days.";
    }));
    out.push_back(secondary<Advice>(kAny, kNeedsAdvice, {"targetKey", "improvementPct"}, [](const AdviceLoopClosureFacts& f) {
        return f.targetKey + " up " + absTr(f.improvementPct) + "%. Loop closed.";
    }));
    out.push_back(secondary<Advice>(kGood, kNeedsAdvice, {"targetKey", "daysSinceAdvice"},
                                    [](const AdviceLoopClosureFacts& f) {
                                        return f.targetKey + " responding after " + n(f.daysSinceAdvice) + " days.";
                                    }));
    return out;
}

std::vector<TemplateFragment> TemplateFragments::stageHeadlineFragments() {
    std::vector<TemplateFragment> out;
    out.reserve(15);
    const Fields hesFields{"keyName", "delayMs", "stage"};
    auto hes = [&](MoodBand band, HS (*fn)(const HesitationFacts&, Stage)) {
        out.push_back(headline<Hes>(band, kNeedsStage, hesFields, [fn](const HesitationFacts& f) -> HS {
            if (!f.stage) return {};
            return fn(f, *f.stage);
        }));
    };
    hes(kCel, [](const HesitationFacts& f, Stage s) -> HS {
        return {f.keyName + " hesitation cleared. " + n(f.delayMs) + "ms.", "Stage " + n(stageNumber(s)) + " just got easier."};
    });
    hes(kGood, [](const HesitationFacts& f, Stage s) -> HS {
        const auto next = nextStageNumber(s);
        return {f.keyName + " at " + n(f.delayMs) + "ms. Cleaning up.",
                next ? "That reach matters for Stage " + n(*next) + "."
                     : "Keeping Stage " + n(stageNumber(s)) + " locked in."};
    });
    hes(kSteady, [](const HesitationFacts& f, Stage s) -> HS {
        return {f.keyName + " still catching you. " + n(f.delayMs) + "ms.", "Worth drilling at Stage " + n(stageNumber(s)) + "."};
    });
    hes(kReas, [](const HesitationFacts& f, Stage s) -> HS {
        return {f.keyName + " is slow today. " + n(f.delayMs) + "ms.",
                "At Stage " + n(stageNumber(s)) + ", everyone has off keys."};
    });

    auto rhythm = [&](MoodBand band, Fields fields, HS (*fn)(const RhythmConsistencyFacts&, Stage)) {
        out.push_back(headline<Rhythm>(band, kNeedsStage, std::move(fields), [fn](const RhythmConsistencyFacts& f) -> HS {
            if (!f.stage) return {};
            return fn(f, *f.stage);
        }));
    };
    rhythm(kCel, {"sessionCV", "stage"}, [](const RhythmConsistencyFacts& f, Stage s) -> HS {
        return {"Rhythm is " + timingWord(f.sessionCV) + ". Timing locked in.",
                "That's how you hold Stage " + n(stageNumber(s)) + "."};
    });
    rhythm(kGood, {"sessionCV", "stage"}, [](const RhythmConsistencyFacts& f, Stage s) -> HS {
        const auto next = nextStageNumber(s);
        return {"Rhythm is " + timingWord(f.sessionCV) + ". Getting there.",
                next ? "Tighten this up for Stage " + n(*next) + "."
                     : "Stage " + n(stageNumber(s)) + " wants this steadier."};
    });
    rhythm(kSteady, {"sessionCV", "breakerKeys", "stage"}, [](const RhythmConsistencyFacts& f, Stage s) -> HS {
        const std::string first = f.breakerKeys.empty() ? std::string() : keyListItem(f.breakerKeys.front());
        const std::string h = !first.empty()
                                  ? "Rhythm is " + timingWord(f.sessionCV) + ". " + first + " is the biggest breaker."
                                  : "Rhythm is " + timingWord(f.sessionCV) + ".";
        return {h, "At Stage " + n(stageNumber(s)) + ", rhythm is where the gains are."};
    });
    rhythm(kRough, {"sessionCV", "stage"}, [](const RhythmConsistencyFacts& f, Stage s) -> HS {
        return {"Rhythm is " + timingWord(f.sessionCV) + " today.",
                "Stage " + n(stageNumber(s)) + " starts with even timing. Speed follows."};
    });

    using Dir = TrajectoryFacts::Direction;
    auto trajectory = [&](MoodBand band, HS (*fn)(const TrajectoryFacts&, Stage)) {
        out.push_back(headline<Traj>(band, kNeedsStage, {"direction", "daysSpan", "stage"},
                                     [fn](const TrajectoryFacts& f) -> HS {
                                         if (!f.stage) return {};
                                         return fn(f, *f.stage);
                                     }));
    };
    trajectory(kCel, [](const TrajectoryFacts& f, Stage s) -> HS {
        if (f.direction != Dir::improving) return {};
        const auto next = nextStageNumber(s);
        return {"Accuracy climbing over " + n(f.daysSpan) + " days.",
                next ? "This slope has Stage " + n(*next) + " in range."
                     : "Stage " + n(stageNumber(s)) + " is getting stronger."};
    });
    trajectory(kGood, [](const TrajectoryFacts& f, Stage s) -> HS {
        if (f.direction != Dir::improving) return {};
        return {"Trending up over " + n(f.daysSpan) + " days.",
                "Stage " + n(stageNumber(s)) + " looking more real every session."};
    });
    trajectory(kSteady, [](const TrajectoryFacts& f, Stage s) -> HS {
        if (f.direction != Dir::plateau) return {};
        return {"Holding steady over " + n(f.daysSpan) + " days.", "Stage " + n(stageNumber(s)) + ". Plateau is not a stall."};
    });
    trajectory(kReas, [](const TrajectoryFacts& f, Stage s) -> HS {
        if (f.direction != Dir::declining) return {};
        return {"Accuracy dipping over " + n(f.daysSpan) + " days.",
                "Stage " + n(stageNumber(s)) + " needs this to stabilize. A few focused sessions will do it."};
    });

    auto fatigue = [&](MoodBand band, Fields fields, HS (*fn)(const FatigueFacts&, Stage)) {
        out.push_back(headline<Fatigue>(band, kNeedsStage, std::move(fields), [fn](const FatigueFacts& f) -> HS {
            if (!f.stage) return {};
            return fn(f, *f.stage);
        }));
    };
    fatigue(kSteady, {"dropPct", "peakRound", "stage"}, [](const FatigueFacts& f, Stage s) -> HS {
        const std::string h = f.peakRound ? "Down " + n(f.dropPct) + "% from your peak. Round " + n(*f.peakRound) +
                                                " was the ceiling."
                                          : "Down " + n(f.dropPct) + "% from your peak today.";
        return {h, "At Stage " + n(stageNumber(s)) + ", knowing when to stop matters."};
    });
    fatigue(kReas, {"dropPct", "stage"}, [](const FatigueFacts& f, Stage s) -> HS {
        return {"Fatigue showing. Down " + n(f.dropPct) + "% today.",
                "Stage " + n(stageNumber(s)) + " is built in shorter sessions, not longer ones."};
    });
    fatigue(kRough, {"dropPct", "totalRounds", "stage"}, [](const FatigueFacts& f, Stage s) -> HS {
        const std::string h = f.totalRounds ? "Down " + n(f.dropPct) + "% after " + n(*f.totalRounds) + " rounds."
                                            : "Down " + n(f.dropPct) + "% from peak.";
        return {h, "At Stage " + n(stageNumber(s)) + ", stop before the drop. Quality over volume."};
    });
    return out;
}

std::vector<TemplateFragment> TemplateFragments::stageInsightFragments() {
    std::vector<TemplateFragment> out;
    out.reserve(4);
    out.push_back(insight<Hes>(kAny, kNeedsStage, {"keyName", "delayMs", "stage"}, [](const HesitationFacts& f) {
        if (!f.stage) return std::string();
        return f.keyName + " at " + n(f.delayMs) + "ms. Matters at Stage " + n(stageNumber(*f.stage)) + ".";
    }));
    out.push_back(insight<Rhythm>(kAny, kNeedsStage, {"sessionCV", "stage"}, [](const RhythmConsistencyFacts& f) {
        if (!f.stage) return std::string();
        return "Rhythm " + timingWord(f.sessionCV) + ". Key dial for Stage " + n(stageNumber(*f.stage)) + ".";
    }));
    out.push_back(insight<Traj>(kAny, kNeedsStage, {"direction", "sessionsCount", "stage"}, [](const TrajectoryFacts& f) {
        if (!f.stage) return std::string();
        const Stage s = *f.stage;
        switch (f.direction) {
            case TrajectoryFacts::Direction::improving: {
                const auto next = nextStageNumber(s);
                if (next) return n(f.sessionsCount) + " sessions trending up. Stage " + n(*next) + " territory.";
                return n(f.sessionsCount) + " sessions trending up. Stage " + n(stageNumber(s)) + " getting stronger.";
            }
            case TrajectoryFacts::Direction::plateau:
                return "Stable over " + n(f.sessionsCount) + " sessions. Stage " + n(stageNumber(s)) + " holding.";
            case TrajectoryFacts::Direction::declining:
                return "Trending down over " + n(f.sessionsCount) + " sessions. Focus on the dials.";
        }
        return std::string();
    }));
    out.push_back(insight<Fatigue>(kAny, kNeedsStage, {"dropPct", "stage"}, [](const FatigueFacts& f) {
        if (!f.stage) return std::string();
        return "Down " + n(f.dropPct) + "% today. Stage " + n(stageNumber(*f.stage)) + " favors fresh sessions.";
    }));
    return out;
}

std::vector<TemplateFragment> TemplateFragments::pathologyImpactFragments() {
    std::vector<TemplateFragment> out;
    out.reserve(3);
    using F = PathologyImpactFacts;
    out.push_back(headline<Pathology>(kAny, kNone, {"leaderClass", "leaderRank", "leaderDragFraction"},
                                      [](const F& f) -> HS {
                                          return {std::string(pathologyPluralLabel(f.leaderClass)) + " are your #" +
                                                      n(f.leaderRank) + " motor bottleneck.",
                                                  formatPercent(f.leaderDragFraction) + " of this window's bigram drag."};
                                      }));
    out.push_back(insight<Pathology>(kAny, kNone, {"leaderClass", "leaderWPMCost", "leaderTentative"}, [](const F& f) {
        return std::string(f.leaderTentative ? "Early estimate: " : "") +
               std::string(pathologyPluralLabel(f.leaderClass)) + " account for about " +
               formatApproxWPM(f.leaderWPMCost) + " of recoverable pace.";
    }));
    out.push_back(secondary<Pathology>(kAny, kNone, {"topPathologies", "leaderClass"}, [](const F& f) {
        if (f.topPathologies.size() >= 2) {
            const PathologyImpact& next = f.topPathologies[1];
            return "Next: " + std::string(pathologyPluralLabel(next.pathologyClass)) + ", #" + n(next.rank) + ", " +
                   formatPercent(next.dragFraction) + " drag.";
        }
        const std::string leader(pathologyPluralLabel(f.leaderClass));
        return "Only " + leader + " cleared confidence this window. Drill target: " + leader + ".";
    }));
    return out;
}

const std::vector<TemplateFragment>& TemplateFragments::catalogue() {
    static const std::vector<TemplateFragment> fragments = [] {
        std::vector<TemplateFragment> all;
        all.reserve(256);
        for (auto list : {headlineFragments(), insightFragments(), secondaryFragments(), stageHeadlineFragments(),
                          stageInsightFragments(), pathologyImpactFragments()}) {
            for (auto& fragment : list) all.push_back(std::move(fragment));
        }
        return all;
    }();
    return fragments;
}

}  // namespace tarnwick
