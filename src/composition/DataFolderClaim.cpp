#include "composition/DataFolderClaim.hpp"

#include <cstdio>

#include <QMessageBox>

#include "app/SingleInstanceLock.hpp"
#include "composition/TerminationSignals.hpp"
#include "shared/AppPaths.hpp"
#include "ui/app/InstanceActivation.hpp"
#include "ui/shared/DialogLook.hpp"

namespace tarnwick {

DataFolderClaim claimDataFolder(const TerminationSignals& signals) {
    DataFolderClaim claim;
    try {
        const auto paths = AppPaths::fromEnvironment();
        paths.ensureDataDir();
        paths.ensureConfigDir();
        paths.ensureStateDir();
        auto outcome = SingleInstanceLock::Outcome::acquired;
        claim.lock = SingleInstanceLock::tryAcquire(paths.dataDir(), outcome);
        if (!claim.lock) {
            std::fputs("Tarnwick is already running.\n", stderr);
            if (!InstanceActivation::requestActivation(paths.dataDir()) && !signals.pending()) {
                showAlert(nullptr, QMessageBox::Information, QStringLiteral("Tarnwick is already running"),
                          QStringLiteral("Tarnwick is already running."));
            }
            return claim;
        }
        paths.tightenPermissions();
        claim.dataFolder = paths.dataDir();
    } catch (const std::exception& error) {
        if (!signals.pending()) {
            showAlert(nullptr, QMessageBox::Critical, QStringLiteral("Tarnwick cannot start"),
                      QString::fromStdString(error.what()));
        }
        claim.lock.reset();
        claim.exitStatus = 1;
    }
    return claim;
}

}  // namespace tarnwick
