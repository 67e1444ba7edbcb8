// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "storage/keyfile.h"

#include <QJsonDocument>
#include <QJsonObject>

KeyFile KeyFile::parse(const QByteArray &bytes)
{
    KeyFile result;
    if (bytes.isEmpty())
        return result;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        result.damaged = true;
        return result;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) {
            result.keys.clear();
            result.damaged = true;
            return result;
        }
        result.keys.insert(it.key(), it.value().toString());
    }
    return result;
}

QByteArray KeyFile::serialize(const QMap<QString, QString> &keys)
{
    QJsonObject object;
    for (auto it = keys.begin(); it != keys.end(); ++it)
        object.insert(it.key(), it.value());
    // QJsonObject keeps its members sorted by name.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
