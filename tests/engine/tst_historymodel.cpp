// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/historymodel.h"
#include "storage/imagestore.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

namespace {
// Lists are written as letters: "abc" is three pictures a, b, c in that order, each dated by its
// letter.
QList<QUrl> urlsOf(const QString &letters)
{
    QList<QUrl> urls;
    for (const QChar c : letters)
        urls.append(QUrl::fromLocalFile(QStringLiteral("/pictures/") + c + QStringLiteral(".png")));
    return urls;
}

QList<ImageStore::Picture> picturesOf(const QString &letters)
{
    const QDateTime base(QDate(2026, 3, 1), QTime(9, 0));
    QList<ImageStore::Picture> pictures;
    for (const QUrl &url : urlsOf(letters)) {
        const QString path = url.toLocalFile();
        pictures.append({url, base.addSecs(path.at(path.size() - 5).unicode())});
    }
    return pictures;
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
    void changedDateOfAKeptPictureIsReported();
    void viewSeesEachPictureWithItsListedDate();
    void insertsAndRemovesSingleRows_data();
    void insertsAndRemovesSingleRows();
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
    QTest::newRow("two added in the middle") << "abcd"
                                             << "abxycd" << 2 << 0 << 0 << 1;
    QTest::newRow("last two deleted") << "abcd"
                                      << "ab" << 0 << 2 << 0 << 1;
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
    model.setPictures(picturesOf(before));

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

    model.setPictures(picturesOf(after));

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
    model.setPictures(picturesOf(QStringLiteral("abc")));
    const QPersistentModelIndex b(model.index(1));
    const QPersistentModelIndex c(model.index(2));

    model.setPictures(picturesOf(QStringLiteral("nbc")));

    QVERIFY(b.isValid());
    QCOMPARE(b.row(), 1);
    QCOMPARE(b.data(HistoryModel::UrlRole).toUrl(), urlsOf(QStringLiteral("b")).constFirst());
    QCOMPARE(c.row(), 2);
}

void TestHistoryModel::changedDateOfAKeptPictureIsReported()
{
    HistoryModel model;
    model.setPictures(picturesOf(QStringLiteral("ab")));
    QList<ImageStore::Picture> again = picturesOf(QStringLiteral("ab"));
    again[1].created = again[1].created.addDays(1);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);

    model.setPictures(again);

    QCOMPARE(inserts.size(), 0);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.first().at(0).toModelIndex().row(), 1);
    QCOMPARE(model.index(1).data(HistoryModel::CreatedRole).toDateTime(), again[1].created);
}

void TestHistoryModel::viewSeesEachPictureWithItsListedDate()
{
    // Real files in the session's picture folder, listed as the manager lists them.
    const QString folder = ImageStore::directory();
    const QString kept = folder + QStringLiteral("/wallpaper_2025-03-01_09-05-07.png");
    const QString gone = folder + QStringLiteral("/by hand #1.jpg");
    for (const QString &path : {kept, gone}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("picture");
    }
    HistoryModel model;
    model.setPictures(ImageStore::pictures());
    // The view asks for the date later; by then the file may be gone. The date is the listing's.
    QVERIFY(QFile::remove(gone));

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        import QtQml.Models
        Instantiator {
            required property var pictures
            model: pictures
            delegate: QtObject {
                required property url url
                required property string path
                required property date created
            }
        })",
                      QUrl());
    std::unique_ptr<QObject> view(component.createWithInitialProperties(
        {{QStringLiteral("pictures"), QVariant::fromValue<QObject *>(&model)}}));
    QVERIFY2(view, qPrintable(component.errorString()));
    QCOMPARE(view->property("count").toInt(), 2);

    QHash<QString, QDateTime> seen;
    for (int row = 0; row < 2; ++row) {
        QObject *tile = nullptr;
        QMetaObject::invokeMethod(view.get(), "objectAt", Q_RETURN_ARG(QObject *, tile),
                                  Q_ARG(int, row));
        QVERIFY(tile);
        const QString path = tile->property("path").toString();
        QCOMPARE(tile->property("url").toUrl(), QUrl::fromLocalFile(path));
        seen.insert(path, tile->property("created").toDateTime());
    }
    QCOMPARE(QSet<QString>(seen.keyBegin(), seen.keyEnd()), (QSet<QString>{kept, gone}));
    for (const QDateTime &created : std::as_const(seen)) {
        QVERIFY(created.isValid());
        QVERIFY(qAbs(created.secsTo(QDateTime::currentDateTime())) < 60);
    }
    const QFileInfo info(kept);
    const QDateTime onDisk = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
    QVERIFY(qAbs(seen.value(kept).msecsTo(onDisk)) < 1000);
}

// A picture stored or dropped changes one row, where a listing would have put it.
void TestHistoryModel::insertsAndRemovesSingleRows_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("insert"); // one letter; "?" is a picture with an unreadable date
    QTest::addColumn<QString>("remove");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("changedRows");

    QTest::newRow("newest on top") << "db"
                                   << "e"
                                   << ""
                                   << "edb" << 1;
    QTest::newRow("between") << "db"
                             << "c"
                             << ""
                             << "dcb" << 1;
    QTest::newRow("oldest at the end") << "db"
                                       << "a"
                                       << ""
                                       << "dba" << 1;
    QTest::newRow("into an empty list") << ""
                                        << "a"
                                        << ""
                                        << "a" << 1;
    QTest::newRow("undated below all") << "db"
                                       << "?"
                                       << ""
                                       << "db?" << 1;
    QTest::newRow("listed already: not twice") << "dcb"
                                               << "c"
                                               << ""
                                               << "dcb" << 2;
    QTest::newRow("remove one") << "dcb"
                                << ""
                                << "c"
                                << "db" << 1;
    QTest::newRow("remove what is absent") << "db"
                                           << ""
                                           << "c"
                                           << "db" << 0;
}

void TestHistoryModel::insertsAndRemovesSingleRows()
{
    QFETCH(QString, before);
    QFETCH(QString, insert);
    QFETCH(QString, remove);
    QFETCH(QString, after);
    QFETCH(int, changedRows);

    HistoryModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setPictures(picturesOf(before));
    int rows = 0;
    connect(&model, &QAbstractItemModel::rowsInserted, this,
            [&](const QModelIndex &, int first, int last) { rows += last - first + 1; });
    connect(&model, &QAbstractItemModel::rowsRemoved, this,
            [&](const QModelIndex &, int first, int last) { rows += last - first + 1; });
    QSignalSpy counts(&model, &HistoryModel::countChanged);

    if (insert == QStringLiteral("?"))
        model.insertPicture({urlsOf(insert).constFirst(), QDateTime()});
    else if (!insert.isEmpty())
        model.insertPicture(picturesOf(insert).constFirst());
    if (!remove.isEmpty())
        QCOMPARE(model.removePicture(urlsOf(remove).constFirst()), changedRows > 0);

    QCOMPARE(lettersOf(model), after);
    QCOMPARE(rows, changedRows);
    QCOMPARE(counts.size(), before.size() == after.size() ? 0 : 1);
}

QTEST_GUILESS_MAIN(TestHistoryModel)
#include "tst_historymodel.moc"
