// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

// Announces writes to the key file and the settings store, so that values derived from them
// (missing keys, the chosen provider) refresh wherever they are shown.
class StoreEvents : public QObject
{
    Q_OBJECT

public:
    static StoreEvents *instance();

signals:
    void keysChanged(const QString &providerId);
    void settingChanged(const QString &key);

private:
    StoreEvents() = default;
};
