// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/platformpalette.h"
#include "app/traymenu.h"
#include "app/wallpaperapp.h"
#include "uitest.h"

#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTest>

using namespace UiTest;
using namespace Qt::StringLiterals;

namespace {
QColor windowColour(QQuickWindow *window)
{
    return QQmlProperty::read(item(window, u"statusText"_s), u"palette.window"_s).value<QColor>();
}

bool gsettings(const QString &value)
{
    QProcess tool;
    tool.start(u"gsettings"_s,
               {u"set"_s, u"org.gnome.desktop.interface"_s, u"color-scheme"_s, value});
    return tool.waitForFinished(15000) && tool.exitCode() == 0;
}
} // namespace

// The desktop's colours reach the windows: the platform theme's palette (KDE's colour scheme
// arrives that way) and, where Qt's theme misses it, GNOME's dark preference from GSettings on a
// real dconf.
class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    void init() { resetStores(); }
    void cleanup() { QGuiApplication::setPalette(QPalette()); }

    void windowsFollowTheApplicationPalette()
    {
        auto app = makeApp();
        app->openMainWindow();
        QQuickWindow *window = app->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(!PlatformPalette::isDark(QGuiApplication::palette()));
        QCOMPARE(windowColour(window), QGuiApplication::palette().color(QPalette::Window));

        // What Qt's KDE theme sets from Breeze Dark's colours, here while the window is open.
        QPalette breezeDark(QColor(49, 54, 59), QColor(49, 54, 59));
        breezeDark.setColor(QPalette::WindowText, QColor(239, 240, 241));
        breezeDark.setColor(QPalette::Base, QColor(35, 38, 41));
        QGuiApplication::setPalette(breezeDark);
        QTRY_COMPARE(windowColour(window), QColor(49, 54, 59));
        QCOMPARE(QQmlProperty::read(item(window, u"generateButton"_s), u"palette.base"_s)
                     .value<QColor>(),
                 QColor(35, 38, 41));
        // A window opened now starts dark too.
        app->openSettings();
        QVERIFY(QTest::qWaitForWindowExposed(app->settingsWindow()));
        QCOMPARE(
            QQmlProperty::read(item(app->settingsWindow(), u"apiKeysTab"_s), u"palette.window"_s)
                .value<QColor>(),
            QColor(49, 54, 59));
    }

    void gnomeDarkPreference_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("dark");
        QTest::newRow("prefer-dark") << u"prefer-dark"_s << true;
        QTest::newRow("default") << u"default"_s << false;
        QTest::newRow("prefer-light") << u"prefer-light"_s << false;
    }
    void gnomeDarkPreference()
    {
        QFETCH(QString, scheme);
        QFETCH(bool, dark);
        QVERIFY(gsettings(scheme));
        auto app = makeApp();
        QSignalSpy read(app->palette(), &PlatformPalette::preferenceRead);
        app->palette()->watchDesktopPreference();
        QVERIFY(read.wait(15000));
        QCOMPARE(app->palette()->prefersDark(), dark);
        app->openMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(app->mainWindow()));
        QCOMPARE(PlatformPalette::isDark(QGuiApplication::palette()), dark);
        QCOMPARE(windowColour(app->mainWindow()).lightness() < 128, dark);
        // The tray menu and the window agree.
        QCOMPARE(PlatformPalette::isDark(app->tray()->menu()->palette()), dark);
    }
};

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
