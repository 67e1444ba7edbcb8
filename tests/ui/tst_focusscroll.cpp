// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/wallpaperapp.h"
#include "engine/wallpapermanager.h"
#include "uitest.h"

#include <QFont>
#include <QGuiApplication>
#include <QTest>

using namespace UiTest;
using namespace Qt::StringLiterals;

namespace {
bool inside(QQuickItem *item, QQuickItem *ancestor)
{
    for (QQuickItem *p = item; p; p = p->parentItem()) {
        if (p == ancestor)
            return true;
    }
    return false;
}

// Where the item lies in the scrolling area's visible part, in the area's coordinates.
QRectF placeIn(QQuickItem *item, QQuickItem *area)
{
    return item->mapRectToItem(area, QRectF(0, 0, item->width(), item->height()));
}

QString rectText(const QRectF &r)
{
    return u"y %1 to %2"_s.arg(r.top(), 0, 'f', 1).arg(r.bottom(), 0, 'f', 1);
}

// The area's vertical scroll bar, as the user sees it: present, and its handle drawn.
bool scrollBarShows(QQuickItem *scrollView)
{
    for (QQuickItem *bar : scrollView->childItems()) {
        if (!bar->inherits("QQuickScrollBar") ||
            bar->property("orientation").toInt() != Qt::Vertical)
            continue;
        auto *handle = bar->property("contentItem").value<QQuickItem *>();
        if (isShown(bar) && bar->height() > 0 && handle && handle->opacity() > 0.3)
            return true;
    }
    return false;
}
} // namespace

// Content larger than its area shows a scroll bar, and the keyboard never works below the fold:
// the area scrolls the focused control into view.
class TestFocusScroll : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WallpaperApp> app;

    // Tabs on from where the focus is, through every control inside `area` (the flickable of a
    // scrolling view); each must show whole as it takes the focus. `met` gets the object names.
    static void tabThrough(QQuickWindow *window, QQuickItem *area, int presses, QStringList &met)
    {
        bool entered = false;
        for (int i = 0; i < presses; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            QQuickItem *focus = window->activeFocusItem();
            if (!focus || !inside(focus, area)) {
                if (entered)
                    break;
                continue;
            }
            entered = true;
            // The control, not its inner text field.
            QQuickItem *control = focus;
            while (control->objectName().isEmpty() && control->parentItem() &&
                   control->parentItem() != area)
                control = control->parentItem();
            met << control->objectName();
            const QRectF viewport(0, 0, area->width(), area->height());
            QTRY_VERIFY2(viewport.adjusted(-0.5, -0.5, 0.5, 0.5).contains(placeIn(focus, area)),
                         qPrintable(control->objectName() + u" at "_s +
                                    rectText(placeIn(focus, area)) + u" in "_s +
                                    rectText(viewport)));
        }
    }

    // The settings on their Advanced tab, once it shows.
    QQuickWindow *openAdvancedTab()
    {
        app = makeApp();
        app->openSettings();
        QQuickWindow *window = app->settingsWindow();
        if (!window || !QTest::qWaitForWindowExposed(window))
            return nullptr;
        click(item(window, u"advancedTabButton"_s));
        return QTest::qWaitFor([&] { return isShown(item(window, u"advancedTab"_s)); }) ? window
                                                                                        : nullptr;
    }

