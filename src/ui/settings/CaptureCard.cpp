#include "ui/settings/CaptureCard.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "capture/CaptureCoordinator.hpp"
#include "settings/SettingsStore.hpp"
#include "ui/settings/ExcludedAppsList.hpp"
#include "ui/settings/ExcludedDomainsList.hpp"
#include "ui/settings/SettingsRows.hpp"
#include "ui/settings/SettingsStyle.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/InfoTooltip.hpp"
#include "ui/shared/Interaction.hpp"
#include "ui/shared/TWToggle.hpp"

namespace tarnwick {

using namespace settingsStyle;

namespace {

constexpr int kAccessibilityRecheckMs = 5000;

}  // namespace

CaptureCard::CaptureCard(Dependencies dependencies, QWidget* parent)
    : SettingsCard(QStringLiteral("Capture"), parent), deps_(std::move(dependencies)), store_(*deps_.store) {
    addAccessibilityRow();
    rows()->addWidget(separator());
    addCaptureRows();
    rows()->addWidget(separator());
    apps_ = new ExcludedAppsList(deps_.database, deps_.installedApplications, deps_.appIcon);
    rows()->addWidget(apps_);
    rows()->addWidget(separator());
    domains_ = new ExcludedDomainsList(deps_.database);
    rows()->addWidget(domains_);
    accessibilityTimer_.setInterval(kAccessibilityRecheckMs);
    connect(&accessibilityTimer_, &QTimer::timeout, this, [this] { refreshAccessibilityStatus(); });
}

void CaptureCard::addAccessibilityRow() {
    accessibility_ = new TWToggle;
    accessibility_->setAccessibleName(QStringLiteral("Accessibility"));
    accessibility_->setOverrideTap([this] { requestAccessibilityAccess(); });
    onToggle(accessibility_, [this] {
        syncFromStore();  // the switch only shows the state
        QTimer::singleShot(0, this, [this] { requestAccessibilityAccess(); });
    });
    auto* accessibilityLabel = rowLabel("lock.shield", QStringLiteral("Accessibility"));
    // The help names where this program lives; "Copy Path" in its tooltip copies that path.
    const QString programPath = QCoreApplication::applicationFilePath();
    auto* accessibilityHelp = new InfoTooltip(
        QStringLiteral("Capture needs an X11 session with the accessibility bus switched on, so that password "
                       "fields can be recognised and skipped.\n\nCurrent app path:\n") +
            programPath,
        programPath);
    accessibilityHelp->setContentsMargins(2, 0, 0, 0);
    static_cast<QHBoxLayout*>(accessibilityLabel->layout())->addWidget(accessibilityHelp);
    rows()->addWidget(controlRow(accessibilityLabel, {accessibility_}));
    auto* warning = new QPushButton(QStringLiteral("Required for keystroke capture — Open Settings"));
    warning->setFlat(true);
    warning->setCursor(Qt::PointingHandCursor);
    warning->setIcon(rowSymbol("exclamationmark.triangle.fill", kErrorOrange));
    warning->setIconSize(QSize(10, 10));
    warning->setFont(tokens::system10Medium());
    warning->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent;"
                                          " text-align: left; margin: 0 0 6px 20px; }")
                               .arg(rgba(kErrorOrange)));
    new HoverBrighten(warning);
    connect(warning, &QPushButton::clicked, this, [this] { requestAccessibilityAccess(); });
    accessibilityWarning_ = warning;
    rows()->addWidget(warning);
}

void CaptureCard::addCaptureRows() {
    captureEnabled_ = new TWToggle;
    captureEnabled_->setAccessibleName(QStringLiteral("Capture Enabled"));
    onToggle(captureEnabled_, [this] {
        const bool on = captureEnabled_->isOn();
        store_.setCaptureEnabled(on);
        if (auto* capture = coordinator()) capture->setCaptureEnabled(on);
    });
    rows()->addWidget(controlRow(rowLabel("record.circle", QStringLiteral("Capture Enabled")), {captureEnabled_}));
    capturePaused_ = symbolLine("pause.circle", QStringLiteral("Paused — no data being collected"), kAmber);
    rows()->addWidget(capturePaused_);
    rows()->addWidget(separator());

    excludePrivateBrowsing_ = new TWToggle;
    excludePrivateBrowsing_->setAccessibleName(QStringLiteral("Exclude Private Browsing"));
    onToggle(excludePrivateBrowsing_, [this] {
        const bool on = excludePrivateBrowsing_->isOn();
        store_.setExcludePrivateBrowsing(on);
        if (coordinator() && deps_.setExcludePrivateBrowsing) deps_.setExcludePrivateBrowsing(on);
    });
    rows()->addWidget(controlRow(rowLabel("hand.raised", QStringLiteral("Exclude Private Browsing")),
                                 {excludePrivateBrowsing_}));
    rows()->addWidget(caption(QStringLiteral("Skip incognito/private browser windows")));
    rows()->addWidget(separator());

    replayPersistence_ = new TWToggle;
    replayPersistence_->setAccessibleName(QStringLiteral("Store Replay Data"));
    onToggle(replayPersistence_, [this] {
        const bool on = replayPersistence_->isOn();
        store_.setReplayPersistenceEnabled(on);
        if (auto* capture = coordinator()) capture->setReplayPersistenceEnabled(on);
    });
    rows()->addWidget(controlRow(
        rowLabel("arrow.trianglehead.2.clockwise.rotate.90", QStringLiteral("Store Replay Data")),
        {replayPersistence_}));
    rows()->addWidget(caption(QStringLiteral("Saves corrected-word replay sequences for up to 30 days")));
}

void CaptureCard::syncFromStore() {
    const SyncScope scope(*this);
    accessibility_->setOn(accessibilityGranted_);
    accessibilityWarning_->setVisible(!accessibilityGranted_);
    captureEnabled_->setOn(store_.captureEnabled());
    capturePaused_->setVisible(!store_.captureEnabled());
    excludePrivateBrowsing_->setOn(store_.excludePrivateBrowsing());
    replayPersistence_->setOn(store_.replayPersistenceEnabled());
}

void CaptureCard::requestAccessibilityAccess() {
    // The desktop has no permission prompt: the program's own help explains
    // what capture lacks and offers to switch the accessibility bus on.
    if (deps_.openAccessibilitySettings) deps_.openAccessibilitySettings();
    refreshAccessibilityStatus();
}

void CaptureCard::refreshAccessibilityStatus() {
    if (!deps_.isCaptureTrusted) return;
    const bool granted = deps_.isCaptureTrusted();
    if (granted == accessibilityGranted_) return;
    accessibilityGranted_ = granted;
    syncFromStore();
}

void CaptureCard::startAccessibilityWatch() {
    refreshAccessibilityStatus();
    accessibilityTimer_.start();
}

void CaptureCard::stopAccessibilityWatch() { accessibilityTimer_.stop(); }

void CaptureCard::reloadExcludedLists() {
    apps_->reload();
    domains_->reload();
}

CaptureCoordinator* CaptureCard::coordinator() const { return deps_.coordinator ? deps_.coordinator() : nullptr; }

}  // namespace tarnwick
