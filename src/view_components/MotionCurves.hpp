#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>

// The timing maths of the program's animations, free of any toolkit.
namespace tarnwick::motion {

// One shimmer sweep of the loading rows, in seconds.
inline constexpr double shimmerPeriodSeconds = 2.4;

// Seconds since 1 January 2001 UTC, the reference date the shimmer phase counts from.
inline double secondsSinceReferenceDate(std::chrono::system_clock::time_point now) {
    constexpr double referenceDateUnixSeconds = 978307200.0;
    return std::chrono::duration<double>(now.time_since_epoch()).count() - referenceDateUnixSeconds;
}

// The shimmer's phase in [0, 1) at `seconds` since the reference date: derived
// from the clock alone, so every row on screen sweeps in step.
inline double shimmerPhase(double seconds) {
    const double phase = std::fmod(seconds, shimmerPeriodSeconds) / shimmerPeriodSeconds;
    const double wrapped = phase < 0.0 ? phase + 1.0 : phase;
    return wrapped >= 1.0 ? 0.0 : wrapped;
}

// The three gradient stops of a shimmer bar at `phase`: the bright stop at the
// phase, the dim ones a quarter sweep either side, clamped to the bar.
struct ShimmerStops {
    double start, peak, end;
};
inline ShimmerStops shimmerStops(double phase) {
    return {std::max(phase - 0.25, 0.0), phase, std::min(phase + 0.25, 1.0)};
}

// A damped spring from 0 to 1: `response` is the period of the undamped spring in
// seconds, `dampingFraction` 1 for critical damping, below 1 to overshoot.
struct Spring {
    double response = 0.5;
    double dampingFraction = 0.825;
};

// The spring's position at `seconds` after release (0 at rest, settling at 1).
inline double springPosition(const Spring& spring, double seconds) {
    if (seconds <= 0.0) return 0.0;
    const double omega = 2.0 * M_PI / std::max(spring.response, 1e-6);
    const double zeta = std::max(spring.dampingFraction, 0.0);
    if (zeta < 1.0) {
        const double damped = omega * std::sqrt(1.0 - zeta * zeta);
        const double envelope = std::exp(-zeta * omega * seconds);
        return 1.0 - envelope * (std::cos(damped * seconds) + zeta * omega / damped * std::sin(damped * seconds));
    }
    // Critically (or over-) damped: the critical form, which never overshoots.
    return 1.0 - (1.0 + omega * seconds) * std::exp(-omega * seconds);
}

// How long the spring takes to come within 0.1 % of rest, in seconds.
inline double springSettlingSeconds(const Spring& spring) {
    const double omega = 2.0 * M_PI / std::max(spring.response, 1e-6);
    const double decay = std::clamp(spring.dampingFraction, 0.05, 1.0) * omega;
    return -std::log(0.001) / decay;
}

}  // namespace tarnwick::motion
