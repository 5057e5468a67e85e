#include <gtest/gtest.h>

#include "platform/linux/ApplicationIdTable.hpp"
#include "platform/linux/DesktopEntryApplications.hpp"
#include "shared/AtomicFile.hpp"
#include "tests/support/TempHome.hpp"

using namespace tarnwick;
namespace fs = std::filesystem;

namespace {

void writeEntry(const fs::path& path, const std::string& body) {
    fs::create_directories(path.parent_path());
    writeFileAtomically(path, body);
}

TEST(DesktopEntryApplications, FindsNativeFlatpakAndSnapEntriesByIdOrWindowClass) {
    test::TempDir dir;
    const auto user = dir / "user/applications";
    const auto system = dir / "system/applications";
    const auto snap = dir / "snap/applications";
    writeEntry(system / "org.keepassxc.KeePassXC.desktop",
               "[Desktop Entry]\nType=Application\nName=KeePassXC\nName[de]=KeePassXC DE\nExec=keepassxc\n"
               "Icon=org.keepassxc.KeePassXC\n");
    writeEntry(snap / "bitwarden_bitwarden.desktop",
               "# exported by snapd\n[Desktop Entry]\nName=Bitwarden\nStartupWMClass=Bitwarden\n"
               "[Desktop Action New]\nName=Not this one\n");
    writeEntry(system / "vendor/nordpass.desktop", "[Desktop Entry]\nExec=nordpass\n");  // id "vendor-nordpass"
    writeEntry(system / "enpass.desktop", "[Desktop Entry]\nName=Enpass\n");
    writeEntry(user / "enpass.desktop", "[Desktop Entry]\nName=Enpass\nHidden=true\n");  // the user removed it

    DesktopEntryApplications applications({user, system, snap});
    const auto keepass = applications.find({"org.keepassxc.keepassxc"});  // ids compare ignoring case
    ASSERT_TRUE(keepass);
    EXPECT_EQ(keepass->displayName, "KeePassXC");
    EXPECT_EQ(keepass->location, system / "org.keepassxc.KeePassXC.desktop");
    EXPECT_EQ(keepass->iconName, "org.keepassxc.KeePassXC");

    const auto bitwarden = applications.find({"bitwarden", "BITWARDEN"});  // by its window class
    ASSERT_TRUE(bitwarden);
    EXPECT_EQ(bitwarden->displayName, "Bitwarden");

    const auto nordpass = applications.find({"vendor-nordpass"});
    ASSERT_TRUE(nordpass);
    EXPECT_EQ(nordpass->displayName, std::nullopt);
    EXPECT_EQ(nordpass->iconName, std::nullopt);

    EXPECT_FALSE(applications.find({"enpass"}));  // hidden by the more specific folder
    EXPECT_FALSE(applications.find({"1password"}));
    EXPECT_FALSE(applications.find({}));
}

TEST(DesktopEntryApplications, DefaultFoldersFollowTheXdgVariablesAndIncludeTheExports) {
    ::setenv("XDG_DATA_HOME", "/home/someone/.data", 1);
    ::setenv("XDG_DATA_DIRS", "/opt/share:/usr/share", 1);
    const auto folders = DesktopEntryApplications::defaultApplicationFolders();
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_DATA_DIRS");
    const std::vector<fs::path> expected = {"/home/someone/.data/applications",
                                            "/home/someone/.data/flatpak/exports/share/applications",
                                            "/opt/share/applications",
                                            "/usr/share/applications",
                                            "/var/lib/flatpak/exports/share/applications",
                                            "/var/lib/snapd/desktop/applications"};
    EXPECT_EQ(folders, expected);
}

}  // namespace

// Terminals and browsers picked from the chooser are stored under the ids
// capture rewrites them to; the way back finds their own entries (and icons).
TEST(DesktopEntryApplications, ChosenTerminalsAndBrowsersFindTheirEntriesAgain) {
    test::TempDir dir;
    const auto system = dir / "system/applications";
    writeEntry(system / "debian-xterm.desktop",
               "[Desktop Entry]\nName=XTerm\nExec=xterm\nIcon=mini.xterm\nStartupWMClass=XTerm\nType=Application\n");
    writeEntry(system / "debian-uxterm.desktop",
               "[Desktop Entry]\nName=UXTerm\nExec=uxterm\nIcon=mini.xterm\nStartupWMClass=UXTerm\nType=Application\n");
    writeEntry(system / "chromium.desktop", "[Desktop Entry]\nName=Chromium Web Browser\nExec=/usr/bin/chromium %U\n"
                                            "Icon=chromium\nStartupWMClass=chromium\nType=Application\n");
    DesktopEntryApplications applications({system});
    for (const auto& listed : applications.listApplications()) {
        SCOPED_TRACE(listed.name + " stored as " + listed.applicationId);
        const auto found = applications.find(ApplicationIdTable::desktopIds(listed.applicationId));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->iconName, listed.name == "Chromium Web Browser" ? "chromium" : "mini.xterm");
    }
}
