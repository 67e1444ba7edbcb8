// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/settingsstore.h"

#include "base/privatepath.h"
#include "base/storeevents.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QThread>

#include <cmath>
#include <mutex>

namespace {
// Before the first write creates them: QSettings would make the folder and the file with the
// umask's modes, and another user who can change the file can point the service hosts, and with
// them the API keys, anywhere.
void makePrivate(const QSettings &settings)
{
    static std::once_flag once;
    std::call_once(once, [&] {
        const QString file = settings.fileName();
        PrivatePath::makeFolder(QFileInfo(file).absolutePath());
        PrivatePath::makeFile(file);
    });
}

QSettings *sharedSettings()
{
    // One instance for the main thread: a QSettings of its own per call wrote the file out (two
    // fdatasync and a rename) as it went, on every keystroke in the prompt. This one writes from
    // the event loop shortly after a change, at quit and at exit.
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        return nullptr;
    static QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                              QStringLiteral("Velmorra"), QStringLiteral("Velmorra"));
    static const bool flushesAtQuit = app && QObject::connect(app, &QCoreApplication::aboutToQuit,
                                                              &settings, [] { settings.sync(); });
    Q_UNUSED(flushesAtQuit);
    makePrivate(settings);
    return &settings;
}

// Other threads get an instance of their own; it shares the in-memory file with the main one.
template<typename Use> auto withSettings(Use use)
{
    if (QSettings *shared = sharedSettings())
        return use(*shared);
    QSettings own(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velmorra"),
                  QStringLiteral("Velmorra"));
    makePrivate(own);
    return use(own);
}
} // namespace

QVariant SettingsStore::value(const QString &key)
{
    return withSettings([&](QSettings &settings) { return settings.value(key); });
}

std::optional<QString> SettingsStore::string(const QString &key)
{
    const QVariant value = SettingsStore::value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

namespace {
// Only what means on or off: a boolean, a number (non-zero is on) or one of the words
// true/yes/false/no. QVariant would take any other text, and a rectangle, as on.
std::optional<bool> asBoolean(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble() != 0;
    case QMetaType::QString:
        break;
    default:
        return std::nullopt;
    }
    const QString text = value.toString().trimmed();
    if (text.compare(u"true", Qt::CaseInsensitive) == 0 ||
        text.compare(u"yes", Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(u"false", Qt::CaseInsensitive) == 0 ||
        text.compare(u"no", Qt::CaseInsensitive) == 0)
        return false;
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    if (!isNumber || !std::isfinite(number))
        return std::nullopt;
    return number != 0;
}
} // namespace

bool SettingsStore::boolean(const QString &key)
{
    return asBoolean(SettingsStore::value(key)).value_or(false);
}

bool SettingsStore::boolean(const QString &key, bool fallback)
{
    return asBoolean(SettingsStore::value(key)).value_or(fallback);
}

qint64 SettingsStore::integer(const QString &key)
{
    bool ok = false;
    const qint64 value =
        withSettings([&](QSettings &settings) { return settings.value(key).toLongLong(&ok); });
    return ok ? value : 0;
}

void SettingsStore::setValue(const QString &key, const QVariant &value)
{
    withSettings([&](QSettings &settings) { settings.setValue(key, value); });
    emit StoreEvents::instance()->settingChanged(key);
}

void SettingsStore::remove(const QString &key)
{
    withSettings([&](QSettings &settings) { settings.remove(key); });
    emit StoreEvents::instance()->settingChanged(key);
}

void SettingsStore::sync()
{
    withSettings([](QSettings &settings) { settings.sync(); });
}
