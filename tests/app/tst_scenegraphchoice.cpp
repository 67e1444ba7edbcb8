// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/scenegraphchoice.h"

#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The choice reads device names only, so plain files stand in for the device nodes.
class TestSceneGraphChoice : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        qunsetenv("QT_QUICK_BACKEND");
        qunsetenv("QSG_RHI_BACKEND");
    }

    void gpuFromDeviceNames_data()
    {
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<bool>("gpu");
        QTest::newRow("no devices") << QStringList() << false;
        QTest::newRow("a render node") << QStringList{u"dri/card0"_s, u"dri/renderD128"_s} << true;
        QTest::newRow("a display-only card (simpledrm)") << QStringList{u"dri/card0"_s} << false;
        QTest::newRow("NVIDIA's device") << QStringList{u"nvidia0"_s, u"nvidiactl"_s} << true;
        QTest::newRow("NVIDIA's control device alone") << QStringList{u"nvidiactl"_s} << false;
    }
    void gpuFromDeviceNames()
    {
        QFETCH(QStringList, devices);
        QFETCH(bool, gpu);
        const QTemporaryDir dev;
        for (const QString &device : devices) {
            QVERIFY(QDir(dev.path()).mkpath(QFileInfo(device).path()));
            QFile node(dev.filePath(device));
            QVERIFY(node.open(QIODevice::WriteOnly));
        }
        QCOMPARE(SceneGraphChoice::hasGpu(dev.path()), gpu);
        QCOMPARE(SceneGraphChoice::wantsSoftware(dev.path()), !gpu);
    }

    // A backend the user asked for stands, GPU or not.
    void userChoiceStands_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::newRow("QT_QUICK_BACKEND") << "QT_QUICK_BACKEND"_ba;
        QTest::newRow("QSG_RHI_BACKEND") << "QSG_RHI_BACKEND"_ba;
    }
    void userChoiceStands()
    {
        QFETCH(QByteArray, variable);
        const QTemporaryDir dev;
        qputenv(variable.constData(), "opengl");
        QVERIFY(!SceneGraphChoice::wantsSoftware(dev.path()));
    }

    void appliedBeforeTheFirstWindow()
    {
        const QTemporaryDir dev;
        SceneGraphChoice::applyForThisMachine(dev.path());
        QCOMPARE(QQuickWindow::sceneGraphBackend(), u"software"_s);
    }
};

QTEST_GUILESS_MAIN(TestSceneGraphChoice)
#include "tst_scenegraphchoice.moc"
