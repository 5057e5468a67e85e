#include <gtest/gtest.h>

#include "models/EncryptionKeyManager.hpp"
#include "models/KeychainStore.hpp"
#include "platform/fake/InMemorySecretStore.hpp"

using namespace tarnwick;

namespace {

constexpr const char* kService = KeychainStore::kService;
constexpr const char* kAccount = KeychainStore::kDatabaseKeyAccount;

TEST(KeychainStore, ItemsAreAddedReadSavedAndDeleted) {
    InMemorySecretStore secrets;
    KeychainStore keychain(secrets);
    EXPECT_EQ(keychain.read(kService, kAccount), std::nullopt);

    keychain.add({1, 2, 3}, kService, kAccount);
    EXPECT_EQ(keychain.read(kService, kAccount), (SecretBytes{1, 2, 3}));
    EXPECT_EQ(keychain.read(KeychainStore::kLegacyService, kAccount), std::nullopt);

    keychain.save({4}, kService, kAccount);
    EXPECT_EQ(keychain.read(kService, kAccount), (SecretBytes{4}));
    EXPECT_EQ(secrets.itemCount(), 1u);

    keychain.remove(kService, kAccount);
    keychain.remove(kService, kAccount);  // a missing item deletes fine
    EXPECT_EQ(keychain.read(kService, kAccount), std::nullopt);
    keychain.save({5}, kService, kAccount);
    EXPECT_EQ(keychain.read(kService, kAccount), (SecretBytes{5}));
}

TEST(KeychainStore, AddingAnExistingItemOrUpdatingAMissingOneFails) {
    InMemorySecretStore secrets;
    KeychainStore keychain(secrets);
    keychain.add({1}, kService, kAccount);
    try {
        keychain.add({2}, kService, kAccount);
        FAIL();
    } catch (const KeychainStoreError& error) {
        EXPECT_EQ(error.kind(), KeychainStoreError::Kind::storeFailed);
        EXPECT_EQ(error.status(), KeychainStatus::duplicateItem);
        EXPECT_STREQ(error.what(), "Keychain store failed (OSStatus -25299)");
    }
    EXPECT_EQ(keychain.read(kService, kAccount), (SecretBytes{1}));

    try {
        keychain.update({3}, kService, "other-account");
        FAIL();
    } catch (const KeychainStoreError& error) {
        EXPECT_EQ(error.kind(), KeychainStoreError::Kind::updateFailed);
        EXPECT_STREQ(error.what(), "Keychain update failed (OSStatus -25300)");
    }
}

TEST(KeychainStore, AFailingSecretServiceIsAnErrorNeverAMissingItem) {
    struct Case {
        SecretStoreError::Kind failure;
        std::int32_t status;
    };
    for (const Case& c : {Case{SecretStoreError::Kind::unavailable, KeychainStatus::serviceUnavailable},
                          Case{SecretStoreError::Kind::locked, KeychainStatus::keyringLocked},
                          Case{SecretStoreError::Kind::failed, KeychainStatus::serviceFailed}}) {
        InMemorySecretStore secrets;
        KeychainStore keychain(secrets);
        secrets.failWith(c.failure);
        using Kind = KeychainStoreError::Kind;
        const std::pair<Kind, std::function<void()>> operations[] = {
            {Kind::retrieveFailed, [&] { keychain.read(kService, kAccount); }},
            {Kind::storeFailed, [&] { keychain.add({1}, kService, kAccount); }},
            {Kind::retrieveFailed, [&] { keychain.save({1}, kService, kAccount); }},
            {Kind::updateFailed, [&] { keychain.update({1}, kService, kAccount); }},
            {Kind::deleteFailed, [&] { keychain.remove(kService, kAccount); }},
        };
        for (const auto& [kind, operation] : operations) {
            try {
                operation();
                ADD_FAILURE() << "no error";
            } catch (const KeychainStoreError& error) {
                EXPECT_EQ(error.kind(), kind);
                EXPECT_EQ(error.status(), c.status);
                EXPECT_FALSE(error.detail().empty());
            }
        }
    }
}

TEST(EncryptionKeyManager, RandomBytesAndUUIDs) {
    const auto first = EncryptionKeyManager::generateRandomBytes(32);
    const auto second = EncryptionKeyManager::generateRandomBytes(32);
    EXPECT_EQ(first.size(), 32u);
    EXPECT_NE(first, second);
    EXPECT_TRUE(EncryptionKeyManager::generateRandomBytes(0).empty());

    const std::string uuid = EncryptionKeyManager::makeUUIDString();
    ASSERT_EQ(uuid.size(), 36u);
    EXPECT_EQ(uuid[8], '-');
    EXPECT_EQ(uuid[14], '4');
    EXPECT_EQ(uuid.find_first_not_of("0123456789ABCDEF-"), std::string::npos);
    EXPECT_NE(uuid, EncryptionKeyManager::makeUUIDString());
}

}  // namespace
