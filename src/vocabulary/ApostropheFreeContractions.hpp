#pragma once

#include <string>
#include <unordered_set>

namespace tarnwick {

// English contractions written without their apostrophe ("dont", "im"). One
// immutable set, built on first use.
const std::unordered_set<std::string>& apostropheFreeContractions();

}  // namespace tarnwick
