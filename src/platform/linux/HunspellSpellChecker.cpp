#include "platform/linux/HunspellSpellChecker.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <system_error>

#include <hunspell/hunspell.hxx>
#include <unicode/ucnv.h>

#include "vocabulary/LanguageCode.hpp"

namespace tarnwick {
namespace {

// Converts between UTF-8 and a dictionary's own encoding; empty on failure.
std::optional<std::string> convert(std::string_view input, const char* to, const char* from) {
    UErrorCode status = U_ZERO_ERROR;
    std::string out(input.size() * 4 + 8, '\0');
    const int32_t length = ucnv_convert(to, from, out.data(), static_cast<int32_t>(out.size()), input.data(),
                                        static_cast<int32_t>(input.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string localeDictionaryId() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        std::string id(value);
        id = id.substr(0, id.find_first_of(".@"));
        return id;
    }
    return {};
}

}  // namespace

// The dictionary for a bare language: the one of the user's locale, else the
// language's home region ("de_DE", "ru_RU"; "en_US" for English), else the
// first listed.
const HunspellSpellChecker::Installed* HunspellSpellChecker::preferredDictionary(
    const std::vector<Installed>& installed, const LanguageCode& language) {
    const std::string& code = language.rawValue();
    std::string home = code + "_";
    for (char c : code) home += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string preferences[] = {localeDictionaryId(), home, code == "en" ? "en_US" : home, code};
    for (const auto& id : preferences) {
        for (const auto& dictionary : installed) {
            if (dictionary.id == id && LanguageCode::make(dictionary.id) == language) return &dictionary;
        }
    }
    for (const auto& dictionary : installed) {
        if (LanguageCode::make(dictionary.id) == language) return &dictionary;
    }
    return nullptr;
}

struct HunspellSpellChecker::Dictionary {
    std::unique_ptr<Hunspell> handle;
    std::string encoding;
    bool utf8 = true;

