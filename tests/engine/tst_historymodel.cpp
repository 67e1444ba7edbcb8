#include "engine/historymodel.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Lists are written as letters: "abc" is three pictures a, b, c in that order.
QList<QUrl> urlsOf(const QString &letters)
{
    QList<QUrl> urls;
    for (const QChar c : letters)
        urls.append(QUrl::fromLocalFile(QStringLiteral("/pictures/") + c + QStringLiteral(".png")));
    return urls;
}

QString lettersOf(const HistoryModel &model)
{
    QString letters;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString path = model.data(model.index(row), HistoryModel::PathRole).toString();
        letters += path.at(path.size() - 5);
    }
    return letters;
}
} // namespace

class TestHistoryModel : public QObject
{
    Q_OBJECT

private slots:
    void appliesListAsRowChanges_data();
    void appliesListAsRowChanges();
    void keepsPersistentIndexesOfRowsThatStay();
    void roles();
};

void TestHistoryModel::appliesListAsRowChanges_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("inserted"); // rows inserted, over all insert signals
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("moved");
    QTest::addColumn<int>("countSignals");

    QTest::newRow("first load") << ""
                                << "abc" << 3 << 0 << 0 << 1;
    QTest::newRow("same list again") << "abc"
                                     << "abc" << 0 << 0 << 0 << 0;
    QTest::newRow("new picture on top") << "abc"
                                        << "nabc" << 1 << 0 << 0 << 1;
    QTest::newRow("two new on top") << "abc"
                                    << "mnabc" << 2 << 0 << 0 << 1;
    QTest::newRow("one deleted in the middle") << "abcd"
                                               << "abd" << 0 << 1 << 0 << 1;
    QTest::newRow("first and last deleted") << "abcd"
                                            << "bc" << 0 << 2 << 0 << 1;
    QTest::newRow("everything deleted") << "abc"
                                        << "" << 0 << 3 << 0 << 1;
    QTest::newRow("order changed") << "abc"
                                   << "cab" << 0 << 0 << 1 << 0;
    QTest::newRow("reversed") << "abcd"
                              << "dcba" << 0 << 0 << 3 << 0;
    QTest::newRow("replaced in place") << "abc"
                                       << "axc" << 1 << 1 << 0 << 0;
    QTest::newRow("mixed") << "abcde"
                           << "xeyab" << 2 << 2 << 1 << 0;
    QTest::newRow("duplicate urls") << "aab"
                                    << "aba" << 0 << 0 << 1 << 0;
    QTest::newRow("duplicate added") << "ab"
                                     << "aab" << 1 << 0 << 0 << 1;
}

void TestHistoryModel::appliesListAsRowChanges()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, inserted);
    QFETCH(int, removed);
    QFETCH(int, moved);
    QFETCH(int, countSignals);

    HistoryModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setUrls(urlsOf(before));

    int insertedRows = 0, removedRows = 0, movedRows = 0;
    connect(&model, &QAbstractItemModel::rowsInserted, this,
            [&](const QModelIndex &, int first, int last) { insertedRows += last - first + 1; });
    connect(&model, &QAbstractItemModel::rowsRemoved, this,
            [&](const QModelIndex &, int first, int last) { removedRows += last - first + 1; });
    connect(&model, &QAbstractItemModel::rowsMoved, this,
            [&](const QModelIndex &, int first, int last) { movedRows += last - first + 1; });
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy counts(&model, &HistoryModel::countChanged);

    model.setUrls(urlsOf(after));

    QCOMPARE(lettersOf(model), after);
    QCOMPARE(model.urls(), urlsOf(after));
    QCOMPARE(insertedRows, inserted);
    QCOMPARE(removedRows, removed);
    QCOMPARE(movedRows, moved);
    QCOMPARE(resets.size(), 0);
    QCOMPARE(layouts.size(), 0);
    QCOMPARE(counts.size(), countSignals);
}

void TestHistoryModel::keepsPersistentIndexesOfRowsThatStay()
{
    HistoryModel model;
    model.setUrls(urlsOf(QStringLiteral("abc")));
    const QPersistentModelIndex b(model.index(1));
    const QPersistentModelIndex c(model.index(2));

    model.setUrls(urlsOf(QStringLiteral("nbc")));

    QVERIFY(b.isValid());
    QCOMPARE(b.row(), 1);
    QCOMPARE(b.data(HistoryModel::UrlRole).toUrl(), urlsOf(QStringLiteral("b")).constFirst());
    QCOMPARE(c.row(), 2);
}

void TestHistoryModel::roles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("wallpaper_2025-03-01_09-05-07.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("png");
    file.close();
    const QUrl missing = QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.png")));

    HistoryModel model;
    model.setUrls({QUrl::fromLocalFile(path), missing});

    const QHash<int, QByteArray> names = model.roleNames();
    QCOMPARE(names.value(HistoryModel::UrlRole), "url");
    QCOMPARE(names.value(HistoryModel::PathRole), "path");
    QCOMPARE(names.value(HistoryModel::CreatedRole), "created");

    const QModelIndex first = model.index(0);
    QCOMPARE(first.data(HistoryModel::UrlRole).toUrl(), QUrl::fromLocalFile(path));
    QCOMPARE(first.data(HistoryModel::PathRole).toString(), path);
    const QDateTime created = first.data(HistoryModel::CreatedRole).toDateTime();
    QVERIFY(created.isValid());
    QVERIFY(qAbs(created.secsTo(QDateTime::currentDateTime())) < 60);
    QVERIFY(!model.index(1).data(HistoryModel::CreatedRole).toDateTime().isValid());
    QCOMPARE(model.property("count").toInt(), 2);
}

QTEST_GUILESS_MAIN(TestHistoryModel)
#include "tst_historymodel.moc"
