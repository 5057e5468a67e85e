#include "shared/SystemLinks.hpp"

#include <system_error>

namespace tarnwick {

std::filesystem::path appBundleURL(const std::filesystem::path& executable) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(executable, error);
    if (!error) return resolved;
    resolved = std::filesystem::absolute(executable, error);
    return (error ? executable : resolved).lexically_normal();
}

}  // namespace tarnwick