private slots:
    void init() { resetStores(); }
    void cleanup() { endTest(app); }

    void advancedTabByKeyboard_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::newRow("usual font") << 1.0;
        QTest::newRow("large font") << 1.6;
    }
    void advancedTabByKeyboard()
    {
        QFETCH(qreal, scale);
        scaleFont(scale);
        QQuickWindow *window = openAdvancedTab();
        QVERIFY(window);
        QQuickItem *tab = item(window, u"advancedTab"_s);
        auto *area = tab->property("contentItem").value<QQuickItem *>();
        QVERIFY(area);
        // The tab is taller than its window: the scroll bar says so before any scrolling.
        QVERIFY(area->property("contentHeight").toReal() > area->height());
        QTRY_VERIFY(scrollBarShows(tab));

        QStringList met;
        tabThrough(window, area, 40, met);
        // The provider, three models and the upscale model, then the two switches.
        QVERIFY2(met.count(u"comboBox"_s) >= 5, qPrintable(met.join(u", "_s)));
        for (const QString &name : {u"autostartSwitch"_s, u"notifyOnSuccessSwitch"_s})
            QVERIFY2(met.contains(name), qPrintable(met.join(u", "_s)));
        // And back up with Shift+Tab.
        QTest::keyClick(window, Qt::Key_Backtab);
        QQuickItem *back = window->activeFocusItem();
        QVERIFY(back && inside(back, area));
        QTRY_VERIFY(placeIn(back, area).top() >= -0.5);
    }

    // A pointer press leaves the view where it is (only the keyboard's focus scrolls it): the
    // control stays under the pointer and the click lands.
    void pointerPressOnAPartlyShownControl()
    {
        QQuickWindow *window = openAdvancedTab();
        QVERIFY(window);
        QQuickItem *tab = item(window, u"advancedTab"_s);
        auto *area = tab->property("contentItem").value<QQuickItem *>();
        QQuickItem *toggle = item(window, u"notifyOnSuccessSwitch"_s);
        const bool before = toggle->property("checked").toBool();
        // Laid out in full first: on a busy machine the tab may still be settling its heights.
        QVERIFY(!window->grabWindow().isNull());
        // Its top 10 points in view at the bottom of the tab.
        auto *content = area->property("contentItem").value<QQuickItem *>();
        const qreal top = toggle->mapRectToItem(content, QRectF(0, 0, 1, 1)).top();
        QVERIFY(area->setProperty("contentY", top + 10 - area->height()));
        QVERIFY(!window->grabWindow().isNull());
        QTRY_VERIFY(placeIn(toggle, area).top() > area->height() - 11);
        const QPoint at =
            area->mapToScene(QPointF(placeIn(toggle, area).center().x(), area->height() - 4))
                .toPoint();
        const qreal scrolled = area->property("contentY").toReal();
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        QTRY_VERIFY(toggle->hasActiveFocus());
        QTest::qWait(100); // a person's click takes this long; the view may react meanwhile
        QCOMPARE(area->property("contentY").toReal(), scrolled);
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        QTRY_COMPARE(toggle->property("checked").toBool(), !before);
    }

    void apiKeysTabShowsItsScrollBarWhenItOverflows()
    {
        scaleFont(2.2);
        app = makeApp();
        app->openSettings();
        QQuickWindow *window = app->settingsWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQuickItem *tab = item(window, u"apiKeysTab"_s);
        auto *area = tab->property("contentItem").value<QQuickItem *>();
        QVERIFY(area);
        // On a screen too low for the whole tab it scrolls, and says so.
        if (area->property("contentHeight").toReal() > area->height() + 1)
            QTRY_VERIFY(scrollBarShows(tab));
        else
            QVERIFY(!scrollBarShows(tab));
    }

    void sidebarByKeyboard()
    {
        scaleFont(2);
        app = makeApp();
        app->manager()->setAutoEnabled(true);
        app->openMainWindow();
        QQuickWindow *window = app->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->resize(760, 480);
        QQuickItem *sidebar = item(window, u"sidebar"_s);
        auto *area = sidebar->property("contentItem").value<QQuickItem *>();
        QTRY_VERIFY(area->property("contentHeight").toReal() > area->height());
        QTRY_VERIFY(scrollBarShows(sidebar));
        QQuickItem *prompt = item(window, u"promptEdit"_s);
        prompt->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(prompt->hasActiveFocus());
        QStringList met;
        tabThrough(window, area, 12, met);
        for (const QString &name : {u"fourKSwitch"_s, u"autoSwitch"_s, u"intervalPicker"_s})
            QVERIFY2(met.contains(name), qPrintable(met.join(u", "_s)));
    }

    void galleryTabLandsOnAShownTile()
    {
        for (int i = 0; i < 24; ++i)
            addPicture(u"wallpaper_20270101_1015%1.png"_s.arg(i, 2, 10, QChar(u'0')),
                       QSize(64, 36));
        app = makeApp();
        app->openMainWindow();
        QQuickWindow *window = app->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->resize(760, 480);
        QQuickItem *grid = item(window, u"galleryGrid"_s);
        QTRY_VERIFY(grid->width() < 760 - 280);
        // Drawn once at the new size, so the grid has laid out its columns anew.
        QVERIFY(!window->grabWindow().isNull());
        QTRY_VERIFY(grid->property("contentHeight").toReal() > grid->height());
        QTRY_VERIFY(scrollBarShows(grid));
        // The current tile is the last one, and the view was scrolled back to the top.
        QVERIFY(grid->setProperty("currentIndex", 23));
        QVERIFY(grid->setProperty("contentY", grid->property("originY").toReal() -
                                                  grid->property("topMargin").toReal()));
        item(window, u"autoSwitch"_s)->forceActiveFocus(Qt::TabFocusReason);
        QQuickItem *focus = nullptr;
        for (int i = 0; i < 6 && !(focus && inside(focus, grid)); ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            focus = window->activeFocusItem();
        }
        QVERIFY(focus && inside(focus, grid));
        const QRectF viewport(0, 0, grid->width(), grid->height());
        QTRY_VERIFY2(viewport.adjusted(-0.5, -0.5, 0.5, 0.5).contains(placeIn(focus, grid)),
                     qPrintable(rectText(placeIn(focus, grid))));
    }
};

QTEST_MAIN(TestFocusScroll)
#include "tst_focusscroll.moc"
