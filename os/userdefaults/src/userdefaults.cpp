#include "os/userdefaults/userdefaults.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QThread>

namespace os {

namespace {

// A writer that was killed between creating its lock file and writing its name into it
// leaves an empty lock, which the settings' own lock treats as stale only after 30 s:
// the next write would hold the thread that long. A lock that names its owner is left to
// the settings (a dead owner's is cleared at once); one that stays empty while a live
// writer would have filled it is removed.
void clearAbandonedLock(const QString& settingsFile) {
    const QString path = settingsFile + QStringLiteral(".lock");
    QLockFile lock(path);
    const auto named = [&] {
        qint64 pid = 0;
        QString host, app;
        return !QFileInfo::exists(path) || lock.getLockInfo(&pid, &host, &app);
    };
    if (named())
        return;
    QThread::msleep(50);
    if (!named())
        lock.removeStaleLockFile();
}

} // namespace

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
    clearAbandonedLock(settings_->fileName());
    settings_->setValue(key, data);
    settings_->sync();
}

void UserDefaults::removeObject(const QString& key) {
    clearAbandonedLock(settings_->fileName());
    settings_->remove(key);
    settings_->sync();
}

QString UserDefaults::fileName() const {
    return settings_->fileName();
}

} // namespace os
