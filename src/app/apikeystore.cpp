#include "app/apikeystore.h"

#include "storage/keychain.h"

ApiKeyStore::ApiKeyStore(QObject *parent)
    : QObject(parent)
{}

void ApiKeyStore::save(const QString &key, const QString &providerId)
{
    Keychain::save(key, providerId);
}

QVariant ApiKeyStore::load(const QString &providerId) const
{
    const std::optional<QString> key = Keychain::load(providerId);
    return key ? QVariant(*key) : QVariant();
}

void ApiKeyStore::remove(const QString &providerId)
{
    Keychain::remove(providerId);
}
