// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/wallpaperapp.h"
#include "engine/wallpapermanager.h"
#include "storage/keychain.h"
#include "textfit.h"
#include "uitest.h"

#include <QFont>
#include <QGuiApplication>
#include <QTest>

using namespace UiTest;
using namespace Qt::StringLiterals;

// The windows at the desktop's usual font and at large ones: every text shows whole (wrapped,
// or elided with its whole text in a tooltip), no glyph is cut, nothing overlaps.
class TestLargeFonts : public QObject
{
    Q_OBJECT

private:
    QFont original;
    std::unique_ptr<WallpaperApp> app;

    static void useFont(qreal pointSize)
    {
        QFont font = QGuiApplication::font();
        if (pointSize > 0)
            font.setPointSizeF(pointSize);
        QGuiApplication::setFont(font);
    }
    static QString sizeName(qreal pointSize)
    {
        return pointSize > 0 ? QString::number(pointSize) + u"pt"_s : u"default"_s;
    }
    // Checks the window as it shows now, and saves a picture of it.
    static void expectWhole(QQuickWindow *window, const QString &shot)
    {
        TextFit::saveShot(window, shot);
        QStringList faults;
        QTRY_VERIFY2_WITH_TIMEOUT((faults = TextFit::faults(window)).isEmpty(),
                                  qPrintable(shot + u":\n"_s + faults.join(u'\n')), 1000);
    }
    static void scrollToEnd(QQuickItem *scrollView)
    {
        auto *flickable = scrollView->property("contentItem").value<QQuickItem *>();
        QVERIFY(flickable);
        flickable->setProperty(
            "contentY",
            std::max(0.0, flickable->property("contentHeight").toReal() - flickable->height()));
    }
    static void sizes_data()
    {
        QTest::addColumn<qreal>("pointSize");
        for (const qreal size : {0.0, 16.0, 20.0})
            QTest::newRow(qPrintable(sizeName(size))) << size;
    }

private slots:
    void initTestCase() { original = QGuiApplication::font(); }
    void init() { resetStores(); }
    void cleanup()
    {
        app.reset();
        QGuiApplication::setFont(original);
    }

    void mainWindow_data()
    {
        QTest::addColumn<qreal>("pointSize");
        QTest::addColumn<bool>("pictures");
        for (const qreal size : {0.0, 16.0, 20.0}) {
            QTest::addRow("%s, pictures", qPrintable(sizeName(size))) << size << true;
            QTest::addRow("%s, empty", qPrintable(sizeName(size))) << size << false;
        }
    }
    void mainWindow()
    {
        QFETCH(qreal, pointSize);
        QFETCH(bool, pictures);
        useFont(pointSize);
        if (pictures) {
            for (int i = 0; i < 3; ++i)
                addPicture(u"wallpaper_2027010%1_101500.png"_s.arg(i + 1), QSize(64, 36));
        }
        app = makeApp();
        WallpaperManager *manager = app->manager();
        // The longest of everything the sidebar can show.
        manager->setPrompt(u"A lighthouse on a cliff at dusk, waves below, gulls in the wind, "
                           "long shadows, warm light in the windows, a ship far out at sea"_s);
        manager->setFourKEnabled(true);
        manager->setNsfwEnabled(true); // Grok, which needs a key, and Gemini's for the upscale
        manager->setAutoEnabled(true);
        app->openMainWindow();
        QQuickWindow *window = app->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        manager->setStatus(u"Failed: the service could not be reached, and nothing was set "
                           "as the desktop picture this time"_s,
                           true);
        QTRY_VERIFY(!visibleItems(window, u"missingKeyRow"_s).isEmpty());
        const QString shot = u"main-"_s + sizeName(pointSize) + (pictures ? u""_s : u"-empty"_s);
        expectWhole(window, shot);
        if (pointSize == 0) {
            // The specified sizes at the usual font.
            QCOMPARE(item(window, u"sidebar"_s)->width(), 280.0);
            QCOMPARE(item(window, u"intervalPicker"_s)->width(), 110.0);
            const qreal prompt =
                item(window, u"promptEdit"_s)->parentItem()->parentItem()->height();
            QVERIFY2(prompt >= 80 && prompt <= 120, qPrintable(QString::number(prompt)));
        }
        // The sidebar's lower blocks, scrolled into view where the window is too low for them.
        scrollToEnd(item(window, u"sidebar"_s));
        expectWhole(window, shot + u"-scrolled"_s);
        if (!pictures)
            return;

        // A tile's buttons, shown under the pointer.
        QQuickItem *tile = visibleItems(window, u"historyTile"_s).first();
        hover(child(tile, u"caption"_s));
        QTRY_COMPARE(child(tile, u"actionBar"_s)->opacity(), 1.0);
        expectWhole(window, shot + u"-tile"_s);
        // The notice after a deletion, with its Undo.
        click(child(tile, u"trashButton"_s));
        QTRY_VERIFY(isShown(item(window, u"trashNotice"_s)));
        QTRY_COMPARE(item(window, u"trashNotice"_s)->opacity(), 1.0);
        expectWhole(window, shot + u"-trash"_s);
        // The preview and its buttons.
        // Near its top: at a large font the hovered tile's buttons cover its middle.
        QQuickItem *picture = child(visibleItems(window, u"historyTile"_s).first(), u"thumbnail"_s);
        QTest::mouseClick(window, Qt::LeftButton, {},
                          picture->mapToScene(QPointF(picture->width() / 2, 8)).toPoint());
        QTRY_VERIFY(isShown(item(window, u"previewApplyButton"_s)));
        QTRY_COMPARE(item(window, u"previewOverlay"_s)->opacity(), 1.0);
        expectWhole(window, shot + u"-preview"_s);
    }

    void settingsWindow_data() { sizes_data(); }
    void settingsWindow()
    {
        QFETCH(qreal, pointSize);
        useFont(pointSize);
        QVERIFY(Keychain::save(u"sk-gemini"_s, u"gemini"_s).isEmpty());
        // A key with a space: the warning under the field shows.
        QVERIFY(Keychain::save(u"sk grok"_s, u"grok"_s).isEmpty());
        app = makeApp();
        app->openSettings();
        QQuickWindow *window = app->settingsWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(isShown(item(window, u"geminiSavedNote"_s)));
        QTRY_VERIFY(!visibleItems(window, u"keyWarning"_s).isEmpty());
        const QString shot = u"settings-"_s + sizeName(pointSize);
        expectWhole(window, shot + u"-apikeys"_s);
        scrollToEnd(item(window, u"apiKeysTab"_s));
        expectWhole(window, shot + u"-apikeys-scrolled"_s);

        click(item(window, u"advancedTabButton"_s));
        QTRY_VERIFY(isShown(item(window, u"advancedTab"_s)));
        if (pointSize == 0)
            QCOMPARE(child(item(window, u"providerPicker"_s), u"comboBox"_s)->width(), 220.0);
        expectWhole(window, shot + u"-advanced"_s);
        scrollToEnd(item(window, u"advancedTab"_s));
        expectWhole(window, shot + u"-advanced-scrolled"_s);
    }
};

QTEST_MAIN(TestLargeFonts)
#include "tst_largefonts.moc"
