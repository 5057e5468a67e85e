#pragma once

#include <cstddef>
#include <string>

#include "overview/OverviewData.hpp"

namespace tarnwick::overview {

// The three signal colours of the overview cards.
enum class Tone { teal, yellow, orange };

// Corrections per 100 keystrokes: teal up to 3.0, yellow up to 8.0, orange
// above (and for a rate that is not a number).
Tone correctionRateTone(double rate);
// A planned drill's urgency: orange from 0.75, yellow from 0.45, teal below.
Tone severityTone(double severity);
// A planned drill's accuracy before it: teal from 95, yellow from 85, orange below.
Tone baselineAccuracyTone(double accuracy);

// The whole part of `value` (toward zero); "--" for a value that is not finite.
std::string wholeNumberText(double value);
// "96.4%"; "--" for a value that is not finite.
std::string percentText(double value);
// "%.0f" of a speed; "--" for a value that is not finite.
std::string wpmText(double value);

// The left label of the accuracy card's detail row: "Yesterday", "7d avg",
// "30d avg", "Avg".
std::string accuracyRangeLabel(OverviewTimeRange range);
// The words card's: the same, but "avg" over all time.
std::string wordsRangeLabel(OverviewTimeRange range);

// An application's output speed in whole words per minute; "--" before its
// first closed burst (a speed of 0) and for a value that is not finite.
std::string appSpeedText(double wpm);
// "output 62 WPM across 5 apps"; the speed as appSpeedText gives it.
std::string appsFooterText(const AppsCardModel& apps);
// "842 words", "12.3k words".
std::string appWordsText(int wordCount);
// An app's speed against the average: "+3", "+0", "-2" ("0" for a small fall);
// "--" when it is not finite. Above 0 teal, below yellow, else neutral.
std::string deltaWpmText(double delta);

// "1h 5m typed": the clean and lost time together.
std::string totalTypedText(const OverviewData& data);
// "Up Next, 3 drills".
std::string upNextAccessibilityLabel(std::size_t items);
// The peak's caption: "fastest of 12 bursts today", "fastest of 1 burst all time".
std::string burstCaption(int burstCount, OverviewTimeRange range);
// The flow speed's caption beside it, as the WPM card's help names that speed.
inline constexpr const char* kFlowSpeedCaption = "sustained speed";

}  // namespace tarnwick::overview
