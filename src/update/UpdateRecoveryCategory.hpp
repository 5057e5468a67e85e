#pragma once

#include <optional>
#include <string_view>

namespace tarnwick {

// What kind of repair a failed update check may need; stored by its raw text,
// the case name.
enum class UpdateRecoveryCategory {
    none,
    installationCachePermissions,
    installerHandshakeInvalidated,
    installerExtractionTimeout,
};

std::string_view rawText(UpdateRecoveryCategory category);
// The category of `text`; none for any other text.
std::optional<UpdateRecoveryCategory> updateRecoveryCategoryFromRawText(std::string_view text);

}  // namespace tarnwick
