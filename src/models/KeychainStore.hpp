#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "diagnostics/AppLog.hpp"
#include "platform/SecretStore.hpp"

namespace tarnwick {

// Status codes of the secret-store layer, carried by its errors. The first two
// are what callers test for; the others say why the desktop's secret service
// could not answer.
namespace KeychainStatus {
inline constexpr std::int32_t success = 0;
inline constexpr std::int32_t duplicateItem = -25299;
inline constexpr std::int32_t itemNotFound = -25300;
inline constexpr std::int32_t serviceUnavailable = -1;  // no secret service on the session bus
inline constexpr std::int32_t keyringLocked = -2;       // the keyring stayed locked
inline constexpr std::int32_t serviceFailed = -3;       // the service answered with an error
}  // namespace KeychainStatus

// A failed secret-store operation, by kind and status. `detail()` keeps the
// secret service's own explanation.
class KeychainStoreError : public std::runtime_error, public AppLog::ErrorIdentity {
public:
    enum class Kind { storeFailed, retrieveFailed, deleteFailed, updateFailed };

    KeychainStoreError(Kind kind, std::int32_t status, std::string detail = {});

    Kind kind() const { return kind_; }
    std::int32_t status() const { return status_; }
    const std::string& detail() const { return detail_; }

    std::string errorDomain() const override { return "tarnwick.keychain"; }
    std::int64_t errorCode() const override { return status_; }

private:
    Kind kind_;
    std::int32_t status_;
    std::string detail_;
};

// Generic secrets addressed by service and account, over the desktop's secret
// store. A failed read is an error, never "missing": callers must not make a
// new key or nonce when the store cannot be asked. Thread-safe; may block.
class KeychainStore {
public:
    static constexpr const char* kService = "com.tarnwick.app";
    static constexpr const char* kLegacyService = "com.tarnwik.app";  // only read, moved and deleted
    static constexpr const char* kDatabaseKeyAccount = "database-encryption-key";
    static constexpr const char* kInstallIdentityNonceAccount = "database-install-identity-nonce";
    static constexpr const char* kBackupKeyAccount = "backup-derived-key";

    explicit KeychainStore(SecretStore& store) : store_(store) {}

    // Adds a new item; an existing item fails with `storeFailed` (duplicateItem).
    void add(const SecretBytes& data, const std::string& service, const std::string& account);
    // The item's data, or none when no such item exists.
    std::optional<SecretBytes> read(const std::string& service, const std::string& account);
    // Stores the data whether or not an item exists.
    void save(const SecretBytes& data, const std::string& service, const std::string& account);
    // Replaces the data of an existing item; a missing one fails with `updateFailed`.
    void update(const SecretBytes& data, const std::string& service, const std::string& account);
    // Removes the item; removing a missing item succeeds.
    void remove(const std::string& service, const std::string& account);

    SecretStore& secretStore() { return store_; }

private:
    void write(KeychainStoreError::Kind kind, const SecretBytes& data, const std::string& service,
               const std::string& account);

    SecretStore& store_;
};

}  // namespace tarnwick
