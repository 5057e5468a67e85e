#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "models/KeychainStore.hpp"

namespace tarnwick {

// Key material: random bytes from the system's secure generator, and the
// install-identity nonce kept in the secret store.
class EncryptionKeyManager {
public:
    class KeychainError : public std::runtime_error {
    public:
        enum class Kind { randomGenerationFailed };
        KeychainError(Kind kind, std::int32_t status);
        Kind kind() const { return kind_; }
        std::int32_t status() const { return status_; }

    private:
        Kind kind_;
        std::int32_t status_;
    };

    EncryptionKeyManager() = delete;

    // `count` bytes from the cryptographically secure generator.
    static SecretBytes generateRandomBytes(std::size_t count);
    // Saves the nonce's UTF-8 bytes under the install-identity nonce account.
    static void saveInstallIdentityNonce(KeychainStore& keychain, const std::string& nonce);
    // A new random UUID in its 36-character upper-case text form.
    static std::string makeUUIDString();
};

}  // namespace tarnwick
