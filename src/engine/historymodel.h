#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The gallery's list of stored pictures. A new list is applied as row removals and insertions,
// so views keep the delegates (and their state) of pictures that stay.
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
        CreatedRole, // QDateTime: the file's creation date (invalid when unreadable)
    };
    Q_ENUM(Role)

    explicit HistoryModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setUrls(const QList<QUrl> &urls);
    QList<QUrl> urls() const { return m_urls; }

signals:
    void countChanged();

private:
    QList<QUrl> m_urls;
};
