#pragma once

#include <map>
#include <mutex>
#include <utility>

#include "platform/SecretStore.hpp"

namespace tarnwick {

// A secret store in memory, for tests. `failWith` makes every later call throw
// the given error until `failWith(std::nullopt)`.
class InMemorySecretStore final : public SecretStore {
public:
    std::optional<SecretBytes> read(const std::string& service, const std::string& account) override;
    void write(const std::string& service, const std::string& account, const SecretBytes& secret,
               const std::string& label) override;
    bool remove(const std::string& service, const std::string& account) override;

    void failWith(std::optional<SecretStoreError::Kind> kind);
    std::size_t itemCount() const;

private:
    void throwIfFailing() const;

    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, SecretBytes> items_;
    std::optional<SecretStoreError::Kind> failure_;
};

}  // namespace tarnwick
