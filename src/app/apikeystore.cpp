// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/apikeystore.h"

#include "storage/keychain.h"

ApiKeyStore::ApiKeyStore(QObject *parent)
    : QObject(parent)
{}

QString ApiKeyStore::save(const QString &key, const QString &providerId)
{
    return Keychain::save(key, providerId);
}

QUrl ApiKeyStore::keyPage(const QString &providerId)
{
    if (providerId == u"gemini")
        return QUrl(QStringLiteral("https://aistudio.google.com/apikey"));
    if (providerId == u"grok")
        return QUrl(QStringLiteral("https://console.x.ai"));
    if (providerId == u"openai")
        return QUrl(QStringLiteral("https://platform.openai.com/api-keys"));
    return {};
}

QVariant ApiKeyStore::load(const QString &providerId) const
{
    const std::optional<QString> key = Keychain::load(providerId);
    return key ? QVariant(*key) : QVariant();
}

QString ApiKeyStore::remove(const QString &providerId)
{
    return Keychain::remove(providerId);
}
