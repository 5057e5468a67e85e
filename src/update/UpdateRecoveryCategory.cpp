#include "update/UpdateRecoveryCategory.hpp"

#include <array>
#include <utility>

namespace tarnwick {

namespace {

constexpr std::array<std::pair<UpdateRecoveryCategory, std::string_view>, 4> kRecoveryCategoryTexts{{
    {UpdateRecoveryCategory::none, "none"},
    {UpdateRecoveryCategory::installationCachePermissions, "installationCachePermissions"},
    {UpdateRecoveryCategory::installerHandshakeInvalidated, "installerHandshakeInvalidated"},
    {UpdateRecoveryCategory::installerExtractionTimeout, "installerExtractionTimeout"},
}};

}  // namespace

std::string_view rawText(UpdateRecoveryCategory category) {
    for (const auto& [value, text] : kRecoveryCategoryTexts)
        if (value == category) return text;
    return "none";
}

std::optional<UpdateRecoveryCategory> updateRecoveryCategoryFromRawText(std::string_view text) {
    for (const auto& [value, raw] : kRecoveryCategoryTexts)
        if (raw == text) return value;
    return std::nullopt;
}

}  // namespace tarnwick
