#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shared/Signal.hpp"

namespace tarnwick {

class SerialQueue;

// The user's settings and the program's small flags: typed values in one JSON
// object, kept in memory and saved atomically to a file in the config folder.
// A key without a stored value reads as its registered default. Holds settings
// only: nothing typed by the user, or derived from it, is stored here.
//
// Reads and writes are safe from any thread. Writes take effect in memory at
// once and are saved in the background (coalesced); `synchronize` waits for
// the file. Change notifications run on the writing thread, after the write.
class Preferences {
public:
    // Loads `file` when it exists. A file that cannot be parsed is renamed aside
    // ("<name>.corrupt-<time>"), `loadError()` says so, and defaults apply: the
    // stored bytes are never lost and never silently reset.
    explicit Preferences(std::filesystem::path file);
    // A stored file larger or nested deeper than this is set aside as a damaged one.
    static constexpr std::uintmax_t kMaxFileBytes = 256 * 1024;
    static constexpr std::size_t kMaxNestingDepth = 32;
    ~Preferences();  // saves what is pending
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // The process-wide preferences: "preferences.json" in the config folder.
    static Preferences& standard();

    const std::filesystem::path& file() const { return file_; }
    // Why the stored file could not be used, for the user; empty when it was.
    std::optional<std::string> loadError() const;
    // Why the last save failed; empty once a save succeeds.
    std::optional<std::string> lastSaveError() const;

    // Defaults for keys without a stored value; `defaults` is a JSON object.
    void registerDefaults(const nlohmann::json& defaults);

    bool hasStoredValue(const std::string& key) const;
    // The stored value, else the registered default, else none.
    std::optional<nlohmann::json> object(const std::string& key) const;

    // Typed reads: false, 0, 0.0 or none when neither a value nor a default
    // exists or the value has another type. Numbers and "true"/"yes"/"1"
    // strings read as booleans, as they do in the settings of other desktops.
    bool boolean(const std::string& key) const;
    std::int64_t integer(const std::string& key) const;
    double real(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    std::vector<std::string> stringArray(const std::string& key) const;

    void set(const std::string& key, nlohmann::json value);
    void remove(const std::string& key);
    // Removes every stored value (registered defaults stay); observers of the
    // removed keys are told.
    void removeAll();

    // Waits until every write made so far is in the file. Returns false (and
    // `lastSaveError()` says why) when the save failed.
    bool synchronize();

    // Called after `key` changed (set or removed), on the writing thread.
    [[nodiscard]] ScopedConnection observe(const std::string& key, std::function<void()> onChange);
    // Called with the key after any change.
    Signal<std::string>& changed() { return changed_; }

private:
    void load();
    void scheduleSave();
    void saveNow();
    void notify(const std::string& key);

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    nlohmann::json stored_ = nlohmann::json::object();
    nlohmann::json defaults_ = nlohmann::json::object();
    std::optional<std::string> loadError_;
    std::optional<std::string> saveError_;
    bool savesBlocked_ = false;  // the stored file exists but could not be read
    bool savePending_ = false;

    Signal<std::string> changed_;
    std::mutex observersMutex_;
    std::map<std::string, std::shared_ptr<Signal<>>> observers_;
    std::unique_ptr<SerialQueue> saver_;
};

}  // namespace tarnwick
