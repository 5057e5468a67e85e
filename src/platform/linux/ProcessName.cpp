#include "platform/linux/ProcessName.hpp"

#include <fstream>

namespace tarnwick {

std::string processName(std::int32_t pid) {
    if (pid <= 0) return {};
    std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

}  // namespace tarnwick
