#pragma once

#include <array>
#include <string_view>

namespace tarnwick {

// The tone of a toast or a status chip. Views map it to a colour; the engine
// only carries it.
enum class TWStatusTone { info, success, celebration, warning, critical };

inline constexpr std::array<TWStatusTone, 5> allStatusTones{TWStatusTone::info, TWStatusTone::success,
                                                            TWStatusTone::celebration, TWStatusTone::warning,
                                                            TWStatusTone::critical};

// The symbol a toast shows for its tone (an icon name of the program's own set).
constexpr std::string_view toastSymbolName(TWStatusTone tone) {
    switch (tone) {
        case TWStatusTone::info: return "info.circle.fill";
        case TWStatusTone::success:
        case TWStatusTone::celebration: return "checkmark.circle.fill";
        case TWStatusTone::warning:
        case TWStatusTone::critical: return "exclamationmark.triangle.fill";
    }
    return "info.circle.fill";
}

}  // namespace tarnwick
