#include "keychain.h"

#include "legacycredentialstore.h"

#include <QFuture>

// Placeholder until the key file lands.
void Keychain::save(const QString &, const QString &) {}
std::optional<QString> Keychain::load(const QString &)
{
    return std::nullopt;
}
void Keychain::remove(const QString &) {}
QString Keychain::filePath()
{
    return {};
}

QFuture<void> Keychain::migrateLegacyKey(std::shared_ptr<LegacyCredentialStore>)
{
    return QtFuture::makeReadyFuture();
}
