#include "insight_cards/InsightFeatureSnapshot.hpp"

#include "insight_cards/InsightCalendar.hpp"

namespace tarnwick {

std::string InsightFeatureSnapshot::makeDaySeed(TimePoint date) { return insight_calendar::daySeed(date); }

InsightFeatureSnapshot InsightFeatureSnapshot::restamped(TimePoint newNow) const {
    InsightFeatureSnapshot copy = *this;
    copy.now = newNow;
    copy.nowMs = insight_calendar::millisecondsOf(newNow);
    copy.daySeed = makeDaySeed(newNow);
    return copy;
}

}  // namespace tarnwick
