#include "historymodel.h"

#include "imagestore.h"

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

void HistoryModel::setUrls(const QList<QUrl> &urls)
{
    // Placeholder: a whole reset until the row-diffing lands.
    beginResetModel();
    m_urls = urls;
    endResetModel();
    emit countChanged();
}
