// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/wallpaperapp.h"
#include "base/settingsstore.h"
#include "engine/wallpapermanager.h"
#include "providers/replydetail.h"
#include "storage/keychain.h"
#include "support/loopbackserver.h"
#include "textfit.h"
#include "uitest.h"

#include <QTest>

using namespace UiTest;
using namespace Qt::StringLiterals;

// The windows at the desktop's usual font and at large ones: every text shows whole (wrapped,
// or elided with its whole text in a tooltip), no glyph is cut, nothing overlaps.
class TestLargeFonts : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WallpaperApp> app;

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
    void init() { resetStores(); }
    void cleanup() { endTest(app); }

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
        usePointSize(pointSize);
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
        usePointSize(pointSize);
        QQuickWindow *window = openSettingsWithKeyNotes(app);
        QVERIFY(window);
        // Each service's link to its key page.
        for (const QString &id : {u"gemini"_s, u"grok"_s, u"openai"_s})
            QVERIFY(isShown(item(window, id + u"KeyPageLink"_s)));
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

    // The menu, its dialogs, Cancel during a run, the notice of a model no longer offered and a
    // status detail with its button.
    void menuDialogsAndNotices_data()
    {
        QTest::addColumn<qreal>("pointSize");
        for (const qreal size : {16.0, 20.0})
            QTest::newRow(qPrintable(sizeName(size))) << size;
    }
    void menuDialogsAndNotices()
    {
        QFETCH(qreal, pointSize);
        usePointSize(pointSize);
        LoopbackServer server;
        QVERIFY(serveGeminiWithoutDefaultModel(server));
        app = makeApp();
        app->manager()->setPrompt(u"a lake"_s);
        app->openMainWindow();
        QQuickWindow *window = app->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QString shot = u"new-"_s + sizeName(pointSize);

        QTRY_VERIFY(isShown(item(window, u"modelNoticeAction"_s)));
        app->manager()->setStatus(u"API error: Incorrect API key provided"_s, true,
                                  ReplyDetail::rejectedKey(u"gemini"_s, u"Gemini"_s));
        QTRY_VERIFY(isShown(item(window, u"statusActionButton"_s)));
        expectWhole(window, shot + u"-notice-detail"_s);

        click(item(window, u"generateButton"_s));
        QTRY_VERIFY(isShown(item(window, u"cancelButton"_s)));
        expectWhole(window, shot + u"-cancel"_s);

        click(item(window, u"primaryMenuButton"_s));
        QTRY_VERIFY(isShown(item(window, u"menuQuit"_s)));
        QObject *menu = window->findChild<QObject *>(u"primaryMenu"_s);
        QVERIFY(menu);
        QTRY_COMPARE(menu->property("opened").toBool(), true);
        expectWhole(window, shot + u"-menu"_s);

        for (const auto &[entry, dialog] : {std::pair{u"menuAbout"_s, u"aboutDialog"_s},
                                            std::pair{u"menuShortcuts"_s, u"shortcutsDialog"_s}}) {
            if (!menu->property("opened").toBool())
                click(item(window, u"primaryMenuButton"_s));
            QTRY_VERIFY(isShown(item(window, entry)));
            click(item(window, entry));
            QObject *popup = window->findChild<QObject *>(dialog);
            QVERIFY(popup);
            QTRY_COMPARE(popup->property("opened").toBool(), true);
            expectWhole(window, shot + u'-' + dialog);
            QMetaObject::invokeMethod(popup, "close");
            QTRY_COMPARE(popup->property("visible").toBool(), false);
        }
    }
};

QTEST_MAIN(TestLargeFonts)
#include "tst_largefonts.moc"
