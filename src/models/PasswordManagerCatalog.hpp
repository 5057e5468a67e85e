#pragma once

#include <array>
#include <string>
#include <vector>

namespace tarnwick {

// A password manager that capture excludes on its own: the application id that
// capture reports for it, the name used when the installed entry gives none,
// and the ids under which this desktop knows it (desktop-entry ids of the
// native, Flatpak and Snap packages, and its window class). Managers without a
// Linux application have no ids and are never found.
struct PasswordManagerEntry {
    const char* bundleIdentifier;
    const char* fallbackName;
    std::vector<std::string> linuxApplicationIDs;
};

inline const std::vector<PasswordManagerEntry>& passwordManagerCatalog() {
    static const std::vector<PasswordManagerEntry> catalog = {
        {"com.apple.Passwords", "Passwords", {}},
        {"com.1password.1password",
         "1Password 8",
         {"1password", "com.onepassword.OnePassword", "1password_1password", "1Password"}},
        {"com.agilebits.onepassword7", "1Password 7", {}},
        {"com.bitwarden.desktop",
         "Bitwarden",
         {"bitwarden", "com.bitwarden.desktop", "bitwarden_bitwarden", "Bitwarden"}},
        {"com.dashlane.Dashlane", "Dashlane", {}},
        {"com.lastpass.LastPass", "LastPass", {}},
        {"com.keepersecurity.KeeperDesktop",
         "Keeper",
         {"keeper-password-manager", "keeper_keeper", "Keeper Password Manager"}},
        {"com.nordvpn.NordPass", "NordPass", {"nordpass", "nordpass_nordpass", "NordPass"}},
        {"in.sinew.Enpass-Desktop", "Enpass", {"enpass", "Enpass-Desktop", "Enpass"}},
        {"org.keepassxc.keepassxc", "KeePassXC", {"org.keepassxc.KeePassXC", "keepassxc", "keepassxc_keepassxc"}},
        {"com.siber.roboform", "RoboForm", {}},
    };
    return catalog;
}

}  // namespace tarnwick
