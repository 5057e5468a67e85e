#pragma once

#include <compare>
#include <string>
#include <utility>

namespace tarnwick {

// How far a list of offered drills can be trusted. Ordered none < low < high;
// the caveat takes part in neither equality nor order.
struct ConfidenceLevel {
    enum class Kind { none, low, high };
    Kind kind = Kind::none;
    std::string caveat;  // shown to the user; set only for low

    static ConfidenceLevel none() { return {Kind::none, {}}; }
    static ConfidenceLevel low(std::string caveat) { return {Kind::low, std::move(caveat)}; }
    static ConfidenceLevel high() { return {Kind::high, {}}; }

    bool operator==(const ConfidenceLevel& other) const { return kind == other.kind; }
    auto operator<=>(const ConfidenceLevel& other) const { return kind <=> other.kind; }
};

}  // namespace tarnwick
