#include "shared/Preferences.hpp"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <system_error>

#include "shared/AppPaths.hpp"
#include "shared/AtomicFile.hpp"
#include "shared/JsonDepth.hpp"
#include "shared/RegularFile.hpp"
#include "shared/SerialQueue.hpp"

namespace tarnwick {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string timestampForFileName() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &local);
    return buffer;
}

std::optional<bool> asBoolean(const json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer()) return value.get<std::int64_t>() != 0;
    if (value.is_number_float()) return value.get<double>() != 0.0;
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text == "true" || text == "yes" || text == "1";
    }
    return std::nullopt;
}

}  // namespace

Preferences& Preferences::standard() {
    static Preferences preferences(AppPaths::fromEnvironment().configDir() / "preferences.json");
    return preferences;
}

Preferences::Preferences(fs::path file)
    : file_(std::move(file)), saver_(std::make_unique<SerialQueue>("Tarnwick.Preferences")) {
    load();
}

Preferences::~Preferences() {
    synchronize();
    saver_.reset();
}

void Preferences::load() {
    std::string bytes;
    // Settings are a few kilobytes: a file far larger, or nested deeper than
    // any setting, is not ours to parse (it would stall start-up).
    bool acceptable = true;
    try {
        bytes = readRegularFile(file_, kMaxFileBytes);
    } catch (const RegularFileError& e) {
        if (e.kind() == RegularFileError::Kind::tooLarge) {
            acceptable = false;  // set aside below, like any damaged file
        } else {
            // A pipe or a device in its place: read nothing from it, and write nothing over it.
            savesBlocked_ = true;
            loadError_ = std::string("The settings file ") + e.what() +
                         ", so the default settings apply and changes will not be saved. Move it away, then start "
                         "Tarnwick again to begin a new settings file.";
            return;
        }
    } catch (const std::system_error& e) {
        // None yet (its folder may be missing too): the first save makes it.
        if (e.code() == std::errc::no_such_file_or_directory || e.code() == std::errc::not_a_directory) return;
        // Unreadable (permissions, I/O): keep it as it is and write nothing over it.
        savesBlocked_ = true;
        loadError_ = "The settings file " + file_.string() + " could not be read (" + e.code().message() +
                     "), so the default settings apply and changes will not be saved.";
        return;
    }
    acceptable = acceptable && jsonNestingDepth(bytes, kMaxNestingDepth) <= kMaxNestingDepth;
    json parsed = acceptable ? json::parse(bytes, nullptr, /*allow_exceptions=*/false) : json(json::value_t::discarded);
    if (!parsed.is_discarded() && parsed.is_object()) {
        stored_ = std::move(parsed);
        return;
    }
    fs::path aside = file_;
    aside += ".corrupt-" + timestampForFileName();
    std::error_code ec;
    fs::rename(file_, aside, ec);
    if (ec) {
        savesBlocked_ = true;
        loadError_ = "The settings file " + file_.string() +
                     " is damaged and could not be set aside (" + ec.message() +
                     "), so the default settings apply and changes will not be saved.";
        return;
    }
    loadError_ = "The settings file was damaged. It was kept as " + aside.string() +
                 " and the default settings apply.";
}

std::optional<std::string> Preferences::loadError() const {
    std::lock_guard lock(mutex_);
    return loadError_;
}

std::optional<std::string> Preferences::lastSaveError() const {
    std::lock_guard lock(mutex_);
    return saveError_;
}

void Preferences::registerDefaults(const json& defaults) {
    if (!defaults.is_object()) return;
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : defaults.items()) defaults_[key] = value;
}

bool Preferences::hasStoredValue(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return stored_.contains(key);
}

std::optional<json> Preferences::object(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (auto it = stored_.find(key); it != stored_.end()) return *it;
    if (auto it = defaults_.find(key); it != defaults_.end()) return *it;
    return std::nullopt;
}

