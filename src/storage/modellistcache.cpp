// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "storage/modellistcache.h"

#include "base/privatepath.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
constexpr int formatVersion = 1;

QJsonObject toJson(const ListedModel &model)
{
    QJsonObject object{{u"id"_s, model.id}};
    if (!model.label.isEmpty())
        object.insert(u"label"_s, model.label);
    if (model.shutdownDate.isValid())
        object.insert(u"shutdownDate"_s, model.shutdownDate.toString(Qt::ISODate));
    if (!model.aliases.isEmpty())
        object.insert(u"aliases"_s, QJsonArray::fromStringList(model.aliases));
    return object;
}

ListedModel fromJson(const QJsonObject &object)
{
    ListedModel model{object.value("id"_L1).toString(),
                      object.value("label"_L1).toString(),
                      QDate::fromString(object.value("shutdownDate"_L1).toString(), Qt::ISODate),
                      {}};
    for (const QJsonValue alias : object.value("aliases"_L1).toArray())
        model.aliases.append(alias.toString());
    return model;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

QString ModelListCache::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           u"/Velmorra/model-lists.json"_s;
}

QMap<QString, ModelListCache::Entry> ModelListCache::load()
{
    QMap<QString, Entry> entries;
    const QByteArray path = QFile::encodeName(filePath());
    // Not a FIFO or a link put in its place: only a regular file, read without blocking.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return entries;
    QFile file;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxFileBytes ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return entries;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.read(maxFileBytes + 1));
    const QJsonObject root = document.object();
    if (root.value("version"_L1).toInt() != formatVersion)
        return entries;
    const QJsonObject services = root.value("services"_L1).toObject();
    for (auto it = services.constBegin(); it != services.constEnd(); ++it) {
        const QJsonObject service = it.value().toObject();
        Entry entry;
        entry.checkedAt =
            QDateTime::fromString(service.value("checkedAt"_L1).toString(), Qt::ISODate);
        if (!entry.checkedAt.isValid())
            continue;
        for (const QJsonValue model : service.value("models"_L1).toArray()) {
            ListedModel listed = fromJson(model.toObject());
            if (!listed.id.isEmpty())
                entry.models.append(listed);
        }
        entries.insert(it.key(), entry);
    }
    return entries;
}

QString ModelListCache::store(const QMap<QString, Entry> &entries)
{
    QJsonObject services;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        QJsonArray models;
        for (const ListedModel &model : it.value().models)
            models.append(toJson(model));
        services.insert(it.key(), QJsonObject{{u"checkedAt"_s,
                                               it.value().checkedAt.toUTC().toString(Qt::ISODate)},
                                              {u"models"_s, models}});
    }
    const QByteArray bytes =
        QJsonDocument(QJsonObject{{u"version"_s, formatVersion}, {u"services"_s, services}})
            .toJson(QJsonDocument::Compact);
    if (bytes.size() > maxFileBytes)
        return u"the model lists are too large to keep"_s;

    const QString path = filePath();
    PrivatePath::makeFolder(QFileInfo(path).absolutePath());
    if (const int error = PrivatePath::replaceFile(path, bytes, PrivatePath::ownerFile))
        return systemError(error);
    return {};
}
