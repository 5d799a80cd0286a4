// glib stays in this file, away from Qt.
#include <libsecret/secret.h>

namespace wxtest {

bool lockSecretService() {
    GError* error = nullptr;
    // SECRET_SERVICE_LOAD_COLLECTIONS loads the collections with the proxy; without it
    // secret_service_get_collections could return none to lock.
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    if (!service) {
        g_clear_error(&error);
        return false;
    }
    GList* collections = secret_service_get_collections(service);
    // True only if at least one collection was locked; the error is cleared and the list and its
    // elements released either way.
    const bool locked = secret_service_lock_sync(service, collections, nullptr, nullptr, &error) > 0;
    g_clear_error(&error);
    g_list_free_full(collections, g_object_unref);
    g_object_unref(service);
    return locked;
}

bool deleteDefaultKeyring() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) {
        g_clear_error(&error);
        return false;
    }
    SecretCollection* keyring =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    // False when no collection has the default alias or the delete fails; keyring may be null,
    // hence the guarded unref.
    const bool deleted = keyring && secret_collection_delete_sync(keyring, nullptr, &error);
    g_clear_error(&error);
    if (keyring)
        g_object_unref(keyring);
    g_object_unref(service);
    return deleted;
}

} // namespace wxtest
