#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "words/KeystrokeReplayStep.hpp"

class QLabel;

namespace tarnwick {

class DatabaseManager;
class KeystrokeReplayStrip;

// The expanded row's replay: loads the newest corrected typing of the word
// each time it is shown and plays it in a panel strip, or shows "Loading
// replay..." / "No replay data" in a row of the strip's size.
class KeystrokeReplayView final : public QWidget {
    Q_OBJECT
public:
    // Reads the steps of a word off the main thread; none: no replay.
    using Loader = std::function<std::optional<std::vector<KeystrokeReplayStep>>(const std::string& word)>;

    // `loader` none: `loadReplay` from `db` (null: "No replay data").
    KeystrokeReplayView(std::string word, DatabaseManager* db, Loader loader = {}, QWidget* parent = nullptr);

    // The steps of the newest corrected passive typing of `word`; none when
    // there is none or the read failed (logged without the word).
    static std::optional<std::vector<KeystrokeReplayStep>> loadReplay(DatabaseManager* db, const std::string& word);

    bool isLoaded() const { return loaded_; }
    const std::optional<std::vector<KeystrokeReplayStep>>& steps() const { return steps_; }
    KeystrokeReplayStrip* strip() const;
    QString placeholderText() const;

    static constexpr const char* kLoadingText = "Loading replay...";
    static constexpr const char* kNoDataText = "No replay data";

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyResult(std::optional<std::vector<KeystrokeReplayStep>> steps);
    void showPlaceholder(const char* text);

    std::string word_;
    DatabaseManager* db_;
    Loader loader_;
    std::optional<std::vector<KeystrokeReplayStep>> steps_;
    bool loaded_ = false;
    QLabel* placeholder_;
    QPointer<KeystrokeReplayStrip> strip_;
};

}  // namespace tarnwick
