#include "imagestore.h"

// Placeholder until the picture folder lands.
QString ImageStore::directory()
{
    return {};
}
std::optional<QUrl> ImageStore::save(const QByteArray &, const QString &)
{
    return std::nullopt;
}
QList<QUrl> ImageStore::allImages()
{
    return {};
}
void ImageStore::remove(const QUrl &) {}
QDateTime ImageStore::creationDate(const QString &)
{
    return {};
}
