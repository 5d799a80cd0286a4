#include "os/userdefaults/userdefaults.h"

#include <QCoreApplication>
#include <QSettings>

namespace os {

UserDefaults& UserDefaults::standard() {
    // Never destroyed: it may be used until the very end of the process.
    static UserDefaults* const store = new UserDefaults(std::make_unique<QSettings>(
        QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName(),
        QCoreApplication::applicationName()));
    return *store;
}

UserDefaults::UserDefaults(const QString& filePath)
    : UserDefaults(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

UserDefaults::UserDefaults(std::unique_ptr<QSettings> settings)
    : settings_(std::move(settings)) {}

UserDefaults::~UserDefaults() = default;

std::optional<QByteArray> UserDefaults::data(const QString& key) const {
    const QVariant value = settings_->value(key);
    if (value.metaType().id() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

void UserDefaults::set(const QByteArray& data, const QString& key) {
    settings_->setValue(key, data);
    settings_->sync();
}

void UserDefaults::removeObject(const QString& key) {
    settings_->remove(key);
    settings_->sync();
}

QString UserDefaults::fileName() const {
    return settings_->fileName();
}

} // namespace os
