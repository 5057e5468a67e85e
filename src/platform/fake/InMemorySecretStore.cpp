#include "platform/fake/InMemorySecretStore.hpp"

namespace tarnwick {

void InMemorySecretStore::throwIfFailing() const {
    if (failure_) throw SecretStoreError(*failure_, "The secret store is failing on purpose (test).");
}

std::optional<SecretBytes> InMemorySecretStore::read(const std::string& service, const std::string& account) {
    std::lock_guard lock(mutex_);
    throwIfFailing();
    auto it = items_.find({service, account});
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

void InMemorySecretStore::write(const std::string& service, const std::string& account, const SecretBytes& secret,
                                const std::string&) {
    std::lock_guard lock(mutex_);
    throwIfFailing();
    items_[{service, account}] = secret;
}

bool InMemorySecretStore::remove(const std::string& service, const std::string& account) {
    std::lock_guard lock(mutex_);
    throwIfFailing();
    return items_.erase({service, account}) > 0;
}

void InMemorySecretStore::failWith(std::optional<SecretStoreError::Kind> kind) {
    std::lock_guard lock(mutex_);
    failure_ = kind;
}

std::size_t InMemorySecretStore::itemCount() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

}  // namespace tarnwick
