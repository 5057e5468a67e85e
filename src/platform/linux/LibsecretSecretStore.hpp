#pragma once

#include <mutex>
#include <thread>

#include "platform/SecretStore.hpp"

namespace tarnwick {

// Secrets in the desktop's Secret Service (gnome-keyring, KWallet's bridge,
// KeePassXC) through libsecret, one item per service and account. A missing or
// locked service is an error for the caller; nothing is kept anywhere else.
class LibsecretSecretStore final : public SecretStore {
public:
    LibsecretSecretStore() = default;
    ~LibsecretSecretStore() override;
    LibsecretSecretStore(const LibsecretSecretStore&) = delete;
    LibsecretSecretStore& operator=(const LibsecretSecretStore&) = delete;

    // Opens the connection to the service (the bus, its session and the key
    // exchange) on a thread of its own, so that the first call does not pay
    // for it; every call waits for it. Its failure is the first call's to report.
    void connectAhead();

    std::optional<SecretBytes> read(const std::string& service, const std::string& account) override;
    void write(const std::string& service, const std::string& account, const SecretBytes& secret,
               const std::string& label) override;
    bool remove(const std::string& service, const std::string& account) override;
    // Unlocks the default keyring through the service's own prompt.
    void unlock() override;

private:
    void awaitConnectAhead();

    std::mutex mutex_;  // libsecret's synchronous calls run one at a time
    std::mutex connectingMutex_;
    std::thread connecting_;
};

}  // namespace tarnwick
