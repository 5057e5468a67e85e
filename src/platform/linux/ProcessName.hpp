#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

// The kernel's name of a process (/proc/<pid>/comm); empty when it cannot be read.
std::string processName(std::int32_t pid);

}  // namespace tarnwick
