// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The key file as the settings window sees it.
class ApiKeyStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ApiKeyStore(QObject *parent = nullptr);

    // Both give why the key file could not be written, or an empty text when it was.
    Q_INVOKABLE QString save(const QString &key, const QString &providerId);
    Q_INVOKABLE QString remove(const QString &providerId);
    // The stored key, or undefined when there is none.
    Q_INVOKABLE QVariant load(const QString &providerId) const;
    // The service's own page where its users make API keys; empty for an unknown id.
    Q_INVOKABLE static QUrl keyPage(const QString &providerId);
};
