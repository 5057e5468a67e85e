#include <gtest/gtest.h>

#include "update/UpdaterController.hpp"

using namespace tarnwick;

namespace {

std::shared_ptr<UpdateError> errorOf(std::string domain, std::int64_t code, std::string description,
                                     UpdateErrorPtr underlying = nullptr) {
    auto error = std::make_shared<UpdateError>();
    error->domain = std::move(domain);
    error->code = code;
    error->localizedDescription = std::move(description);
    error->underlying = std::move(underlying);
    return error;
}

const std::string kUpdater(AppLog::kUpdaterErrorDomain);

}  // namespace

TEST(UpdateRecoveryCategory, RawTextsRoundTripAndOtherTextsDecodeToNothing) {
    for (auto category : {UpdateRecoveryCategory::none, UpdateRecoveryCategory::installationCachePermissions,
                          UpdateRecoveryCategory::installerHandshakeInvalidated,
                          UpdateRecoveryCategory::installerExtractionTimeout})
        EXPECT_EQ(updateRecoveryCategoryFromRawText(rawText(category)), category);
    EXPECT_EQ(rawText(UpdateRecoveryCategory::installationCachePermissions), "installationCachePermissions");
    EXPECT_EQ(updateRecoveryCategoryFromRawText("InstallationCachePermissions"), std::nullopt);
    EXPECT_EQ(updateRecoveryCategoryFromRawText(""), std::nullopt);
}

TEST(UpdateRecoveryCategory, ClassifiesByTheFirstRuleThatApplies) {
    using C = UpdateRecoveryCategory;
    const auto permission = [](std::string text) {
        auto inner = errorOf("posix", 1, "denied");
        inner->userInfo[std::string(UpdateError::kFailureReasonKey)] = std::move(text);
        return inner;
    };
    struct Row {
        const char* name;
        UpdateErrorPtr error;
        C expected;
    };
    const std::vector<Row> rows = {
        {"other domain, no updater id", errorOf("posix", 2, "x", errorOf("posix", 3, "Failed to create installation cache directory")), C::none},
        {"other domain naming the updater id", errorOf("posix", 2, "/home/u/.cache/tarnwick/tarnwick-updater/x failed to create installation cache directory"), C::installationCachePermissions},
        {"cache code", makeUpdaterError(UpdaterErrorCode::cacheNotWritable, "anything"), C::installationCachePermissions},
        {"cache creation text", errorOf(kUpdater, 40, "x", errorOf("posix", 1, "FAILED TO CREATE INSTALLATION CACHE DIRECTORY")), C::installationCachePermissions},
        {"installation path, not permitted (any case)", errorOf(kUpdater, 40, "x", permission("/c/tarnwick/Tarnwick-Updater/Installation/a: Operation Not Permitted")), C::installationCachePermissions},
        {"installation path, code 513", errorOf(kUpdater, 40, "/c/tarnwick-updater/installation Code=513"), C::installationCachePermissions},
        {"installation path, no companion", errorOf(kUpdater, 40, "/c/tarnwick-updater/installation agent failed"), C::installerHandshakeInvalidated},
        {"permission without the path", errorOf(kUpdater, 40, "permission denied"), C::none},
        {"extraction timeout", errorOf(kUpdater, 40, "Installer never started archive extraction"), C::installerExtractionTimeout},
        {"agent invalidating", errorOf(kUpdater, 40, "x", errorOf("xpc", 4, "Agent invalidating")), C::installerHandshakeInvalidated},
        {"remote port", errorOf(kUpdater, 40, "Remote port connection was invalidated from the updater"), C::installerHandshakeInvalidated},
        {"signature", makeUpdaterError(UpdaterErrorCode::signatureInvalid, "Tarnwick Updater refused ..."), C::none},
    };
    for (const auto& row : rows) EXPECT_EQ(UpdaterController::recoveryCategory(row.error), row.expected) << row.name;
}

TEST(UpdateRecoveryCategory, DiagnosticTextWalksTheChainOnceEvenWhenItRefersToItself) {
    auto inner = errorOf("posix", 13, "Permission denied");
    inner->localizedFailureReason = "read-only";
    auto outer = errorOf(kUpdater, 21, "outer");
    outer->userInfo[std::string(UpdateError::kLocalizedDescriptionKey)] = "described";
    outer->underlying = inner;
    EXPECT_EQ(UpdaterController::errorDiagnosticText(outer),
              "updater\n21\nouter\ndescribed\nposix\n13\nPermission denied\nread-only");

    // outer -> inner -> outer: each is read once, and the walk ends.
    inner->underlying = outer;
    EXPECT_EQ(UpdaterController::errorDiagnosticText(outer),
              "updater\n21\nouter\ndescribed\nposix\n13\nPermission denied\nread-only");
    auto self = errorOf(kUpdater, 1, "agent failed");
    self->underlying = self;
    EXPECT_EQ(UpdaterController::recoveryCategory(self), UpdateRecoveryCategory::installerHandshakeInvalidated);
    // Break the cycles so the errors are freed.
    inner->underlying = nullptr;
    self->underlying = nullptr;
}

TEST(UpdateRecoveryCategory, RecognisesUpdaterErrorsAndNamesCheckKinds) {
    EXPECT_TRUE(UpdaterController::isUpdaterError(*errorOf(kUpdater, 1, "")));
    EXPECT_TRUE(UpdaterController::isUpdaterError(*errorOf("posix", 1, "the TARNWICK UPDATER failed")));
    EXPECT_FALSE(UpdaterController::isUpdaterError(*errorOf("Updater", 1, "network down")));
    EXPECT_EQ(UpdaterController::updateCheckName(0), "updates");
    EXPECT_EQ(UpdaterController::updateCheckName(1), "background");
    EXPECT_EQ(UpdaterController::updateCheckName(2), "info");
    EXPECT_EQ(UpdaterController::updateCheckName(7), "unknown_7");
    EXPECT_EQ(UpdaterController::updateCheckName(-1), "unknown_-1");
}
