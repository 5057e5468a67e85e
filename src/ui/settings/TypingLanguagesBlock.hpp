#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "ui/settings/TypingLanguagePicker.hpp"
#include "vocabulary/LanguageCode.hpp"

class QListWidget;
class QPushButton;

namespace tarnwick {

class SettingsStore;

// The Dictionary card's "Typing Languages": the user's languages in order
// (the first is primary), reordered by dragging, added from the installed
// dictionaries' languages (at most 10) and removed down to the last one.
// A language without a dictionary says so and stays.
class TypingLanguagesBlock final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::size_t kMaxTypingLanguages = 10;

    // `availableSpellingLanguages`: the spell checker's installed dictionaries
    // ("en_US", "de_DE", ...); cheap, main thread; none offers no language.
    TypingLanguagesBlock(SettingsStore& store, std::function<std::vector<std::string>()> availableSpellingLanguages,
                         QWidget* parent = nullptr);

    // The block's working copy; it differs from the store's only while a reorder waits to be stored.
    const std::vector<LanguageCode>& typingLanguages() const { return typingLanguages_; }
    // "German (de)"; a code the locale cannot name reads "XX (xx)".
    static QString displayName(const LanguageCode& code);
    // Drops a pending reorder and shows the store's languages.
    void syncFromStore();
    void openPicker();
    QDialog* picker() const { return picker_; }
    // Nothing at 10 languages or for an active one; closes the picker.
    void addLanguage(const LanguageCode& code);
    // Nothing when it is the last language.
    void removeLanguage(const LanguageCode& code);
    // Standard move semantics (`toOffset` counts in the old order); stored 500 ms after the last move.
    void moveLanguages(std::vector<int> fromOffsets, int toOffset);
    // The installed dictionaries' languages, once each, sorted by name.
    std::vector<TypingLanguageOption> availableOptions() const;
    // Those the picker's search leaves.
    std::vector<TypingLanguageOption> filteredOptions() const;

private:
    void showLanguages();
    void showListRows();
    void applyLanguages(std::vector<LanguageCode> languages);
    void cancelReorder();
    void scheduleReorderCommit();
    void commitReorder();
    bool isFull() const { return typingLanguages_.size() >= kMaxTypingLanguages; }

    SettingsStore& store_;
    std::function<std::vector<std::string>()> availableSpellingLanguages_;
    std::vector<LanguageCode> typingLanguages_;
    std::vector<LanguageCode> reorderStart_;  // order before a burst of moves; empty: none pending
    QTimer* reorderTimer_;
    bool expanded_ = false;
    QPushButton* header_;
    QWidget* empty_;
    QWidget* body_;
    QListWidget* list_;
    std::vector<std::string> installedDictionaries_;  // normalised codes with a dictionary
    QPushButton* addLanguage_;
    QPointer<TypingLanguagePicker> picker_;
};

}  // namespace tarnwick
