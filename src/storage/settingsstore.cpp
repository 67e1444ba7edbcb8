#include "settingsstore.h"

#include "storeevents.h"

#include <QSettings>

namespace {
QSettings openSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velmorra"),
                     QStringLiteral("Velmorra"));
}
} // namespace

std::optional<QString> SettingsStore::string(const QString &key)
{
    const QVariant value = openSettings().value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

bool SettingsStore::boolean(const QString &key)
{
    return openSettings().value(key, false).toBool();
}

qint64 SettingsStore::integer(const QString &key)
{
    bool ok = false;
    const qint64 value = openSettings().value(key).toLongLong(&ok);
    return ok ? value : 0;
}

void SettingsStore::setValue(const QString &key, const QVariant &value)
{
    {
        QSettings settings = openSettings();
        settings.setValue(key, value);
    }
    emit StoreEvents::instance()->settingChanged(key);
}

void SettingsStore::remove(const QString &key)
{
    {
        QSettings settings = openSettings();
        settings.remove(key);
    }
    emit StoreEvents::instance()->settingChanged(key);
}
