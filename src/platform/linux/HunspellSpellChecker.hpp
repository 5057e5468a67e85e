#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/SpellChecker.hpp"
#include "shared/SerialQueue.hpp"

class Hunspell;

namespace tarnwick {

class LanguageCode;

// Hunspell over the dictionaries the distribution installs. Every dictionary
// pair (<id>.aff, <id>.dic) in the search folders is a language; a bare
// language ("de") asks for the user's regional dictionary or the language's
// home one ("de_DE"). Handles are loaded on first use, one
// per language, and only ever touched on the one spell worker thread, which
// each request waits for.
class HunspellSpellChecker final : public SpellChecker {
public:
    // The folders of $DICPATH, then the distribution's standard ones.
    static std::vector<std::filesystem::path> standardSearchFolders();

    explicit HunspellSpellChecker(std::vector<std::filesystem::path> searchFolders = standardSearchFolders());
    ~HunspellSpellChecker() override;

    DocumentTag uniqueDocumentTag() override;
    std::vector<std::string> availableLanguages() override;
    std::optional<bool> checkWord(std::string_view word, const std::optional<std::string>& language,
                                  DocumentTag tag) override;
    // A listed pair is a dictionary: Hunspell judges with it even when it
    // reads no word from it. Loads nothing.
    std::optional<bool> hasDictionary(const std::string& language) override;
    std::vector<std::string> guesses(std::string_view word, const std::optional<std::string>& language,
                                     DocumentTag tag) override;

private:
    struct Dictionary;
    struct Installed {
        std::string id;
        std::filesystem::path aff;
        std::filesystem::path dic;
    };

    std::vector<Installed> scan() const;
    static const Installed* preferredDictionary(const std::vector<Installed>& installed,
                                                const LanguageCode& language);
    // On the worker: the loaded dictionary for a request, or null.
    Dictionary* dictionaryFor(const std::optional<std::string>& language);
    Dictionary* resolve(const std::optional<std::string>& language);
    // The installed pair a request is answered from, or null.
    const Installed* choose(const std::optional<std::string>& language) const;

    const std::vector<std::filesystem::path> folders_;
    std::atomic<DocumentTag> nextTag_{1};
    // Worker state: touched only on `queue_`.
    std::vector<Installed> installed_;
    std::map<std::optional<std::string>, Dictionary*> resolved_;
    std::map<std::string, std::unique_ptr<Dictionary>> loaded_;
    SerialQueue queue_;  // last: stops before the state above goes
};

}  // namespace tarnwick
