#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/fake/InMemorySecretStore.hpp"
#include "platform/linux/LibsecretSecretStore.hpp"

using namespace tarnwick;

namespace {

// The same contract holds for the real store and the fake.
void expectRoundTrip(SecretStore& store) {
    const std::string service = "com.tarnwick.app.test";
    const SecretBytes key = {0x00, 0x01, 0xfe, 0xff, 0x00, 0x7f};  // binary, with NUL bytes
    store.remove(service, "database-encryption-key");
    EXPECT_EQ(store.read(service, "database-encryption-key"), std::nullopt);

    store.write(service, "database-encryption-key", key, "Tarnwick database key");
    EXPECT_EQ(store.read(service, "database-encryption-key"), key);
    EXPECT_EQ(store.read(service, "backup-derived-key"), std::nullopt);  // accounts are separate
    EXPECT_EQ(store.read("com.tarnwick.other", "database-encryption-key"), std::nullopt);

    const SecretBytes replaced = {9, 8, 7};
    store.write(service, "database-encryption-key", replaced, "Tarnwick database key");
    EXPECT_EQ(store.read(service, "database-encryption-key"), replaced);

    EXPECT_TRUE(store.remove(service, "database-encryption-key"));
    EXPECT_FALSE(store.remove(service, "database-encryption-key"));
    EXPECT_EQ(store.read(service, "database-encryption-key"), std::nullopt);
}

std::string secretServiceMode() {
    const char* mode = std::getenv("TARNWICK_TEST_SECRET_SERVICE");
    return mode ? mode : "";
}

}  // namespace

TEST(InMemorySecretStore, KeepsTheSecretStoreContract) {
    InMemorySecretStore store;
    expectRoundTrip(store);
}

TEST(InMemorySecretStore, InjectedFailuresAreErrorsNotMissingItems) {
    InMemorySecretStore store;
    store.write("s", "a", {1}, "label");
    store.failWith(SecretStoreError::Kind::locked);
    try {
        store.read("s", "a");
        FAIL() << "a failing store must throw";
    } catch (const SecretStoreError& e) {
        EXPECT_EQ(e.kind(), SecretStoreError::Kind::locked);
    }
    store.failWith(std::nullopt);
    EXPECT_EQ(store.read("s", "a"), SecretBytes{1});
}

// Runs inside a private D-Bus session with an unlocked gnome-keyring.
TEST(LibsecretSecretStore, KeepsTheSecretStoreContractInARealKeyring) {
    if (secretServiceMode() != "running") GTEST_SKIP() << "needs a keyring in a private D-Bus session";
    LibsecretSecretStore store;
    expectRoundTrip(store);
}

// Runs inside a private D-Bus session where no secret service exists.
TEST(LibsecretSecretStore, AMissingSecretServiceIsAnErrorForEveryCall) {
    if (secretServiceMode() != "absent") GTEST_SKIP() << "needs a D-Bus session without a secret service";
    LibsecretSecretStore store;
    for (int call = 0; call < 3; ++call) {
        try {
            switch (call) {
            case 0: store.read("com.tarnwick.app", "database-encryption-key"); break;
            case 1: store.write("com.tarnwick.app", "database-encryption-key", {1, 2}, "label"); break;
            default: store.remove("com.tarnwick.app", "database-encryption-key"); break;
            }
            FAIL() << "call " << call << " succeeded without a secret service";
        } catch (const SecretStoreError& e) {
            EXPECT_EQ(e.kind(), SecretStoreError::Kind::unavailable) << call << ": " << e.what();
        }
    }
}
