#include "models/CWEQuarantineFlag.hpp"

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "diagnostics/CaughtError.hpp"
#include "models/SidecarFile.hpp"
#include "shared/AtomicFile.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/RegularFile.hpp"

namespace tarnwick {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::optional<CWEQuarantineFlag> decode(const std::string& bytes) {
    const json object = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (object.is_discarded() || !object.is_object()) return std::nullopt;
    const auto integer = [&](const char* key) { return object.contains(key) && object[key].is_number_integer(); };
    const auto text = [&](const char* key) { return object.contains(key) && object[key].is_string(); };
    if (!integer("schema_version") || !text("migration_id") || !text("reason_code") || !text("sqlite_version") ||
        !integer("created_ms") || !object.contains("counts") || !object["counts"].is_object()) {
        return std::nullopt;
    }
    CWEQuarantineFlag flag;
    flag.schemaVersion = object["schema_version"].get<int>();
    flag.migrationID = object["migration_id"].get<std::string>();
    flag.reasonCode = object["reason_code"].get<std::string>();
    flag.sqliteVersion = object["sqlite_version"].get<std::string>();
    flag.createdMs = object["created_ms"].get<std::int64_t>();
    for (const auto& [name, count] : object["counts"].items()) {
        if (!count.is_number_integer()) return std::nullopt;
        flag.counts[name] = count.get<std::int64_t>();
    }
    return flag;
}

}  // namespace

std::string CWEQuarantineFlag::sqliteLibraryVersion() {
    const char* version = sqlite3_libversion();
    return version && *version ? version : "unknown";
}

CWEQuarantineFlag CWEQuarantineFlag::unreadable() {
    CWEQuarantineFlag flag;
    flag.migrationID = "unknown";
    flag.reasonCode = "quarantine_flag_unreadable";
    flag.sqliteVersion = sqliteLibraryVersion();
    flag.createdMs = currentTimeMs();
    return flag;
}

std::optional<CWEQuarantineFlag> CWEQuarantineFlag::load(const fs::path& file) {
    std::error_code ec;
    const auto status = fs::symlink_status(file, ec);
    if (status.type() == fs::file_type::not_found) return std::nullopt;
    try {
        auto flag = decode(readRegularFile(file, kMaxFileBytes));
        if (!flag || flag->schemaVersion != 1 || flag->migrationID.empty() || flag->reasonCode.empty()) {
            return unreadable();
        }
        return flag;
    } catch (const std::exception& error) {
        logCaughtError("cwe_quarantine_flag.load", error);
        return unreadable();
    }
}

std::string CWEQuarantineFlag::encoded() const {
    json object = json::object();  // std::map underneath: keys come out sorted
    object["schema_version"] = schemaVersion;
    object["migration_id"] = migrationID;
    object["reason_code"] = reasonCode;
    object["sqlite_version"] = sqliteVersion;
    object["created_ms"] = createdMs;
    object["counts"] = json::object();
    for (const auto& [name, count] : counts) object["counts"][name] = count;
    return object.dump(2);
}

void CWEQuarantineFlag::write(const CWEQuarantineFlag& flag, const fs::path& file) {
    writeSidecarFile(file, flag.encoded());
}

namespace {

std::string describeQuarantine(const CWEQuarantineFlag& flag, const std::optional<std::string>& flagWrite) {
    if (flagWrite) {
        return "CWE migration quarantine is active (" + flag.reasonCode +
               "), but writing the quarantine flag failed: " + *flagWrite;
    }
    return "CWE migration quarantine is active (" + flag.reasonCode + ").";
}

}  // namespace

CWEQuarantineError::CWEQuarantineError(CWEQuarantineFlag flag, std::optional<std::string> underlyingErrorDescription,
                                       std::optional<std::string> flagWriteErrorDescription)
    : std::runtime_error(describeQuarantine(flag, flagWriteErrorDescription)),
      flag_(std::move(flag)),
      underlying_(std::move(underlyingErrorDescription)),
      flagWrite_(std::move(flagWriteErrorDescription)) {}

}  // namespace tarnwick
