// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "storage/imagestore.h"

#include <QAbstractListModel>
#include <QList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The gallery's list of stored pictures, with the dates the folder's listing gave them. A new
// list is applied as row removals, moves and insertions, so views keep the delegates (and their
// state) of pictures that stay.
class HistoryModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the manager")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        UrlRole = Qt::UserRole + 1,
        PathRole,
        CreatedRole, // QDateTime: the creation date the listing read (invalid when unreadable)
    };
    Q_ENUM(Role)

    explicit HistoryModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setPictures(const QList<ImageStore::Picture> &pictures);
    // One row, placed by its date as the listing would place it (above pictures of the same
    // date); a row of the same URL goes first.
    void insertPicture(const ImageStore::Picture &picture);
    // The rows of `url`; false when there were none.
    bool removePicture(const QUrl &url);
    QList<QUrl> urls() const;

signals:
    void countChanged();

private:
    bool applyAsOneRun(const QList<ImageStore::Picture> &pictures);
    void updateDate(qsizetype row, const QDateTime &created);

    QList<ImageStore::Picture> m_pictures;
};
