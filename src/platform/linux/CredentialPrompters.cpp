#include "platform/linux/CredentialPrompters.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace tarnwick {
namespace {

constexpr std::string_view kExact[] = {
    "gcr-prompter",           // GNOME keyring and SSH/GPG passphrase prompts
    "gnome-keyring-prompt",
    "kwalletd5",              // KDE wallet unlock
    "kwalletd6",
    "ksecretd",
    "lxpolkit",
    "xfce-polkit",
    "mate-polkit",
    "kdesu",
    "gksu",
    "x11-ssh-askpass",
    "ssh-askpass",
};

constexpr std::string_view kPrefixes[] = {
    "pinentry",                          // pinentry-gtk-2, pinentry-gnome3, pinentry-qt, ...
    "polkit-gnome-authentication-agent",
    "polkit-kde-authentication-agent",
    "polkit-mate-authentication-agent",
    "polkit-kde-manager",
    "org.kde.polkit-kde-authentication-agent",
};

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

std::span<const std::string_view> CredentialPrompters::exactNames() { return kExact; }
std::span<const std::string_view> CredentialPrompters::prefixes() { return kPrefixes; }

bool CredentialPrompters::matches(std::span<const std::string_view> names) {
    for (const auto name : names) {
        if (name.empty()) continue;
        const std::string key = lower(name);
        if (key.find("askpass") != std::string::npos) return true;
        if (std::find(std::begin(kExact), std::end(kExact), key) != std::end(kExact)) return true;
        for (const auto prefix : kPrefixes) {
            if (key.starts_with(prefix)) return true;
        }
    }
    return false;
}

}  // namespace tarnwick