bool Preferences::boolean(const std::string& key) const {
    auto value = object(key);
    return value ? asBoolean(*value).value_or(false) : false;
}

std::int64_t Preferences::integer(const std::string& key) const {
    auto value = object(key);
    if (!value) return 0;
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (value->is_number_float()) return static_cast<std::int64_t>(value->get<double>());
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    return 0;
}

double Preferences::real(const std::string& key) const {
    auto value = object(key);
    if (!value) return 0.0;
    if (value->is_number()) return value->get<double>();
    if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
    return 0.0;
}

std::optional<std::string> Preferences::string(const std::string& key) const {
    auto value = object(key);
    if (value && value->is_string()) return value->get<std::string>();
    return std::nullopt;
}

std::vector<std::string> Preferences::stringArray(const std::string& key) const {
    std::vector<std::string> result;
    auto value = object(key);
    if (!value || !value->is_array()) return result;
    for (const auto& item : *value) {
        if (item.is_string()) result.push_back(item.get<std::string>());
    }
    return result;
}

void Preferences::set(const std::string& key, json value) {
    {
        std::lock_guard lock(mutex_);
        auto it = stored_.find(key);
        if (it != stored_.end() && *it == value) return;
        stored_[key] = std::move(value);
    }
    scheduleSave();
    notify(key);
}

void Preferences::remove(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        if (stored_.erase(key) == 0) return;
    }
    scheduleSave();
    notify(key);
}

void Preferences::removeAll() {
    std::vector<std::string> keys;
    {
        std::lock_guard lock(mutex_);
        for (auto it = stored_.begin(); it != stored_.end(); ++it) keys.push_back(it.key());
        stored_ = nlohmann::json::object();
    }
    if (keys.empty()) return;
    scheduleSave();
    for (const auto& key : keys) notify(key);
}

void Preferences::scheduleSave() {
    {
        std::lock_guard lock(mutex_);
        if (savePending_) return;  // the queued save will pick this write up
        savePending_ = true;
    }
    saver_->async([this] { saveNow(); });
}

void Preferences::saveNow() {
    json snapshot;
    {
        std::lock_guard lock(mutex_);
        savePending_ = false;
        if (savesBlocked_) return;
        snapshot = stored_;
    }
    // Serialised outside the lock that every reader takes.
    const std::string text = snapshot.dump();
    std::optional<std::string> error;
    try {
        fs::create_directories(file_.parent_path());
        writeFileAtomically(file_, text);
    } catch (const std::exception& e) {
        error = std::string("The settings could not be saved to ") + file_.string() + ": " + e.what() + ".";
    }
    std::lock_guard lock(mutex_);
    saveError_ = error;
}

bool Preferences::synchronize() {
    saver_->sync([] {});  // every save queued before this call has run
    {
        std::lock_guard lock(mutex_);
        if (!saveError_ || savesBlocked_) return !saveError_ && !savesBlocked_;
    }
    // The last save failed (a full disk, say) and no change has saved since:
    // once more, so what was set then is not lost now that the disk may take it.
    saver_->sync([this] { saveNow(); });
    std::lock_guard lock(mutex_);
    return !saveError_;
}

ScopedConnection Preferences::observe(const std::string& key, std::function<void()> onChange) {
    std::shared_ptr<Signal<>> signal;
    {
        std::lock_guard lock(observersMutex_);
        auto& slot = observers_[key];
        if (!slot) slot = std::make_shared<Signal<>>();
        signal = slot;
    }
    return signal->connect([fn = std::move(onChange)] { fn(); });
}

void Preferences::notify(const std::string& key) {
    std::shared_ptr<Signal<>> signal;
    {
        std::lock_guard lock(observersMutex_);
        if (auto it = observers_.find(key); it != observers_.end()) signal = it->second;
    }
    if (signal) signal->emit();
    changed_.emit(key);
}

}  // namespace tarnwick
