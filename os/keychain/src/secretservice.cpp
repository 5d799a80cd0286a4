/*
 * Stores, finds and removes generic-password items in the Secret Service through libsecret's
 * synchronous calls. Each call builds an attribute table from the present fields of ItemAttributes
 * under one shared schema, searches with it, and turns any GError into a keychain status with
 * statusOf. Every GLib object received is held by a unique_ptr with its matching free function, so
 * each return path releases it.
 */
#include "secretservice.h"

#include <libsecret/secret.h>

#include <array>
#include <memory>
#include <utility>

namespace os::secretservice {
namespace {

// The order matches valuesOf and the schema, so index i names the same attribute in each.
constexpr std::array attributeNames{"service", "account", "accessGroup"};

SecretSchema makeSchema() {
    // Zero-initialised, so the schema's attribute slots after the third keep a null name, which
    // ends libsecret's attribute list.
    SecretSchema schema{};
    schema.name = "dev.wexfield.keychain.GenericPassword";
    schema.flags = SECRET_SCHEMA_NONE;
    for (std::size_t i = 0; i < attributeNames.size(); ++i)
        schema.attributes[i] = {attributeNames[i], SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;
}

const SecretSchema& schema() {
    // Built once on first use; every call passes this same address to libsecret.
    static const SecretSchema value = makeSchema();
    return value;
}

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct HashTableUnref {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct ValueUnref {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};
struct ObjectUnref {
    void operator()(gpointer o) const { g_object_unref(o); }
};
struct ObjectListFree {
    void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
using Error = std::unique_ptr<GError, ErrorFree>;
using HashTable = std::unique_ptr<GHashTable, HashTableUnref>;
using Value = std::unique_ptr<SecretValue, ValueUnref>;
using ObjectList = std::unique_ptr<GList, ObjectListFree>;
using Service = std::unique_ptr<SecretService, ObjectUnref>;
using Collection = std::unique_ptr<SecretCollection, ObjectUnref>;

std::array<const std::optional<std::string>*, 3> valuesOf(const ItemAttributes& attributes) {
    return {&attributes.service, &attributes.account, &attributes.accessGroup};
}

// Borrows the texts of attributes, which must outlive the table.
HashTable attributeTable(const ItemAttributes& attributes) {
    // The table has no free functions, so it neither copies nor frees its keys and values. An
    // absent attribute is not inserted, which leaves it unconstrained in a search.
    HashTable table(g_hash_table_new(g_str_hash, g_str_equal));
    const auto values = valuesOf(attributes);
    for (std::size_t i = 0; i < attributeNames.size(); ++i)
        if (*values[i])
            g_hash_table_insert(table.get(), const_cast<char*>(attributeNames[i]),
                                const_cast<char*>((*values[i])->c_str()));
    return table;
}

// The keychain status that stands for a failure reported by libsecret or D-Bus.
OSStatus statusOf(const GError& error) {
    if (error.domain == SECRET_ERROR) {
        switch (error.code) {
        case SECRET_ERROR_IS_LOCKED:
            return errSecInteractionNotAllowed;
        case SECRET_ERROR_NO_SUCH_OBJECT:
            return errSecItemNotFound;
        case SECRET_ERROR_ALREADY_EXISTS:
            return errSecDuplicateItem;
        case SECRET_ERROR_PROTOCOL:
            return errSecDecode;
        default:
            return errSecInternalComponent;
        }
    }
    // Cancellation is singled out before the wider I/O check below, which would otherwise make it
    // errSecNotAvailable.
    if (error.domain == G_IO_ERROR && error.code == G_IO_ERROR_CANCELLED)
        return errSecUserCanceled;
    if (error.domain == G_DBUS_ERROR || error.domain == G_IO_ERROR)
        return errSecNotAvailable;
    return errSecInternalComponent;
}

// The matching items; a search that fails leaves its status in *status.
ObjectList search(const ItemAttributes& attributes, SecretSearchFlags flags, OSStatus* status) {
    const HashTable table = attributeTable(attributes);
    GError* raw = nullptr;
    ObjectList items(secret_password_searchv_sync(&schema(), table.get(), flags, nullptr, &raw));
    // With no error, a null list means nothing matched; on an error the list may also be null, so
    // callers look at the status before the list.
    const Error error(raw);
    *status = error ? statusOf(*error) : items ? errSecSuccess : errSecItemNotFound;
    return items;
}

bool hasExactly(SecretRetrievable* item, const ItemAttributes& attributes) {
    const HashTable stored(secret_retrievable_get_attributes(item));
    const auto values = valuesOf(attributes);
    for (std::size_t i = 0; i < attributeNames.size(); ++i) {
        const auto* value = static_cast<const char*>(g_hash_table_lookup(stored.get(), attributeNames[i]));
        // An attribute absent from the query must also be absent from the item. Example: querying
        // service "a" with no account against an item holding account "b" finds a value where none
        // is wanted, so the result is false.
        if (bool(value) != values[i]->has_value() || (value && **values[i] != value))
            return false;
    }
    return true;
}

// A service that answers but has no collection under the alias "default" fails a store
// there as a D-Bus error (an object that does not exist), which alone reads as no service.
OSStatus storeFailure(const GError& error) {
    const OSStatus status = statusOf(error);
    if (status != errSecNotAvailable)
        return status;
    GError* raw = nullptr;
    // The service is probed only when the store failure read as unavailable; if even connecting
    // fails, that status stands.
    const Service service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw));
    Error failed(raw);
    if (!service)
        return status;
    const Collection collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
    failed.reset(raw);
    // Only a reachable service whose alias lookup gives neither a collection nor an error becomes
    // errSecNoDefaultKeychain.
    return collection || failed ? status : errSecNoDefaultKeychain;
}

} // namespace

OSStatus addItem(const ItemAttributes& attributes, const std::string& label, const std::string& secret) {
    OSStatus status = errSecSuccess;
    const ObjectList existing = search(attributes, SECRET_SEARCH_ALL, &status);
    // errSecItemNotFound is the usual case for a new item; any other failure ends the add.
    if (status != errSecSuccess && status != errSecItemNotFound)
        return status;
    // The search ignores absent attributes, so items with extra ones come back too; only a match
    // on all three, presence included, counts as a duplicate.
    for (GList* each = existing.get(); each; each = each->next)
        if (hasExactly(SECRET_RETRIEVABLE(each->data), attributes))
            return errSecDuplicateItem;

    const HashTable table = attributeTable(attributes);
    const Value value(secret_value_new(secret.data(), gssize(secret.size()), "application/octet-stream"));
    GError* raw = nullptr;
    const bool stored = secret_password_storev_binary_sync(&schema(), table.get(), SECRET_COLLECTION_DEFAULT,
                                                           label.c_str(), value.get(), nullptr, &raw);
    const Error error(raw);
    if (error)
        return storeFailure(*error);
    return stored ? errSecSuccess : errSecInternalComponent;
}

OSStatus copyFirstItem(const ItemAttributes& attributes, std::string* secret) {
    OSStatus status = errSecSuccess;
    // Asks the service to unlock a locked keyring, which may prompt the user.
    const ObjectList items =
        search(attributes, SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), &status);
    // A null secret makes this an existence check: success then only says that a match was found.
    if (status != errSecSuccess || !secret)
        return status;
    GError* raw = nullptr;
    // items is not null here, since a search with no error and no list gives errSecItemNotFound.
    const Value value(secret_retrievable_retrieve_secret_sync(SECRET_RETRIEVABLE(items->data), nullptr, &raw));
    const Error error(raw);
    if (error)
        return statusOf(*error);
    if (!value)
        return errSecInteractionNotAllowed;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // Assigned with its length, so a secret containing zero bytes comes back whole.
    secret->assign(bytes, length);
    return errSecSuccess;
}

OSStatus deleteItems(const ItemAttributes& attributes) {
    OSStatus status = errSecSuccess;
    const ObjectList items = search(attributes, SECRET_SEARCH_ALL, &status);
    // Searching first separates no match (errSecItemNotFound) from the false that clearv also
    // returns when it removes nothing.
    if (status != errSecSuccess)
        return status;
    const HashTable table = attributeTable(attributes);
    GError* raw = nullptr;
    const bool removed = secret_password_clearv_sync(&schema(), table.get(), nullptr, &raw);
    const Error error(raw);
    if (error)
        return statusOf(*error);
    // The items exist but the service removed none: their keyring stayed locked.
    return removed ? errSecSuccess : errSecInteractionNotAllowed;
}

} // namespace os::secretservice
