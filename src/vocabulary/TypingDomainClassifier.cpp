#include "vocabulary/TypingDomainClassifier.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace tarnwick {
namespace {

std::vector<UChar32> codePoints(std::string_view text) {
    std::vector<UChar32> out;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        out.push_back(c);
    }
    return out;
}

bool isUpperCase(UChar32 c) {
    if (c < 0) return false;
    if (u_hasBinaryProperty(c, UCHAR_UPPERCASE)) return true;
    return u_hasBinaryProperty(c, UCHAR_CASED) && u_toupper(c) == c;
}

const std::map<std::string, TypingDomain, std::less<>>& applicationTable() {
    static const auto* table = [] {
        auto* t = new std::map<std::string, TypingDomain, std::less<>>;
        const std::pair<TypingDomain, std::vector<const char*>> rows[] = {
            {TypingDomain::code,
             {"com.microsoft.VSCode", "com.sublimetext.4", "com.jetbrains.intellij", "com.jetbrains.pycharm",
              "com.jetbrains.WebStorm", "com.jetbrains.goland", "com.jetbrains.rider", "com.apple.dt.Xcode",
              "com.panic.Nova", "com.todesktop.230313mzl4w4u92", "com.zed.Zed"}},
            {TypingDomain::terminal,
             {"com.apple.Terminal", "com.googlecode.iterm2", "io.alacritty", "net.kovidgoyal.kitty",
              "com.mitchellh.ghostty", "dev.warp.Warp-Stable"}},
            {TypingDomain::chat,
             {"com.tinyspeck.slackmacgap", "com.hnc.Discord", "com.apple.MobileSMS", "org.whispersystems.signal-desktop",
              "ru.keepcoder.Telegram", "com.microsoft.teams2"}},
            {TypingDomain::prose,
             {"com.apple.mail", "com.apple.Pages", "com.apple.Notes", "com.microsoft.Word",
              "com.literatureandlatte.scrivener3", "md.obsidian"}},
            {TypingDomain::unknown,
             {"com.google.Chrome", "com.apple.Safari", "org.mozilla.firefox", "company.thebrowser.Browser",
              "com.brave.Browser"}},
        };
        for (const auto& [domain, ids] : rows)
            for (const char* id : ids) t->emplace(id, domain);
        return t;
    }();
    return *table;
}

bool isCodeSymbol(UChar32 c) {
    switch (c) {
    case '{': case '}': case '[': case ']': case '(': case ')': case ';': case '=': return true;
    default: return false;
    }
}

double averageLength(const std::deque<std::string>& window) {
    std::size_t total = 0;
    for (const auto& word : window) total += codePoints(word).size();
    return static_cast<double>(total) / static_cast<double>(window.size());
}

}  // namespace

std::string_view rawValue(TypingDomain domain) {
    static constexpr std::array<std::string_view, 5> kNames{"prose", "code", "chat", "terminal", "unknown"};
    return kNames[static_cast<std::size_t>(domain)];
}

std::optional<TypingDomain> typingDomainFromRawValue(std::string_view raw) {
    for (auto d : {TypingDomain::prose, TypingDomain::code, TypingDomain::chat, TypingDomain::terminal, TypingDomain::unknown})
        if (rawValue(d) == raw) return d;
    return std::nullopt;
}

TypingDomainClassifier& TypingDomainClassifier::shared() {
    static TypingDomainClassifier classifier;
    return classifier;
}

TypingDomain TypingDomainClassifier::defaultDomain(const std::optional<std::string>& bundleId) {
    if (!bundleId) return TypingDomain::unknown;
    const auto& table = applicationTable();
    auto it = table.find(*bundleId);
    return it == table.end() ? TypingDomain::unknown : it->second;
}

bool TypingDomainClassifier::isCodeLike(std::string_view word) {
    const auto chars = codePoints(word);
    if (chars.empty()) return false;
    for (UChar32 c : chars)
        if (isCodeSymbol(c)) return true;
    if (word.find('_') != std::string_view::npos) return true;
    if (word.find('/') != std::string_view::npos) return true;
    if (chars.front() == '-' && chars.size() > 1) return true;
    if (chars.front() >= 0 && u_islower(chars.front())) {
        for (std::size_t i = 1; i < chars.size(); ++i)
            if (isUpperCase(chars[i])) return true;
    }
    return false;
}

TypingDomain TypingDomainClassifier::classify(const std::optional<std::string>& bundleId, const std::string& word,
                                              std::optional<bool> knownWordHint) {
    if (bundleId && *bundleId == kDrillBundleId) return TypingDomain::unknown;
    const TypingDomain fallback = defaultDomain(bundleId);

    std::lock_guard lock(lock_);
    window_.push_back(word);
    while (window_.size() > kWindowSize) window_.pop_front();

    if (isCodeLike(word)) return TypingDomain::code;

    const auto chars = codePoints(word);
    const bool lettersOnly = !chars.empty() && std::all_of(chars.begin(), chars.end(), [](UChar32 c) {
        return c == 0x27 || c == 0x2019 || (c >= 0 && u_isalpha(c));
    });
    if (knownWordHint.value_or(false) && lettersOnly) {
        if (window_.size() < 5) return fallback == TypingDomain::chat ? TypingDomain::chat : TypingDomain::prose;
        return averageLength(window_) < 4.5 ? TypingDomain::chat : TypingDomain::prose;
    }

    if (window_.size() < 5) return fallback;
    std::size_t codeLike = 0;
    for (const auto& w : window_)
        if (isCodeLike(w)) ++codeLike;
    if (static_cast<double>(codeLike) / static_cast<double>(window_.size()) >= 0.25) return TypingDomain::code;
    return averageLength(window_) < 4.5 ? TypingDomain::chat : TypingDomain::prose;
}

void TypingDomainClassifier::setCurrentApp(const std::optional<std::string>& bundleId) {
    std::lock_guard lock(lock_);
    if (bundleId == currentBundleId_) return;
    window_.clear();
    currentBundleId_ = bundleId;
}

std::size_t TypingDomainClassifier::windowSizeForTesting() const {
    std::lock_guard lock(lock_);
    return window_.size();
}

}  // namespace tarnwick
