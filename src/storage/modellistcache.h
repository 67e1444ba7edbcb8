// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "base/listedmodel.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

// The picture models each service last listed, with when it was asked, in a small file of the
// user's cache folder (0600, folder 0700). It holds no key and nothing the user typed. A damaged
// or oversized file reads as empty and is replaced at the next write.
class ModelListCache
{
public:
    struct Entry
    {
        QDateTime checkedAt;
        QList<ListedModel> models;

        friend bool operator==(const Entry &, const Entry &) = default;
    };
    // Several hundred models of three services fit many times over.
    static constexpr qint64 maxFileBytes = qint64(512) * 1024;

    static QString filePath();
    // By provider id; empty when there is no usable file.
    static QMap<QString, Entry> load();
    // Empty when written; else why not.
    static QString store(const QMap<QString, Entry> &entries);
};
