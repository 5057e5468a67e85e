#include "models/EncryptionKeyManager.hpp"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <cstdio>

namespace tarnwick {

EncryptionKeyManager::KeychainError::KeychainError(Kind kind, std::int32_t status)
    : std::runtime_error("Failed to generate encryption key bytes (OSStatus " + std::to_string(status) + ")"),
      kind_(kind),
      status_(status) {}

SecretBytes EncryptionKeyManager::generateRandomBytes(std::size_t count) {
    SecretBytes bytes(count, 0);
    if (count == 0) return bytes;
    if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
        const auto code = static_cast<std::int32_t>(ERR_get_error() & 0x7fffffff);
        throw KeychainError(KeychainError::Kind::randomGenerationFailed, code ? -code : -1);
    }
    return bytes;
}

void EncryptionKeyManager::saveInstallIdentityNonce(KeychainStore& keychain, const std::string& nonce) {
    const SecretBytes bytes(nonce.begin(), nonce.end());
    if (bytes.empty()) return;
    keychain.save(bytes, KeychainStore::kService, KeychainStore::kInstallIdentityNonceAccount);
}

std::string EncryptionKeyManager::makeUUIDString() {
    auto bytes = generateRandomBytes(16);
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

}  // namespace tarnwick
