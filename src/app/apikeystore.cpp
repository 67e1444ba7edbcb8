#include "app/apikeystore.h"

#include "storage/keychain.h"

ApiKeyStore::ApiKeyStore(QObject *parent)
    : QObject(parent)
{}

QString ApiKeyStore::save(const QString &key, const QString &providerId)
{
    return Keychain::save(key, providerId);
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
