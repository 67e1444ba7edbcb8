// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/appicons.h"
#include "app/trayiconengine.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString symbolicFile = QStringLiteral(SOURCE_DIR "/src/ui/icons/sparkles-symbolic.svg");
const QString busyFile = QStringLiteral(SOURCE_DIR "/src/ui/icons/sparkles-busy-symbolic.svg");

// Pixels of the icon, drawn on `panel`, that stand out from it clearly.
int standingOut(const QPixmap &icon, const QColor &panel)
{
    QImage image(icon.size(), QImage::Format_RGB32);
    image.fill(panel);
    QPainter(&image).drawPixmap(0, 0, icon);
    const float background = panel.lightnessF();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += std::abs(image.pixelColor(x, y).lightnessF() - background) > 0.4f;
    }
    return count;
}

// Pixels the icon covers at all.
int covered(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y).alpha() > 127;
    }
    return count;
}
} // namespace

class TestTrayIcon : public QObject
{
    Q_OBJECT

private slots:
    // Where Qt draws the icon itself, it must be seen on white, black and everything between.
    void readsOnLightAndDarkPanels_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("busy");
        for (const bool busy : {false, true}) {
            for (int size : {16, 22, 24, 32, 48})
                QTest::addRow("%d px%s", size, busy ? ", busy" : "") << size << busy;
        }
    }
    void readsOnLightAndDarkPanels()
    {
        QFETCH(int, size);
        QFETCH(bool, busy);
        const QPixmap icon = AppIcons::trayIcon(busy).pixmap(QSize(size, size));
        QCOMPARE(icon.size(), QSize(size, size));
        const int area = covered(icon.toImage());
        QVERIFY(area > size * size / 8);
        for (const QColor panel :
             {QColor(Qt::white), QColor(0xf6, 0xf5, 0xf4), QColor(0x80, 0x80, 0x80),
              QColor(0x30, 0x30, 0x30), QColor(Qt::black)}) {
            // A fifth of the shape is at least as much as a one-pixel outline holds.
            QVERIFY2(standingOut(icon, panel) * 5 >= area,
                     qPrintable(u"%1 of %2 pixels on %3"_s.arg(standingOut(icon, panel))
                                    .arg(area)
                                    .arg(panel.name())));
        }
    }

    // Busy, the icon keeps both its larger sparkles and changes only below them at the right,
    // where the hourglass takes the small sparkle's place.
    void busyIconDiffersOnlyAtTheLowerRight()
    {
        constexpr int size = 32;
        const QImage idle = AppIcons::trayIcon().pixmap(QSize(size, size)).toImage();
        const QImage busy = AppIcons::trayIcon(true).pixmap(QSize(size, size)).toImage();
        int changed = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                if (idle.pixel(x, y) == busy.pixel(x, y))
                    continue;
                ++changed;
                QVERIFY2(x >= size / 2 && y >= size / 3, qPrintable(u"(%1, %2)"_s.arg(x).arg(y)));
            }
        }
        QVERIFY(changed > size * size / 16);
    }

    // The installed symbolic icons are one colour, which panels replace with their own.
    void installedSymbolicIconIsOneColour_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("idle") << symbolicFile;
        QTest::newRow("busy") << busyFile;
    }
    void installedSymbolicIconIsOneColour()
    {
        QFETCH(QString, file);
        QSvgRenderer renderer(file);
        QVERIFY(renderer.isValid());
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        QVERIFY(covered(image) > 64 * 64 / 8);
        QSet<QRgb> colours;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() == 255)
                    colours.insert(c.rgb());
            }
        }
        QCOMPARE(colours.size(), 1);
    }

    // Panels are told the theme's name of the icon only when the installed theme has it.
    void panelsGetTheNameOfTheInstalledIcon()
    {
        QTemporaryDir themes;
        QVERIFY(themes.isValid());
        QIcon::setThemeSearchPaths({themes.path()});
        QIcon::setThemeName(u"hicolor"_s);
        QCOMPARE(AppIcons::trayIcon().name(), QString());

        QDir(themes.path()).mkpath(u"hicolor/symbolic/apps"_s);
        QFile index(themes.filePath(u"hicolor/index.theme"_s));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=Hicolor\nDirectories=symbolic/apps\n\n"
                    "[symbolic/apps]\nMinSize=8\nSize=16\nMaxSize=512\nContext=Applications\n"
                    "Type=Scalable\n");
        index.close();
        QVERIFY(QFile::copy(symbolicFile, themes.filePath(u"hicolor/symbolic/apps/" VELMORRA_APP_ID
                                                          "-symbolic.svg"_s)));
        QIcon::setThemeSearchPaths({themes.path()});
        QCOMPARE(AppIcons::trayIcon().name(), u"" VELMORRA_APP_ID "-symbolic"_s);
        // A busy icon the theme lacks is drawn, not named.
        QCOMPARE(AppIcons::trayIcon(true).name(), QString());
        QVERIFY(QFile::copy(busyFile, themes.filePath(u"hicolor/symbolic/apps/" VELMORRA_APP_ID
                                                      "-busy-symbolic.svg"_s)));
        QIcon::setThemeSearchPaths({themes.path()});
        QCOMPARE(AppIcons::trayIcon(true).name(), TrayIconEngine::themeName(true));
        // What it draws stays its own.
        QVERIFY(covered(AppIcons::trayIcon().pixmap(QSize(22, 22)).toImage()) > 22 * 22 / 8);
    }
};

QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
