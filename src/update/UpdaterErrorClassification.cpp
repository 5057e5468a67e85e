#include <unordered_set>
#include <vector>

#include "shared/UnicodeText.hpp"
#include "update/UpdaterController.hpp"

namespace tarnwick {

namespace {

bool diagnosticContains(const std::string& text, std::string_view fragment) {
    return text.find(fragment) != std::string::npos;
}

std::string lowercasedUpdaterIdentifier() { return text::lowercased(kUpdaterIdentifier); }

}  // namespace

std::string UpdaterController::updateCheckName(int check) {
    switch (check) {
    case UpdateCheckKind::updates: return "updates";
    case UpdateCheckKind::background: return "background";
    case UpdateCheckKind::info: return "info";
    default: return "unknown_" + std::to_string(check);
    }
}

bool UpdaterController::isUpdaterError(const UpdateError& error) {
    if (error.domain == AppLog::kUpdaterErrorDomain) return true;
    return diagnosticContains(text::lowercased(error.localizedDescription), text::lowercased(kUpdaterProductName));
}

std::string UpdaterController::errorDiagnosticText(const UpdateErrorPtr& error) {
    std::vector<std::string> parts;
    std::vector<const UpdateError*> stack;
    std::unordered_set<const UpdateError*> visited;
    if (error) stack.push_back(error.get());
    while (!stack.empty()) {
        const UpdateError* current = stack.back();
        stack.pop_back();
        if (!visited.insert(current).second) continue;
        parts.push_back(current->domain);
        parts.push_back(std::to_string(current->code));
        parts.push_back(current->localizedDescription);
        if (auto it = current->userInfo.find(UpdateError::kLocalizedDescriptionKey); it != current->userInfo.end())
            parts.push_back(it->second);
        if (auto it = current->userInfo.find(UpdateError::kFailureReasonKey); it != current->userInfo.end())
            parts.push_back(it->second);
        if (current->localizedFailureReason) parts.push_back(*current->localizedFailureReason);
        if (current->underlying) stack.push_back(current->underlying.get());
    }
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += '\n';
        text += parts[i];
    }
    return text;
}

UpdateRecoveryCategory UpdaterController::recoveryCategory(const UpdateErrorPtr& error) {
    using Category = UpdateRecoveryCategory;
    if (!error) return Category::none;
    if (isUpdaterCacheError(*error)) return Category::installationCachePermissions;
    const std::string diagnostic = text::lowercased(errorDiagnosticText(error));
    const std::string identifier = lowercasedUpdaterIdentifier();
    if (error->domain != AppLog::kUpdaterErrorDomain && !diagnosticContains(diagnostic, identifier)) return Category::none;
    if (diagnosticContains(diagnostic, "failed to create installation cache directory"))
        return Category::installationCachePermissions;
    if (diagnosticContains(diagnostic, "/" + identifier + "/installation") &&
        (diagnosticContains(diagnostic, "operation not permitted") || diagnosticContains(diagnostic, "code=513") ||
         diagnosticContains(diagnostic, "permission")))
        return Category::installationCachePermissions;
    if (diagnosticContains(diagnostic, "installer never started archive extraction")) return Category::installerExtractionTimeout;
    if (diagnosticContains(diagnostic, "agent invalidating") || diagnosticContains(diagnostic, "agent failed") ||
        diagnosticContains(diagnostic, "remote port connection was invalidated from the updater"))
        return Category::installerHandshakeInvalidated;
    return Category::none;
}

}  // namespace tarnwick
