#pragma once

#include <mutex>

#include "platform/SecretStore.hpp"

namespace tarnwick {

// Secrets in the desktop's Secret Service (gnome-keyring, KWallet's bridge,
// KeePassXC) through libsecret, one item per service and account. A missing or
// locked service is an error for the caller; nothing is kept anywhere else.
class LibsecretSecretStore final : public SecretStore {
public:
    std::optional<SecretBytes> read(const std::string& service, const std::string& account) override;
    void write(const std::string& service, const std::string& account, const SecretBytes& secret,
               const std::string& label) override;
    bool remove(const std::string& service, const std::string& account) override;
    // Unlocks the default keyring through the service's own prompt.
    void unlock() override;

private:
    std::mutex mutex_;  // libsecret's synchronous calls run one at a time
};

}  // namespace tarnwick
