#include "engine/historymodel.h"

#include "storage/imagestore.h"

#include <QHash>

HistoryModel::HistoryModel(QObject *parent)
    : QAbstractListModel(parent)
{}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_urls.size());
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QUrl &url = m_urls.at(index.row());
    switch (role) {
    case UrlRole:
        return url;
    case PathRole:
        return url.toLocalFile();
    case CreatedRole:
        return ImageStore::creationDate(url.toLocalFile());
    }
    return {};
}

QHash<int, QByteArray> HistoryModel::roleNames() const
{
    return {{UrlRole, "url"}, {PathRole, "path"}, {CreatedRole, "created"}};
}

// Turns the current list into `urls` with row removals, moves and insertions only, so a view
// keeps the delegate of every picture that stays. A reload usually adds one picture on top or
// drops one, which costs a single row signal.
void HistoryModel::setUrls(const QList<QUrl> &urls)
{
    const qsizetype oldCount = m_urls.size();

    // Keep as many occurrences of each URL as the new list holds; remove the rest, last first.
    QHash<QUrl, qsizetype> wanted;
    for (const QUrl &url : urls)
        ++wanted[url];
    QList<bool> keep(m_urls.size(), false);
    for (qsizetype i = 0; i < m_urls.size(); ++i) {
        auto it = wanted.find(m_urls.at(i));
        if (it != wanted.end() && *it > 0) {
            keep[i] = true;
            --*it;
        }
    }
    for (qsizetype end = m_urls.size(); end > 0;) {
        if (keep.at(end - 1)) {
            --end;
            continue;
        }
        qsizetype first = end - 1;
        while (first > 0 && !keep.at(first - 1))
            --first;
        beginRemoveRows({}, int(first), int(end - 1));
        m_urls.remove(first, end - first);
        endRemoveRows();
        end = first;
    }

    // Walk the new order: rows already in place stay, rows further down move up, new ones are
    // inserted in runs. `pending` counts the URLs still at or below row i.
    QHash<QUrl, qsizetype> pending;
    for (const QUrl &url : std::as_const(m_urls))
        ++pending[url];
    for (qsizetype i = 0; i < urls.size();) {
        const QUrl &url = urls.at(i);
        if (i < m_urls.size() && m_urls.at(i) == url) {
            --pending[url];
            ++i;
            continue;
        }
        if (pending.value(url) > 0) {
            const qsizetype from = m_urls.indexOf(url, i + 1);
            beginMoveRows({}, int(from), int(from), {}, int(i));
            m_urls.move(from, i);
            endMoveRows();
            --pending[url];
            ++i;
            continue;
        }
        qsizetype last = i;
        while (last + 1 < urls.size() && pending.value(urls.at(last + 1)) == 0)
            ++last;
        beginInsertRows({}, int(i), int(last));
        for (qsizetype k = i; k <= last; ++k)
            m_urls.insert(k, urls.at(k));
        endInsertRows();
        i = last + 1;
    }

    if (m_urls.size() != oldCount)
        emit countChanged();
}
