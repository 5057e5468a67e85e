#pragma once

#include "overview/OverviewData.hpp"

namespace tarnwick {

// The peak figures as the screens show them. The flow speed is the 90th
// percentile of bursts of 40 characters, the peak the fastest burst of 15
// seconds; short fast bursts can put the first past the second. So that no
// speed reads above the peak that bounds it, each range's peak is raised to
// its flow speed and to the peak of each range it holds (Today within the
// Week within the Month within All Time), and the 7-day peak and the Best
// beside every range to the Week's and All Time's. Only raises; applying it
// twice changes nothing.
void boundPeaksBySpeeds(OverviewSnapshot& snapshot);

}  // namespace tarnwick
