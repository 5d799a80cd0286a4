#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace wx {

// Small secrets kept as bytes under text keys. Calls are synchronous; failures throw.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Stores data under key, replacing what was there.
    virtual void save(const QByteArray& data, const QString& key) = 0;
    // The bytes under key, or nothing when none are stored.
    virtual std::optional<QByteArray> load(const QString& key) = 0;
    // Removes what is stored under key; a key with nothing stored is no error.
    virtual void delete_(const QString& key) = 0;
};

} // namespace wx
