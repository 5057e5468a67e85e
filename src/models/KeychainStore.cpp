#include "models/KeychainStore.hpp"

namespace tarnwick {

namespace {

std::string describe(KeychainStoreError::Kind kind, std::int32_t status) {
    const char* what = "store";
    switch (kind) {
        case KeychainStoreError::Kind::storeFailed:
            what = "store";
            break;
        case KeychainStoreError::Kind::retrieveFailed:
            what = "retrieve";
            break;
        case KeychainStoreError::Kind::deleteFailed:
            what = "delete";
            break;
        case KeychainStoreError::Kind::updateFailed:
            what = "update";
            break;
    }
    return std::string("Keychain ") + what + " failed (OSStatus " + std::to_string(status) + ")";
}

std::int32_t statusOf(const SecretStoreError& error) {
    switch (error.kind()) {
        case SecretStoreError::Kind::unavailable:
            return KeychainStatus::serviceUnavailable;
        case SecretStoreError::Kind::locked:
            return KeychainStatus::keyringLocked;
        case SecretStoreError::Kind::failed:
            return KeychainStatus::serviceFailed;
    }
    return KeychainStatus::serviceFailed;
}

std::string labelFor(const std::string& account) { return "Tarnwick (" + account + ")"; }

}  // namespace

KeychainStoreError::KeychainStoreError(Kind kind, std::int32_t status, std::string detail)
    : std::runtime_error(describe(kind, status)), kind_(kind), status_(status), detail_(std::move(detail)) {}

std::optional<SecretBytes> KeychainStore::read(const std::string& service, const std::string& account) {
    try {
        return store_.read(service, account);
    } catch (const SecretStoreError& error) {
        throw KeychainStoreError(KeychainStoreError::Kind::retrieveFailed, statusOf(error), error.what());
    }
}

void KeychainStore::write(KeychainStoreError::Kind kind, const SecretBytes& data, const std::string& service,
                          const std::string& account) {
    try {
        store_.write(service, account, data, labelFor(account));
    } catch (const SecretStoreError& error) {
        throw KeychainStoreError(kind, statusOf(error), error.what());
    }
}

void KeychainStore::add(const SecretBytes& data, const std::string& service, const std::string& account) {
    std::optional<SecretBytes> existing;
    try {
        existing = store_.read(service, account);
    } catch (const SecretStoreError& error) {
        throw KeychainStoreError(KeychainStoreError::Kind::storeFailed, statusOf(error), error.what());
    }
    if (existing) throw KeychainStoreError(KeychainStoreError::Kind::storeFailed, KeychainStatus::duplicateItem);
    write(KeychainStoreError::Kind::storeFailed, data, service, account);
}

void KeychainStore::save(const SecretBytes& data, const std::string& service, const std::string& account) {
    if (read(service, account)) {
        update(data, service, account);
    } else {
        add(data, service, account);
    }
}

void KeychainStore::update(const SecretBytes& data, const std::string& service, const std::string& account) {
    std::optional<SecretBytes> existing;
    try {
        existing = store_.read(service, account);
    } catch (const SecretStoreError& error) {
        throw KeychainStoreError(KeychainStoreError::Kind::updateFailed, statusOf(error), error.what());
    }
    if (!existing) throw KeychainStoreError(KeychainStoreError::Kind::updateFailed, KeychainStatus::itemNotFound);
    write(KeychainStoreError::Kind::updateFailed, data, service, account);
}

void KeychainStore::remove(const std::string& service, const std::string& account) {
    try {
        store_.remove(service, account);
    } catch (const SecretStoreError& error) {
        throw KeychainStoreError(KeychainStoreError::Kind::deleteFailed, statusOf(error), error.what());
    }
}

}  // namespace tarnwick
