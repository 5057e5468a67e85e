#include "shared/ResourceDirectory.hpp"

#include <cstdlib>
#include <system_error>

#ifndef TARNWICK_BUILD_RESOURCES_DIR
#define TARNWICK_BUILD_RESOURCES_DIR ""
#endif
#ifndef TARNWICK_INSTALL_RESOURCES_DIR
#define TARNWICK_INSTALL_RESOURCES_DIR "/usr/local/share/tarnwick"
#endif

namespace tarnwick {

std::filesystem::path resourceDirectory() {
    if (const char* override = std::getenv("TARNWICK_RESOURCES"); override != nullptr && *override != '\0') {
        return override;
    }
    const std::filesystem::path built = TARNWICK_BUILD_RESOURCES_DIR;
    std::error_code error;
    if (!built.empty() && std::filesystem::is_directory(built, error)) return built;
    return TARNWICK_INSTALL_RESOURCES_DIR;
}

}  // namespace tarnwick
