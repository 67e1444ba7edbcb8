// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/historymodel.h"

#include <QHash>

#include <algorithm>

HistoryModel::HistoryModel(QObject *parent)
    : QAbstractListModel(parent)
{}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_pictures.size());
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ImageStore::Picture &picture = m_pictures.at(index.row());
    switch (role) {
    case UrlRole:
        return picture.url;
    case PathRole:
        return picture.url.toLocalFile();
    case CreatedRole:
        return picture.created;
    }
    return {};
}

QHash<int, QByteArray> HistoryModel::roleNames() const
{
    return {{UrlRole, "url"}, {PathRole, "path"}, {CreatedRole, "created"}};
}

QList<QUrl> HistoryModel::urls() const
{
    QList<QUrl> urls;
    urls.reserve(m_pictures.size());
    for (const ImageStore::Picture &picture : m_pictures)
        urls.append(picture.url);
    return urls;
}

// Turns the current list into `pictures` with row removals, moves and insertions only, so a view
// keeps the delegate of every picture that stays. A reload usually adds one picture on top or
// drops one, which costs a single row signal. Rows are matched by URL; a kept row whose date
// changed reports it.
void HistoryModel::setPictures(const QList<ImageStore::Picture> &pictures)
{
    const qsizetype oldCount = m_pictures.size();
    if (applyAsOneRun(pictures)) {
        if (m_pictures.size() != oldCount)
            emit countChanged();
        return;
    }

    // Keep as many occurrences of each URL as the new list holds; remove the rest, last first.
    QHash<QUrl, qsizetype> wanted;
    for (const ImageStore::Picture &picture : pictures)
        ++wanted[picture.url];
    QList<bool> keep(m_pictures.size(), false);
    for (qsizetype i = 0; i < m_pictures.size(); ++i) {
        auto it = wanted.find(m_pictures.at(i).url);
        if (it != wanted.end() && *it > 0) {
            keep[i] = true;
            --*it;
        }
    }
    for (qsizetype end = m_pictures.size(); end > 0;) {
        if (keep.at(end - 1)) {
            --end;
            continue;
        }
        qsizetype first = end - 1;
        while (first > 0 && !keep.at(first - 1))
            --first;
        beginRemoveRows({}, int(first), int(end - 1));
        m_pictures.remove(first, end - first);
        endRemoveRows();
        end = first;
    }

    // Walk the new order: rows already in place stay, rows further down move up, new ones are
    // inserted in runs. `pending` counts the URLs still at or below row i.
    QHash<QUrl, qsizetype> pending;
    for (const ImageStore::Picture &picture : std::as_const(m_pictures))
        ++pending[picture.url];
    const auto rowOf = [this](const QUrl &url, qsizetype from) {
        for (qsizetype row = from; row < m_pictures.size(); ++row) {
            if (m_pictures.at(row).url == url)
                return row;
        }
        return qsizetype(-1);
    };
    for (qsizetype i = 0; i < pictures.size();) {
        const ImageStore::Picture &picture = pictures.at(i);
        if (i < m_pictures.size() && m_pictures.at(i).url == picture.url) {
            --pending[picture.url];
            updateDate(i, picture.created);
            ++i;
            continue;
        }
        if (pending.value(picture.url) > 0) {
            const qsizetype from = rowOf(picture.url, i + 1);
            beginMoveRows({}, int(from), int(from), {}, int(i));
            m_pictures.move(from, i);
            endMoveRows();
            --pending[picture.url];
            updateDate(i, picture.created);
            ++i;
            continue;
        }
        qsizetype last = i;
        while (last + 1 < pictures.size() && pending.value(pictures.at(last + 1).url) == 0)
            ++last;
        beginInsertRows({}, int(i), int(last));
        for (qsizetype k = i; k <= last; ++k)
            m_pictures.insert(k, pictures.at(k));
        endInsertRows();
        i = last + 1;
    }

    if (m_pictures.size() != oldCount)
        emit countChanged();
}

// The usual reload at thousands of pictures: the same list, or one run of rows added or gone.
// Found by comparing from both ends, without hashing every URL; anything else is left to the
// general walk.
bool HistoryModel::applyAsOneRun(const QList<ImageStore::Picture> &pictures)
{
    const qsizetype oldCount = m_pictures.size();
    const qsizetype newCount = pictures.size();
    const qsizetype shorter = std::min(oldCount, newCount);
    qsizetype prefix = 0;
    while (prefix < shorter && m_pictures.at(prefix).url == pictures.at(prefix).url)
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           m_pictures.at(oldCount - 1 - suffix).url == pictures.at(newCount - 1 - suffix).url)
        ++suffix;
    if (prefix + suffix != shorter)
        return false;

    // Kept rows first, at the rows they have now.
    for (qsizetype row = 0; row < prefix; ++row)
        updateDate(row, pictures.at(row).created);
    for (qsizetype k = 0; k < suffix; ++k)
        updateDate(oldCount - 1 - k, pictures.at(newCount - 1 - k).created);
    if (newCount > oldCount) {
        beginInsertRows({}, int(prefix), int(prefix + newCount - oldCount - 1));
        m_pictures.insert(prefix, newCount - oldCount, {});
        for (qsizetype row = prefix; row < prefix + newCount - oldCount; ++row)
            m_pictures[row] = pictures.at(row);
        endInsertRows();
    } else if (oldCount > newCount) {
        beginRemoveRows({}, int(prefix), int(prefix + oldCount - newCount - 1));
        m_pictures.remove(prefix, oldCount - newCount);
        endRemoveRows();
    }
    return true;
}

void HistoryModel::insertPicture(const ImageStore::Picture &picture)
{
    const qsizetype oldCount = m_pictures.size();
    for (qsizetype row = m_pictures.size() - 1; row >= 0; --row) {
        if (m_pictures.at(row).url != picture.url)
            continue;
        beginRemoveRows({}, int(row), int(row));
        m_pictures.remove(row);
        endRemoveRows();
    }
    // Newest first; an invalid date sorts below every valid one.
    const auto below = [&picture](const ImageStore::Picture &listed) {
        if (!listed.created.isValid())
            return true;
        return picture.created.isValid() && listed.created <= picture.created;
    };
    const qsizetype row =
        std::find_if(m_pictures.cbegin(), m_pictures.cend(), below) - m_pictures.cbegin();
    beginInsertRows({}, int(row), int(row));
    m_pictures.insert(row, picture);
    endInsertRows();
    if (m_pictures.size() != oldCount)
        emit countChanged();
}

bool HistoryModel::removePicture(const QUrl &url)
{
    bool removed = false;
    for (qsizetype row = m_pictures.size() - 1; row >= 0; --row) {
        if (m_pictures.at(row).url != url)
            continue;
        beginRemoveRows({}, int(row), int(row));
        m_pictures.remove(row);
        endRemoveRows();
        removed = true;
    }
    if (removed)
        emit countChanged();
    return removed;
}

void HistoryModel::updateDate(qsizetype row, const QDateTime &created)
{
    if (m_pictures.at(row).created == created)
        return;
    m_pictures[row].created = created;
    const QModelIndex changed = index(int(row));
    emit dataChanged(changed, changed, {CreatedRole});
}
