// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// MATE: a real caja desktop under Xvfb, reading its picture from dconf.
#include "platform/matedesktopbackground.h"
#include "platformtest.h"

#include <QTemporaryDir>
#include <QTest>

using namespace PlatformTest;

class TestMateDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void setsPicture_data();
    void setsPicture();
    void withoutCajaStoredOnly();
    void cleanupTestCase() { m_caja.stop(); }

private:
    QTemporaryDir m_dir;
    Daemon m_caja;
};

void TestMateDesktop::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_caja.start(QStringLiteral("caja"), {"-n", "--force-desktop"}));
    // Up once it paints MATE's default picture over the black root.
    QVERIFY(m_caja.waitUntil(
        [] { return rootPixel(640, 360).isValid() && rootPixel(640, 360) != Qt::black; }));
}

void TestMateDesktop::setsPicture_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QColor>("color");
    int i = 0;
    for (const auto &[tag, name] : awkwardNames())
        QTest::newRow(tag) << name << caseColor(i++);
}

void TestMateDesktop::setsPicture()
{
    QFETCH(QString, fileName);
    QFETCH(QColor, color);
    const QString path = writePicture(m_dir.path(), fileName, color, QSize(64, 36));
    auto runner = std::make_shared<ProcessRunner>();
    MateDesktopBackground mate(runner, runner->findProgram(QStringLiteral("gsettings")));
    const DesktopOutcome outcome = await(mate.setPicture(path, QStringLiteral("screen")));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    QCOMPARE(outcome.detail, QString());
    QVERIFY2(waitFor([&] { return near(rootPixel(640, 360), color); }),
             qPrintable(rootPixel(640, 360).name()));
}

void TestMateDesktop::withoutCajaStoredOnly()
{
    // The key is written, but nothing draws it until caja runs: the outcome says so.
    m_caja.stop();
    const QString path = writePicture(m_dir.path(), QStringLiteral("stored.png"), Qt::gray);
    auto runner = std::make_shared<ProcessRunner>();
    MateDesktopBackground mate(runner, runner->findProgram(QStringLiteral("gsettings")));
    const DesktopOutcome outcome = await(mate.setPicture(path, QStringLiteral("screen")));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    QCOMPARE(outcome.detail,
             QStringLiteral("stored in the MATE settings: it shows once the MATE desktop (caja) "
                            "runs"));
}

QTEST_MAIN(TestMateDesktop)
#include "tst_matedesktop.moc"
