#include "platform/linux/ApplicationIdTable.hpp"

#include <algorithm>
#include <cctype>

#include "vocabulary/BrowserTable.hpp"

namespace tarnwick {
namespace {

// Programs without a counterpart of their own take the one closest in kind, so
// the tables recognise them: the desktop's own terminals are "the" terminal,
// Seahorse is the system password store. Browsers are in `BrowserTable`.
constexpr ApplicationIdRow kRows[] = {
    // editors
    {"code", "com.microsoft.VSCode"},
    {"code-oss", "com.microsoft.VSCode"},
    {"vscodium", "com.microsoft.VSCode"},
    {"com.visualstudio.code", "com.microsoft.VSCode"},
    {"com.vscodium.codium", "com.microsoft.VSCode"},
    {"sublime_text", "com.sublimetext.4"},
    {"com.sublimetext.three", "com.sublimetext.4"},
    {"jetbrains-idea", "com.jetbrains.intellij"},
    {"jetbrains-idea-ce", "com.jetbrains.intellij"},
    {"jetbrains-pycharm", "com.jetbrains.pycharm"},
    {"jetbrains-pycharm-ce", "com.jetbrains.pycharm"},
    {"jetbrains-webstorm", "com.jetbrains.WebStorm"},
    {"jetbrains-goland", "com.jetbrains.goland"},
    {"jetbrains-rider", "com.jetbrains.rider"},
    {"cursor", "com.todesktop.230313mzl4w4u92"},
    {"zed", "com.zed.Zed"},
    {"dev.zed.zed", "com.zed.Zed"},
    {"gvim", "org.vim.MacVim"},
    // terminals
    {"alacritty", "io.alacritty"},
    {"org.alacritty.alacritty", "io.alacritty"},
    {"kitty", "net.kovidgoyal.kitty"},
    {"com.mitchellh.ghostty", "com.mitchellh.ghostty"},
    {"ghostty", "com.mitchellh.ghostty"},
    {"org.wezfurlong.wezterm", "com.github.wez.wezterm"},
    {"wezterm", "com.github.wez.wezterm"},
    {"dev.warp.warp", "dev.warp.Warp-Stable"},
    {"warp", "dev.warp.Warp-Stable"},
    {"hyper", "co.zeit.hyper"},
    {"gnome-terminal", "com.apple.Terminal"},
    {"gnome-terminal-server", "com.apple.Terminal"},
    {"org.gnome.terminal", "com.apple.Terminal"},
    {"org.gnome.console", "com.apple.Terminal"},
    {"kgx", "com.apple.Terminal"},
    {"konsole", "com.apple.Terminal"},
    {"org.kde.konsole", "com.apple.Terminal"},
    {"xterm", "com.apple.Terminal"},
    {"uxterm", "com.apple.Terminal"},
    {"xfce4-terminal", "com.apple.Terminal"},
    {"mate-terminal", "com.apple.Terminal"},
    {"lxterminal", "com.apple.Terminal"},
    {"qterminal", "com.apple.Terminal"},
    {"tilix", "com.apple.Terminal"},
    {"com.gexperts.tilix", "com.apple.Terminal"},
    {"terminator", "com.apple.Terminal"},
    {"urxvt", "com.apple.Terminal"},
    {"rxvt", "com.apple.Terminal"},
    {"st-256color", "com.apple.Terminal"},
    {"terminology", "com.apple.Terminal"},
    // chat
    {"slack", "com.tinyspeck.slackmacgap"},
    {"com.slack.slack", "com.tinyspeck.slackmacgap"},
    {"discord", "com.hnc.Discord"},
    {"com.discordapp.discord", "com.hnc.Discord"},
    {"signal", "org.whispersystems.signal-desktop"},
    {"signal-desktop", "org.whispersystems.signal-desktop"},
    {"org.signal.signal", "org.whispersystems.signal-desktop"},
    {"telegramdesktop", "ru.keepcoder.Telegram"},
    {"telegram-desktop", "ru.keepcoder.Telegram"},
    {"org.telegram.desktop", "ru.keepcoder.Telegram"},
    {"teams-for-linux", "com.microsoft.teams2"},
    {"microsoft teams - preview", "com.microsoft.teams2"},
    // writing
    {"obsidian", "md.obsidian"},
    {"md.obsidian.obsidian", "md.obsidian"},
    // password managers
    {"bitwarden", "com.bitwarden.desktop"},
    {"com.bitwarden.desktop", "com.bitwarden.desktop"},
    {"1password", "com.1password.1password"},
    {"keepassxc", "org.keepassxc.keepassxc"},
    {"org.keepassxc.keepassxc", "org.keepassxc.keepassxc"},
    {"enpass", "in.sinew.Enpass-Desktop"},
    {"nordpass", "com.nordvpn.NordPass"},
    {"keeper password manager", "com.keepersecurity.KeeperDesktop"},
    {"seahorse", "com.apple.Passwords"},
    {"org.gnome.seahorse.application", "com.apple.Passwords"},
};

std::string lowercasedId(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string normalized(std::string_view text) {
    std::string out = lowercasedId(text);
    constexpr std::string_view suffix = ".desktop";
    if (out.size() > suffix.size() && out.ends_with(suffix)) out.resize(out.size() - suffix.size());
    return out;
}

}  // namespace

std::span<const ApplicationIdRow> ApplicationIdTable::rows() { return kRows; }

std::string ApplicationIdTable::resolve(std::span<const std::string> candidates) {
    for (const auto& candidate : candidates) {
        if (candidate.empty()) continue;
        // Telegram's Flatpak id itself ends in ".desktop": try the id whole too.
        const std::string key = normalized(candidate);
        const std::string whole = lowercasedId(candidate);
        for (const auto& row : kRows) {
            if (row.desktopId == key || row.desktopId == whole) return std::string(row.applicationId);
        }
        for (const auto& id : {key, whole}) {
            if (const auto* browser = BrowserTable::findByWindowClass(id)) return std::string(browser->applicationId);
        }
    }
    for (const auto& candidate : candidates) {
        if (!candidate.empty()) return candidate;
    }
    return {};
}

std::vector<std::string> ApplicationIdTable::desktopIds(std::string_view applicationId) {
    std::vector<std::string> ids;
    if (applicationId.empty()) return ids;
    if (const auto* browser = BrowserTable::find(applicationId)) {
        for (const auto& windowClass : browser->windowClasses) ids.emplace_back(windowClass);
    }
    for (const auto& row : kRows) {
        if (row.applicationId == applicationId) ids.emplace_back(row.desktopId);
    }
    const std::string own = normalized(applicationId);
    if (std::find(ids.begin(), ids.end(), own) == ids.end()) ids.emplace_back(applicationId);
    return ids;
}

}  // namespace tarnwick
