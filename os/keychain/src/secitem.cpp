/*
 * Implements the keychain item calls on top of the Secret Service layer: each call checks that its
 * query's fields fit the operation, turns service, account and accessGroup into UTF-8 attributes,
 * and returns the layer's status as it is.
 */
#include "os/keychain/secitem.h"

#include "secretservice.h"

using namespace Qt::Literals::StringLiterals;

namespace os {
namespace {

// An absent text stays absent, so the attribute is left out and matches any value.
std::optional<std::string> utf8(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    return text->toStdString();
}

secretservice::ItemAttributes itemAttributes(const SecItemQuery& query) {
    return {utf8(query.service), utf8(query.account), utf8(query.accessGroup)};
}

// What the desktop's keyring manager shows for the item; never the secret.
std::string labelOf(const SecItemQuery& query) {
    return u"%1 (%2)"_s.arg(query.service.value_or(QString()), query.account.value_or(QString())).toStdString();
}

} // namespace

OSStatus SecItemAdd(const SecItemQuery& attributes) {
    // Adding needs the secret and returns nothing, so a query without valueData or one asking for
    // returnData is errSecParam.
    if (!attributes.valueData || attributes.returnData)
        return errSecParam;
    const QByteArray& data = *attributes.valueData;
    return secretservice::addItem(itemAttributes(attributes), labelOf(attributes),
                                  std::string(data.constData(), std::size_t(data.size())));
}

OSStatus SecItemCopyMatching(const SecItemQuery& query, std::optional<QByteArray>* result) {
    if (query.valueData || (query.returnData && !result))
        return errSecParam;
    std::string secret;
    const OSStatus status = secretservice::copyFirstItem(itemAttributes(query), query.returnData ? &secret : nullptr);
    // *result is written only on success; on any failure it keeps whatever it held before.
    if (status == errSecSuccess && query.returnData)
        *result = QByteArray(secret.data(), qsizetype(secret.size()));
    return status;
}

OSStatus SecItemDelete(const SecItemQuery& query) {
    if (query.valueData || query.returnData)
        return errSecParam;
    return secretservice::deleteItems(itemAttributes(query));
}

} // namespace os
