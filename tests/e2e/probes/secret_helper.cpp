// The desktop keyring as the reliability checks need it, through the
// program's own secret store:
//   secret_helper has <account>      exit 0 when the item exists, 1 when not
//   secret_helper remove <account>
//   secret_helper random <account>   stores 32 new random bytes
//   secret_helper hex <account>      prints the item's bytes in lower-case hex
#include <cstdio>
#include <cstring>
#include <string>

#include "models/EncryptionKeyManager.hpp"
#include "models/KeychainStore.hpp"
#include "platform/linux/LibsecretSecretStore.hpp"

using namespace tarnwick;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: secret_helper has|remove|random|hex <account>\n", stderr);
        return 2;
    }
    const std::string command = argv[1], account = argv[2];
    try {
        LibsecretSecretStore store;
        if (command == "has") return store.read(KeychainStore::kService, account) ? 0 : 1;
        if (command == "remove") {
            store.remove(KeychainStore::kService, account);
            return 0;
        }
        if (command == "hex") {
            const auto secret = store.read(KeychainStore::kService, account);
            if (!secret) return 1;
            for (const auto byte : *secret) std::printf("%02x", byte);
            std::printf("\n");
            return 0;
        }
        if (command == "random") {
            store.write(KeychainStore::kService, account, EncryptionKeyManager::generateRandomBytes(32), "test");
            return 0;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "secret_helper: %s\n", error.what());
        return 3;
    }
    std::fputs("unknown command\n", stderr);
    return 2;
}
