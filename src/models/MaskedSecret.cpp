#include "models/MaskedSecret.hpp"

#include "models/EncryptionKeyManager.hpp"

namespace tarnwick {

MaskedSecret::MaskedSecret(std::string_view secret)
    : pad_(EncryptionKeyManager::generateRandomBytes(secret.size())), masked_(secret.size(), 0) {
    for (std::size_t i = 0; i < secret.size(); ++i)
        masked_[i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(secret[i]) ^ pad_[i]);
}

SecretText MaskedSecret::reveal() const {
    SecretText secret(masked_.size(), '\0');
    for (std::size_t i = 0; i < masked_.size(); ++i) secret[i] = static_cast<char>(masked_[i] ^ pad_[i]);
    return secret;
}

}  // namespace tarnwick
