// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// What the key file holds: one JSON object whose members are API keys, as strings.
class KeyFile
{
public:
    QMap<QString, QString> keys;
    // There is something in the file, but not a map of strings: it must be kept.
    bool damaged = false;

    // An empty file holds no keys; anything else that is no JSON object of strings is damaged,
    // and one bad member damages the whole file.
    static KeyFile parse(const QByteArray &bytes);
    // Compact UTF-8, members sorted by name.
    static QByteArray serialize(const QMap<QString, QString> &keys);
};
