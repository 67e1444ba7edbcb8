// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// The per-user settings store (QSettings, organisation and application "Velmorra").
// Every write announces itself through StoreEvents::settingChanged. Writes reach the file from
// the event loop soon after, or at sync().
class SettingsStore
{
public:
    static QVariant value(const QString &key); // invalid when absent
    static std::optional<QString> string(const QString &key);
    // A boolean, a number (non-zero is true) or the words true/yes/false/no in any case; absent
    // or anything else reads as false.
    static bool boolean(const QString &key);
    // The same, for a switch that is on unless turned off: absent or unreadable reads as
    // `fallback`.
    static bool boolean(const QString &key, bool fallback);
    static qint64 integer(const QString &key); // absent or not a number reads as 0
    static void setValue(const QString &key, const QVariant &value);
    static void remove(const QString &key);
    // Writes pending changes to the file now, for a reader that opens the file itself.
    static void sync();
};
