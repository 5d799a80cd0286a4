#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QSettings;

namespace os {

// A small persistent key-value store for an app's preferences, kept as a QSettings file
// in the XDG config location. Values are bytes; every change is written to disk at
// once, so it survives the process being killed right after. Use on one thread.
class UserDefaults {
public:
    // The running application's store: $XDG_CONFIG_HOME/<organization>/<application>.conf,
    // named after the QCoreApplication's organization and application names.
    static UserDefaults& standard();

    // A store of its own on the given file (tests use an isolated one).
    explicit UserDefaults(const QString& filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The bytes stored under key; none when the key is missing or holds no bytes (a text,
    // for example).
    std::optional<QByteArray> data(const QString& key) const;
    void set(const QByteArray& data, const QString& key);
    void removeObject(const QString& key);

    QString fileName() const;

private:
    explicit UserDefaults(std::unique_ptr<QSettings> settings);
    std::unique_ptr<QSettings> settings_;
};

} // namespace os
