#include "platform/linux/LibsecretSecretStore.hpp"

#include <libsecret/secret.h>

#include <memory>

namespace tarnwick {

namespace {

const SecretSchema& schema() {
    static const SecretSchema value = {
        "com.tarnwick.app.Secret",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return value;
}

struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct HashTableUnref {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct ObjectUnref {
    void operator()(gpointer o) const { g_object_unref(o); }
};
struct ValueUnref {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

AttributesPtr attributes(const std::string& service, const std::string& account) {
    AttributesPtr table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(table.get(), g_strdup("service"), g_strdup(service.c_str()));
    g_hash_table_insert(table.get(), g_strdup("account"), g_strdup(account.c_str()));
    return table;
}

bool isUnavailable(const GError* error) {
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_UNKNOWN_METHOD:
            return true;
        default:
            return false;
        }
    }
    return error->domain == G_IO_ERROR;  // no session bus to connect to
}

[[noreturn]] void throwFor(const GError* error, const char* action) {
    const std::string detail = error ? error->message : "no reason given";
    if (error && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) {
        throw SecretStoreError(SecretStoreError::Kind::locked,
                               std::string("The keyring is locked, so Tarnwick could not ") + action +
                                   " its secret. Unlock the keyring and try again.");
    }
    if (error && isUnavailable(error)) {
        throw SecretStoreError(SecretStoreError::Kind::unavailable,
                               std::string("No secret service (such as GNOME Keyring) is running, so Tarnwick "
                                           "could not ") + action + " its secret: " + detail);
    }
    throw SecretStoreError(SecretStoreError::Kind::failed,
                           std::string("The secret service could not ") + action + " Tarnwick's secret: " + detail);
}

SecretService* connectService() {
    GError* raw = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
    ErrorPtr error(raw);
    if (!service) throwFor(error.get(), "read");
    return service;
}

}  // namespace

LibsecretSecretStore::~LibsecretSecretStore() {
    // A service that never answers must not hold the exit: the thread shares
    // nothing with this object.
    std::lock_guard lock(connectingMutex_);
    if (connecting_.joinable()) connecting_.detach();
}

void LibsecretSecretStore::connectAhead() {
    std::lock_guard lock(connectingMutex_);
    if (connecting_.joinable()) return;
    connecting_ = std::thread([] {
        // libsecret keeps the service it made; later calls reuse it.
        GError* raw = nullptr;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
        ErrorPtr error(raw);
        if (service) g_object_unref(service);
    });
}

void LibsecretSecretStore::awaitConnectAhead() {
    std::lock_guard lock(connectingMutex_);
    if (connecting_.joinable()) connecting_.join();
}

std::optional<SecretBytes> LibsecretSecretStore::read(const std::string& service, const std::string& account) {
    awaitConnectAhead();
    std::lock_guard lock(mutex_);
    std::unique_ptr<SecretService, ObjectUnref> connection(connectService());
    auto attrs = attributes(service, account);
    GError* raw = nullptr;
    GList* items = secret_service_search_sync(
        connection.get(), &schema(), attrs.get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr, &raw);
    ErrorPtr error(raw);
    if (error) throwFor(error.get(), "read");
    if (!items) return std::nullopt;

    std::unique_ptr<GList, void (*)(GList*)> list(items, [](GList* l) { g_list_free_full(l, g_object_unref); });
    auto* item = static_cast<SecretItem*>(items->data);
    if (secret_item_get_locked(item)) {
        throw SecretStoreError(SecretStoreError::Kind::locked,
                               "The keyring is locked, so Tarnwick could not read its secret. "
                               "Unlock the keyring and try again.");
    }
    ValuePtr value(secret_item_get_secret(item));
    if (!value) {
        throw SecretStoreError(SecretStoreError::Kind::failed,
                               "The secret service returned an item without its secret.");
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return SecretBytes(reinterpret_cast<const std::uint8_t*>(bytes),
                       reinterpret_cast<const std::uint8_t*>(bytes) + length);
}

void LibsecretSecretStore::write(const std::string& service, const std::string& account, const SecretBytes& secret,
                                 const std::string& label) {
    awaitConnectAhead();
    std::lock_guard lock(mutex_);
    auto attrs = attributes(service, account);
    ValuePtr value(secret_value_new(reinterpret_cast<const gchar*>(secret.data()),
                                    static_cast<gssize>(secret.size()), "application/octet-stream"));
    GError* raw = nullptr;
    gboolean stored = secret_password_storev_binary_sync(&schema(), attrs.get(), SECRET_COLLECTION_DEFAULT,
                                                         label.c_str(), value.get(), nullptr, &raw);
    ErrorPtr error(raw);
    if (!stored || error) throwFor(error.get(), "store");
}

bool LibsecretSecretStore::remove(const std::string& service, const std::string& account) {
    awaitConnectAhead();
    std::lock_guard lock(mutex_);
    auto attrs = attributes(service, account);
    GError* raw = nullptr;
    gboolean removed = secret_password_clearv_sync(&schema(), attrs.get(), nullptr, &raw);
    ErrorPtr error(raw);
    if (error) throwFor(error.get(), "delete");
    return removed;
}

void LibsecretSecretStore::unlock() {
    awaitConnectAhead();
    std::lock_guard lock(mutex_);
    std::unique_ptr<SecretService, ObjectUnref> connection(connectService());
    GError* raw = nullptr;
    std::unique_ptr<SecretCollection, ObjectUnref> collection(
        secret_collection_for_alias_sync(connection.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
    ErrorPtr error(raw);
    if (error) throwFor(error.get(), "unlock");
    if (!collection || !secret_collection_get_locked(collection.get())) return;
    GList objects{collection.get(), nullptr, nullptr};
    GList* unlocked = nullptr;
    raw = nullptr;
    secret_service_unlock_sync(connection.get(), &objects, nullptr, &unlocked, &raw);
    error.reset(raw);
    const bool done = unlocked != nullptr;
    g_list_free_full(unlocked, g_object_unref);
    if (error) throwFor(error.get(), "unlock");
    if (!done) {
        throw SecretStoreError(SecretStoreError::Kind::locked,
                               "The keyring stayed locked: its password was not given.");
    }
}

}  // namespace tarnwick