    std::optional<std::string> toDictionary(std::string_view word) const {
        if (utf8) return std::string(word);
        return convert(word, encoding.c_str(), "UTF-8");
    }
    std::string fromDictionary(const std::string& word) const {
        if (utf8) return word;
        return convert(word, "UTF-8", encoding.c_str()).value_or(std::string());
    }
};

std::vector<std::filesystem::path> HunspellSpellChecker::standardSearchFolders() {
    std::vector<std::filesystem::path> folders;
    if (const char* dicpath = std::getenv("DICPATH"); dicpath != nullptr) {
        std::stringstream list(dicpath);
        for (std::string folder; std::getline(list, folder, ':');) {
            if (!folder.empty()) folders.emplace_back(folder);
        }
    }
    for (const char* folder : {"/usr/share/hunspell", "/usr/share/myspell/dicts", "/usr/share/myspell",
                               "/usr/local/share/hunspell"}) {
        folders.emplace_back(folder);
    }
    return folders;
}

HunspellSpellChecker::HunspellSpellChecker(std::vector<std::filesystem::path> searchFolders)
    : folders_(std::move(searchFolders)), queue_("Tarnwick.SpellChecker") {
    queue_.sync([this] { installed_ = scan(); });
}

HunspellSpellChecker::~HunspellSpellChecker() {
    // Handles belong to the worker: release them there.
    queue_.sync([this] { loaded_.clear(); });
}

SpellChecker::DocumentTag HunspellSpellChecker::uniqueDocumentTag() { return nextTag_.fetch_add(1); }

std::vector<HunspellSpellChecker::Installed> HunspellSpellChecker::scan() const {
    std::vector<Installed> found;
    std::set<std::string> seen;
    for (const auto& folder : folders_) {
        std::error_code error;
        std::vector<Installed> inFolder;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            const auto& path = entry.path();
            if (path.extension() != ".dic") continue;
            const std::string id = path.stem().string();
            // Hyphenation and thesaurus files share the folders.
            if (id.rfind("hyph_", 0) == 0 || id.rfind("th_", 0) == 0) continue;
            auto aff = path;
            aff.replace_extension(".aff");
            if (!std::filesystem::exists(aff, error) || !LanguageCode::make(id)) continue;
            inFolder.push_back({id, aff, path});
        }
        std::sort(inFolder.begin(), inFolder.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        for (auto& dictionary : inFolder) {
            // A symbolic link to a dictionary listed already adds nothing.
            if (seen.insert(dictionary.id).second) found.push_back(std::move(dictionary));
        }
    }
    return found;
}

std::vector<std::string> HunspellSpellChecker::availableLanguages() {
    auto found = scan();
    std::vector<std::string> ids;
    for (const auto& dictionary : found) ids.push_back(dictionary.id);
    queue_.sync([&] {
        const bool changed = !std::equal(installed_.begin(), installed_.end(), found.begin(), found.end(),
                                         [](const Installed& a, const Installed& b) { return a.id == b.id; });
        if (!changed) return;
        installed_ = std::move(found);
        resolved_.clear();
    });
    return ids;
}

HunspellSpellChecker::Dictionary* HunspellSpellChecker::dictionaryFor(const std::optional<std::string>& language) {
    if (const auto it = resolved_.find(language); it != resolved_.end()) return it->second;
    Dictionary* dictionary = resolve(language);
    resolved_[language] = dictionary;
    return dictionary;
}

const HunspellSpellChecker::Installed* HunspellSpellChecker::choose(const std::optional<std::string>& language) const {
    const auto& installed = installed_;
    if (installed.empty()) return nullptr;
    auto pick = [&](auto&& matches) {
        for (const auto& dictionary : installed) {
            if (matches(dictionary)) return &dictionary;
        }
        return static_cast<const Installed*>(nullptr);
    };
    if (language) {
        if (const auto* exact = pick([&](const Installed& d) { return d.id == *language; })) return exact;
        const auto wanted = LanguageCode::make(*language);
        return wanted ? preferredDictionary(installed, *wanted) : nullptr;
    }
    const Installed* chosen = nullptr;
    const auto localeLanguage = LanguageCode::make(localeDictionaryId());
    if (localeLanguage) chosen = preferredDictionary(installed, *localeLanguage);
    if (!chosen) chosen = preferredDictionary(installed, LanguageCode::english());
    return chosen ? chosen : &installed.front();
}

HunspellSpellChecker::Dictionary* HunspellSpellChecker::resolve(const std::optional<std::string>& language) {
    const Installed* chosen = choose(language);
    if (!chosen) return nullptr;
    auto& slot = loaded_[chosen->id];
    if (!slot) {
        auto dictionary = std::make_unique<Dictionary>();
        dictionary->handle = std::make_unique<Hunspell>(chosen->aff.c_str(), chosen->dic.c_str());
        dictionary->encoding = dictionary->handle->get_dict_encoding();
        std::string upper = dictionary->encoding;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        dictionary->utf8 = upper == "UTF-8" || upper == "UTF8";
        slot = std::move(dictionary);
    }
    return slot.get();
}

std::optional<bool> HunspellSpellChecker::hasDictionary(const std::string& language) {
    return queue_.sync([&] { return choose(language) != nullptr; });
}

std::optional<bool> HunspellSpellChecker::checkWord(std::string_view word, const std::optional<std::string>& language,
                                                    DocumentTag) {
    return queue_.sync([&]() -> std::optional<bool> {
        Dictionary* dictionary = dictionaryFor(language);
        if (!dictionary) return std::nullopt;
        const auto encoded = dictionary->toDictionary(word);
        if (!encoded) return false;  // not representable in the dictionary's alphabet
        return dictionary->handle->spell(*encoded);
    });
}

std::vector<std::string> HunspellSpellChecker::guesses(std::string_view word,
                                                       const std::optional<std::string>& language, DocumentTag) {
    return queue_.sync([&]() -> std::vector<std::string> {
        Dictionary* dictionary = dictionaryFor(language);
        if (!dictionary) return {};
        const auto encoded = dictionary->toDictionary(word);
        if (!encoded) return {};
        std::vector<std::string> out;
        for (const auto& guess : dictionary->handle->suggest(*encoded)) out.push_back(dictionary->fromDictionary(guess));
        return out;
    });
}

}  // namespace tarnwick
