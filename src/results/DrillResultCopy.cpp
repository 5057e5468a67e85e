#include "results/DrillResultCopy.hpp"

#include <limits>

namespace tarnwick {

std::string_view verdictName(ResultVerdict verdict) {
    switch (verdict) {
        case ResultVerdict::mastered: return "mastered";
        case ResultVerdict::notMastered: return "notMastered";
        case ResultVerdict::shaky: return "shaky";
        case ResultVerdict::firstLook: return "firstLook";
        case ResultVerdict::escapedEarly: return "escapedEarly";
        case ResultVerdict::notMeasured: return "notMeasured";
    }
    return "shaky";
}

namespace DrillResultCopy {

namespace {

bool always(const Data&) { return true; }
bool noSlip(const Data& d) { return d.slipCount == 0; }
bool slips(const Data& d) { return d.slipCount > 1; }
bool gain(const Data& d) { return d.hasValidDelta && d.delta && *d.delta >= 1; }
bool gainWithSlip(const Data& d) { return gain(d) && d.slipCount > 0; }
bool noComparison(const Data& d) { return !d.hasValidDelta; }

using V = ResultVerdict;

std::map<ResultVerdict, std::vector<Variant>> makeHeadlines() {
    return {
        {V::mastered,
         {{"headline.mastered.sweep", "Clean sweep. {pair} is locked in.", noSlip},
          {"headline.mastered.nailed", "Nailed it. {pair} is automatic now.", always},
          {"headline.mastered.yours", "That is mastery. {pair} is yours.", always},
          {"headline.mastered.baseline", "Locked in. {pair} joins your baseline.", always}}},
        {V::notMastered,
         {{"headline.notMastered.took", "The fix took. Not locked in yet though.", always},
          {"headline.notMastered.pattern", "That is the pattern. Not automatic yet.", always},
          {"headline.notMastered.cleaner", "Cleaner already. Give it a few days.", always},
          {"headline.notMastered.shape", "You have the shape of it. Not locked in yet.", always},
          {"headline.notMastered.closer", "Much closer on {pair}. One more push.", always}}},
        {V::shaky,
         {{"headline.shaky.fighting", "Better. Still fighting it.", always},
          {"headline.shaky.progress", "Progress, but not smooth yet.", always},
          {"headline.shaky.reach", "Moving. The reach still trips you.", slips},
          {"headline.shaky.up", "Up, not there.", always}}},
        {V::firstLook,
         {{"headline.firstLook.look", "First look at {pair}.", always},
          {"headline.firstLook.know", "Getting to know {pair}.", always},
          {"headline.firstLook.round", "Round one on {pair}.", always}}},
        {V::escapedEarly,
         {{"headline.escapedEarly.stopped", "You stopped early.", always},
          {"headline.escapedEarly.unfinished", "Left this one unfinished.", always},
          {"headline.escapedEarly.paused", "Paused mid-drill.", always}}},
        {V::notMeasured,
         {{"headline.notMeasured.none", "No {pair} in this text.", always},
          {"headline.notMeasured.left", "This text left {pair} out.", always}}},
    };
}

std::map<ResultVerdict, std::vector<Variant>> makeSubcopies() {
    return {
        {V::mastered,
         {{"sub.mastered.clean",
           "Every word fast and clean, well over the gate. It is part of your motor baseline now.", noSlip},
          {"sub.mastered.stopped",
           "{pair} stopped costing you. It is automatic, and your everyday typing keeps it sharp.", always},
          {"sub.mastered.recap", "{pair} accuracy was {accuracy}%, with {cleanCount}/{totalCount} clean words.",
           always}}},
        {V::notMastered,
         {{"sub.notMastered.settle",
           "Up {delta} points on the pair you came to fix. It settles in over the next few days of everyday typing.",
           gain},
          {"sub.notMastered.rhythm",
           "{accuracy}% this drill, up from {baselineAccuracy}%. The rhythm is there. Your everyday typing locks it "
           "in from here.",
           gain},
          {"sub.notMastered.rotation",
           "You are typing {pair} {delta} points above your baseline. Keep it in rotation and it turns automatic.",
           gain}}},
        {V::shaky,
         {{"sub.shaky.reach",
           "Up from {baselineAccuracy}%, but {slipCount} words slipped on the same reach. Worth another pass before "
           "you move on.",
           gainWithSlip},
          {"sub.shaky.gate", "Still under the gate at {accuracy}%. One focused round should smooth it.", always},
          {"sub.shaky.accuracy", "{pair} accuracy landed at {accuracy}%, with {cleanCount}/{totalCount} clean words.",
           always}}},
        {V::firstLook,
         {{"sub.firstLook.history",
           "One pass down. There is no everyday history on {pair} yet to compare against. A couple more reads and it "
           "starts to show.",
           noComparison},
          {"sub.firstLook.trend", "First read on {pair}. Drill it once or twice more and the trend gets real.",
           noComparison}}},
        // A left drill with typing is stored, so these say nothing about a log.
        {V::escapedEarly,
         {{"sub.escapedEarly.logged",
           "{completedCount} of {totalCount} words in. Not enough to read {pair} either way. Pick it back up whenever.",
           always},
          {"sub.escapedEarly.resume", "Stopped at {completedCount} of {totalCount}. Resume when you want a real one.",
           always}}},
        {V::notMeasured,
         {{"sub.notMeasured.unchanged",
           "{pair} was not measured, so nothing about it changed. The next drill with {pair} in it counts.",
           always}}},
    };
}

const std::vector<Variant>& poolOf(const std::map<ResultVerdict, std::vector<Variant>>& pools, ResultVerdict verdict) {
    static const std::vector<Variant> empty;
    const auto found = pools.find(verdict);
    return found == pools.end() ? empty : found->second;
}

std::int64_t stampForOrder(const History& history, const std::string& id) {
    // Never shown sorts before every stamp.
    return history.lastShown(id).value_or(std::numeric_limits<std::int64_t>::min());
}

void replaceAll(std::string& text, std::string_view placeholder, const std::string& value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

std::string number(std::optional<int> value) { return value ? std::to_string(*value) : std::string(); }

}  // namespace

std::optional<std::int64_t> InMemoryHistory::lastShown(const std::string& id) const {
    const auto found = values.find(id);
    if (found == values.end() || found->second == 0) return std::nullopt;
    return found->second;
}

const std::map<ResultVerdict, std::vector<Variant>>& headlineVariants() {
    static const auto pools = makeHeadlines();
    return pools;
}

const std::map<ResultVerdict, std::vector<Variant>>& subcopyVariants() {
    static const auto pools = makeSubcopies();
    return pools;
}

std::string headlineFallback(ResultVerdict verdict) {
    switch (verdict) {
        case V::mastered: return "{pair} is locked in";
        case V::notMastered: return "{pair} needs one more pass";
        case V::shaky: return "{pair} needs a steadier pass";
        case V::firstLook: return "First read on {pair}";
        case V::escapedEarly: return "{pair} stopped early";
        case V::notMeasured: return "{pair} not measured";
    }
    return "{pair} needs a steadier pass";
}

std::string subcopyFallback(ResultVerdict verdict) {
    if (verdict == V::escapedEarly) return "You completed {completedCount}/{totalCount} words before stopping.";
    if (verdict == V::notMeasured) return "{pair} was not measured in this drill.";
    return "{pair} accuracy was {accuracy}%, with {cleanCount}/{totalCount} clean words.";
}

Selection headline(ResultVerdict verdict, const Data& data, const History& history) {
    return select(poolOf(headlineVariants(), verdict), headlineFallback(verdict), data, history);
}

Selection subcopy(ResultVerdict verdict, const Data& data, const History& history) {
    return select(poolOf(subcopyVariants(), verdict), subcopyFallback(verdict), data, history);
}

Selection select(const std::vector<Variant>& pool, const std::string& fallback, const Data& data,
                 const History& history) {
    const Variant* best = nullptr;
    for (const Variant& candidate : pool) {
        if (!candidate.predicate(data)) continue;
        if (!best) {
            best = &candidate;
            continue;
        }
        if (!history.lastShown(best->id)) continue;  // a never-shown best stays
        if (stampForOrder(history, candidate.id) < stampForOrder(history, best->id)) best = &candidate;
    }
    if (!best) return {"fallback", fill(fallback, data), Source::factualFallback};
    return {best->id, fill(best->templateText, data), Source::pool};
}

std::string fill(std::string text, const Data& data) {
    replaceAll(text, "{pair}", data.pair);
    replaceAll(text, "{accuracy}", std::to_string(data.accuracy));
    replaceAll(text, "{baselineAccuracy}", number(data.baselineAccuracy));
    replaceAll(text, "{delta}", number(data.delta));
    replaceAll(text, "{cleanCount}", std::to_string(data.cleanCount));
    replaceAll(text, "{totalCount}", std::to_string(data.totalCount));
    replaceAll(text, "{slipCount}", std::to_string(data.slipCount));
    replaceAll(text, "{nextTarget}", data.nextTarget.value_or(std::string()));
    replaceAll(text, "{nextAccuracy}", number(data.nextAccuracy));
    replaceAll(text, "{completedCount}", std::to_string(data.completedCount));
    return text;
}

}  // namespace DrillResultCopy

}  // namespace tarnwick
