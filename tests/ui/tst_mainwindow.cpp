// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/appdelegate.h"
#include "app/timetext.h"
#include "app/traymenu.h"
#include "app/wallpaperapp.h"
#include "base/settingsstore.h"
#include "base/wallclockwatcher.h"
#include "engine/generationschedule.h"
#include "engine/historymodel.h"
#include "engine/wallpapermanager.h"
#include "providers/replydetail.h"
#include "storage/imagestore.h"
#include "storage/keychain.h"
#include "support/loopbackserver.h"
#include "support/recordingdesktopbackground.h"
#include "uitest.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QQmlContext>
#include <QQmlProperty>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace UiTest;
using namespace Qt::StringLiterals;

class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WallpaperApp> app;
    RecordingDesktopBackground *desktop = nullptr;
    QQuickWindow *window = nullptr;

    void open()
    {
        app = makeApp(&desktop);
        app->openMainWindow();
        window = app->mainWindow();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    QAction *trayAction(const QString &text) const
    {
        for (QAction *action : app->tray()->menu()->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }
    QStringList shownTexts(const QString &objectName) const
    {
        QStringList texts;
        for (QQuickItem *i : visibleItems(window, objectName))
            texts.append(i->property("text").toString());
        return texts;
    }
    QDateTime tileDate(const QUrl &url) const
    {
        const std::optional<ImageStore::Picture> picture = ImageStore::picture(url);
        return picture ? picture->created : QDateTime();
    }
    QQuickItem *tile(int row) const
    {
        QQuickItem *grid = item(window, u"galleryGrid"_s);
        QQuickItem *found = nullptr;
        QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, found),
                                  Q_ARG(int, row));
        return found;
    }

private slots:
    void init() { resetStores(); }
    void cleanup()
    {
        app.reset();
        window = nullptr;
    }

    void windowGeometry()
    {
        open();
        QCOMPARE(window->title(), u"Velmorra"_s);
        QCOMPARE(window->size(), QSize(960, 640));
        QCOMPARE(window->minimumSize(), QSize(760, 480));
    }

    void settingsShortcut()
    {
        open();
        QVERIFY(!app->settingsWindow());
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        QTRY_VERIFY(app->settingsWindow());
        QVERIFY(app->settingsWindow()->isVisible());
    }

    void generateEnablement_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("nsfw");
        QTest::addColumn<bool>("fourK");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("missingRows");

        const QStringList gemini{u"gemini"_s};
        QTest::newRow("empty prompt")
            << QString() << gemini << false << false << false << QStringList();
        QTest::newRow("one space is a prompt")
            << u" "_s << gemini << false << false << true << QStringList();
        QTest::newRow("no key") << u"a lake"_s << QStringList() << false << false << false
                                << QStringList{u"Missing Gemini API key"_s};
        QTest::newRow("nsfw needs grok") << u"a lake"_s << gemini << true << false << false
                                         << QStringList{u"Missing Grok API key"_s};
        QTest::newRow("4K with grok and no keys")
            << u"a lake"_s << QStringList() << true << true << false
            << QStringList{u"Missing Grok API key"_s, u"Missing Gemini (for 4K upscale) API key"_s};
        QTest::newRow("4K with gemini needs no upscale")
            << u"a lake"_s << gemini << false << true << true << QStringList();
    }
    void generateEnablement()
    {
        QFETCH(QString, prompt);
        QFETCH(QStringList, keys);
        QFETCH(bool, nsfw);
        QFETCH(bool, fourK);
        QFETCH(bool, enabled);
        QFETCH(QStringList, missingRows);

        for (const QString &id : keys)
            Keychain::save(u"key-"_s + id, id);
        open();
        WallpaperManager *manager = app->manager();
        manager->setNsfwEnabled(nsfw);
        manager->setFourKEnabled(fourK);
        // Typed into the editor, as a user would.
        QQuickItem *editor = item(window, u"promptEdit"_s);
        editor->forceActiveFocus();
        typeText(window, prompt);
        QCOMPARE(manager->prompt(), prompt);

        QCOMPARE(item(window, u"generateButton"_s)->isEnabled(), enabled);
        QCOMPARE(trayAction(u"Generate Now"_s)->isEnabled(), enabled);
        QCOMPARE(shownTexts(u"missingKeyRow"_s), missingRows);
        QCOMPARE(isShown(item(window, u"missingKeys"_s)), !missingRows.isEmpty());
        if (!missingRows.isEmpty())
            QCOMPARE(item(window, u"settingsHint"_s)->property("text").toString(),
                     u"Open Settings (Ctrl+,)"_s);
        QCOMPARE(isShown(item(window, u"upscaleNote"_s)), manager->needsUpscale());
        QCOMPARE(item(window, u"providerName"_s)->property("text").toString(),
                 nsfw ? u"Grok"_s : u"Gemini"_s);
        if (manager->needsUpscale()) {
            // "Grok + Gemini 4K" reads with one space between the name and the note.
            QQuickItem *name = item(window, u"providerName"_s);
            QQuickItem *note = item(window, u"upscaleNote"_s);
            const qreal gap =
                note->mapToScene({0, 0}).x() - name->mapToScene({name->width(), 0}).x();
            const qreal space =
                QFontMetricsF(name->property("font").value<QFont>()).horizontalAdvance(u' ');
            QVERIFY2(qAbs(gap - space) < 0.3, qPrintable(u"%1 vs %2"_s.arg(gap).arg(space)));
        }
    }

    void keySavedElsewhereShowsAtOnce()
    {
        open();
        app->manager()->setPrompt(u"a lake"_s);
        QCOMPARE(shownTexts(u"missingKeyRow"_s), QStringList{u"Missing Gemini API key"_s});
        Keychain::save(u"k"_s, u"gemini"_s);
        QTRY_VERIFY(shownTexts(u"missingKeyRow"_s).isEmpty());
        QVERIFY(item(window, u"generateButton"_s)->isEnabled());
        QVERIFY(trayAction(u"Generate Now"_s)->isEnabled());
    }

    void runInProgress()
    {
        LoopbackServer server;
        server.enqueue(LoopbackServer::Response::neverAnswer());
        SettingsStore::setValue(u"apiBaseUrl_gemini"_s, server.baseUrl());
        Keychain::save(u"k"_s, u"gemini"_s);
        SettingsStore::setValue(u"lastPrompt"_s, u"a lake"_s);
        open();
        QQuickItem *button = item(window, u"generateButton"_s);
        QVERIFY(button->isEnabled());
        click(button);
        QTRY_VERIFY(app->manager()->isLoading());
        QCOMPARE(item(window, u"generateLabel"_s)->property("text").toString(), u"Generating..."_s);
        QVERIFY(!button->isEnabled());
        QVERIFY(!trayAction(u"Generate Now"_s)->isEnabled());
        QCOMPARE(app->tray()->statusText(), u"Generating..."_s);
        // Progress shows as progress: a turning spinner, large enough to be seen turning (not
        // the style's padding around a dot).
        QQuickItem *spinner = item(window, u"generateSpinner"_s);
        QVERIFY(isShown(spinner));
        QVERIFY(spinner->property("running").toBool());
        const qreal drawn = spinner->property("availableWidth").toReal();
        QVERIFY2(drawn >= 10, qPrintable(QString::number(drawn)));
        // A progress message on the status line shows a spinner too, not a success mark.
        app->manager()->setStatus(u"Upscaling to 4K..."_s, false);
        QVERIFY(isShown(item(window, u"statusSpinner"_s)));
        QVERIFY(!isShown(item(window, u"statusSymbol"_s)));
        QVERIFY(server.waitForRequests(1));
        server.close();
        QTRY_VERIFY_WITH_TIMEOUT(!app->manager()->isLoading(), 10000);
        QCOMPARE(item(window, u"generateLabel"_s)->property("text").toString(),
                 u"Generate & Set Wallpaper"_s);
        QVERIFY(app->manager()->isError());
        QVERIFY(isShown(item(window, u"statusText"_s)));
        QVERIFY(!isShown(item(window, u"statusSpinner"_s)));
        QVERIFY(isShown(item(window, u"statusSymbol"_s)));
    }

    void nsfwUnderOverride_data()
    {
        QTest::addColumn<bool>("nsfw");
        QTest::newRow("nsfw on") << true;
        QTest::newRow("nsfw off") << false;
    }
    void nsfwUnderOverride()
    {
        QFETCH(bool, nsfw);
        SettingsStore::setValue(u"providerOverride"_s, u"openai"_s);
        SettingsStore::setValue(u"nsfwEnabled"_s, nsfw);
        open();
        QQuickItem *nsfwSwitch = item(window, u"nsfwSwitch"_s);
        QVERIFY(!nsfwSwitch->isEnabled());
        QCOMPARE(nsfwSwitch->property("checked").toBool(), nsfw);
        QCOMPARE(isShown(item(window, u"nsfwNote"_s)), nsfw);
        QCOMPARE(item(window, u"providerName"_s)->property("text").toString(), u"OpenAI"_s);

        SettingsStore::remove(u"providerOverride"_s);
        QTRY_VERIFY(nsfwSwitch->isEnabled());
        QVERIFY(!isShown(item(window, u"nsfwNote"_s)));
    }

    void switchesWriteTheManager()
    {
        open();
        click(item(window, u"fourKSwitch"_s));
        QVERIFY(app->manager()->fourKEnabled());
        click(item(window, u"nsfwSwitch"_s));
        QVERIFY(app->manager()->nsfwEnabled());
        app->manager()->setFourKEnabled(false);
        QVERIFY(!item(window, u"fourKSwitch"_s)->property("checked").toBool());
    }

    void scheduleBlock()
    {
        open();
        QQuickItem *autoSwitch = item(window, u"autoSwitch"_s);
        QVERIFY(!isShown(item(window, u"intervalRow"_s)));
        QVERIFY(!isShown(item(window, u"nextFireRow"_s)));
        QCOMPARE(app->tray()->statusText(), u"Idle"_s);

        click(autoSwitch);
        QVERIFY(app->manager()->autoEnabled());
        QVERIFY(isShown(item(window, u"intervalRow"_s)));
        QTRY_VERIFY(isShown(item(window, u"nextFireRow"_s)));
        const QString next = item(window, u"nextFireLabel"_s)->property("text").toString();
        QVERIFY2(next.startsWith(u"Next: "_s), qPrintable(next));
        QCOMPARE(app->tray()->statusText(), next);

        // The system clock is set three hours ahead: the shown time moves with it, at once.
        GenerationSchedule *schedule = app->manager()->schedule();
        auto *watcher = schedule->findChild<WallClockWatcher *>();
        QVERIFY(watcher);
        schedule->setWallClockOffset(std::chrono::hours(3));
        auto setBack = qScopeGuard([schedule] { schedule->setWallClockOffset({}); });
        emit watcher->changed();
        const QString moved = u"Next: "_s + TimeText::shortTime(app->manager()->nextFireDate());
        QVERIFY(moved != next);
        QCOMPARE(item(window, u"nextFireLabel"_s)->property("text").toString(), moved);
        QCOMPARE(app->tray()->statusText(), moved);
        QVERIFY(trayAction(u"Auto-Generate"_s)->isChecked());

        QQuickItem *picker = item(window, u"intervalPicker"_s);
        QCOMPARE(picker->property("displayText").toString(), u"30 min"_s);
        QCOMPARE(popupEntries(picker),
                 (QStringList{u"5 min"_s, u"15 min"_s, u"30 min"_s, u"1 hour"_s, u"2 hours"_s,
                              u"4 hours"_s, u"8 hours"_s, u"12 hours"_s, u"24 hours"_s}));
        QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 3));
        QCOMPARE(app->manager()->intervalMinutes(), 60);
        QCOMPARE(picker->property("displayText").toString(), u"1 hour"_s);

        // A stored interval outside the options selects nothing.
        app->manager()->setIntervalMinutes(45);
        QCOMPARE(picker->property("currentIndex").toInt(), -1);
        QCOMPARE(picker->property("displayText").toString(), QString());

        trayAction(u"Auto-Generate"_s)->trigger();
        QVERIFY(!app->manager()->autoEnabled());
        QVERIFY(!autoSwitch->property("checked").toBool());
        QVERIFY(!isShown(item(window, u"intervalRow"_s)));
        QCOMPARE(app->tray()->statusText(), u"Idle"_s);
    }

    void emptyStateAndGrid()
    {
        open();
        QQuickItem *grid = item(window, u"galleryGrid"_s);
        QVERIFY(isShown(item(window, u"emptyState"_s)));
        QVERIFY(!isShown(grid));

        addPicture(u"wallpaper_a.png"_s, {64, 36});
        addPicture(u"wallpaper_b.png"_s, {64, 36});
        app->manager()->reloadHistory();
        QTRY_COMPARE(grid->property("count").toInt(), 2);
        QVERIFY(!isShown(item(window, u"emptyState"_s)));
        QVERIFY(isShown(grid));
        QCOMPARE(grid->property("columns").toInt(), 2);
        QVERIFY(grid->property("cellWidth").toReal() - 20 >= 220);

        window->resize(760, 480);
        QTRY_COMPARE(grid->property("columns").toInt(), 1);
    }

    void gridBuildsOnlyVisibleTiles()
    {
        for (int i = 0; i < 60; ++i)
            addPicture(u"wallpaper_%1.png"_s.arg(i), {32, 18});
        open();
        app->manager()->reloadHistory();
        QQuickItem *grid = item(window, u"galleryGrid"_s);
        QTRY_COMPARE(grid->property("count").toInt(), 60);
        QTRY_VERIFY(tile(0));
        // Two columns of 172-high rows in a 640-high window: a few rows, not sixty tiles.
        const qsizetype built = items(window, u"historyTile"_s).size();
        QVERIFY2(built > 0 && built < 20, qPrintable(QString::number(built)));
    }

    void tileCaptionAndThumbnail()
    {
        // Names are the file system's to choose; none may upset the thumbnail's address.
        const QUrl wide = addPicture(u"wall 'paper' #1 ?%20&.png"_s, {1600, 900});
        QFile junk(ImageStore::directory() + u"/broken.png"_s);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a picture");
        junk.close();
        open();
        app->manager()->reloadHistory();
        QTRY_VERIFY(tile(0) && tile(1));
        for (int row = 0; row < 2; ++row) {
            QQuickItem *t = tile(row);
            const bool broken = t->property("path").toString().endsWith(u"broken.png"_s);
            QTRY_COMPARE(t->property("hasThumbnail").toBool(), !broken);
            QCOMPARE(isShown(child(t, u"placeholder"_s)), broken);
            QCOMPARE(child(t, u"thumbnail"_s)->height(), 130.0);
            const QDateTime created = t->property("created").toDateTime();
            QCOMPARE(child(t, u"caption"_s)->property("text").toString(),
                     QLocale().toString(created.toLocalTime(), u"MMM d, HH:mm"_s));
        }
        Q_UNUSED(wide);
    }

    void tileApplyAndDelete()
    {
        const QUrl picture = addPicture(u"wallpaper_1.png"_s, {320, 180});
        open();
        app->manager()->reloadHistory();
        QTRY_VERIFY(tile(0));
        QQuickItem *t = tile(0);
        QQuickItem *bar = child(t, u"actionBar"_s);
        QVERIFY(!isShown(bar));
        hover(child(t, u"caption"_s));
        QTRY_COMPARE(bar->opacity(), 1.0);

        click(child(t, u"applyButton"_s));
        QTRY_COMPARE(desktop->log->calls.size(), 1);
        QCOMPARE(desktop->log->calls.first().filePath, picture.toLocalFile());
        QTRY_COMPARE(app->manager()->status(), u"Wallpaper set!"_s);
        QVERIFY(!item(window, u"previewOverlay"_s)->property("shown").toBool());

        click(child(t, u"trashButton"_s));
        QVERIFY(!QFile::exists(picture.toLocalFile()));
        QTRY_VERIFY(isShown(item(window, u"emptyState"_s)));
        QCOMPARE(desktop->log->calls.size(), 1);
    }

    // A resize cuts the tiles again from the thumbnails in memory; the last cut shows meanwhile.
    void resizeNeverBlanksATile()
    {
        addPicture(u"wallpaper_1.png"_s, {1600, 900}, Qt::darkMagenta);
        open();
        app->manager()->reloadHistory();
        QTRY_VERIFY(tile(0));
        QQuickItem *t = tile(0);
        QTRY_VERIFY(t->property("hasThumbnail").toBool());
        // It shows now, so any change is a blank.
        QSignalSpy blanks(t, SIGNAL(hasThumbnailChanged()));
        const qreal before = t->width();
        const int from = window->width();
        for (int w = from + 24; w <= from + 240; w += 24) {
            window->resize(w, window->height());
            QTest::qWait(15);
        }
        QTRY_VERIFY(t->width() != before);
        QTest::qWait(200);
        QCOMPARE(blanks.count(), 0);
        QVERIFY(t->property("hasThumbnail").toBool());
        // Cut at the new width, not stretched.
        QQuickItem *thumbnail = child(t, u"thumbnail"_s);
        QTRY_COMPARE(thumbnail->property("sourceSize").toSize().width(),
                     qRound(thumbnail->width() * window->devicePixelRatio()));
    }

    void tileKeepsItsStateAcrossReloads()
    {
        const QUrl older = addPicture(u"wallpaper_1.png"_s, {320, 180});
        open();
        app->manager()->reloadHistory();
        QTRY_VERIFY(tile(0));
        QQuickItem *kept = tile(0);
        QTRY_VERIFY(kept->property("hasThumbnail").toBool());

        QTest::qWait(20); // a later creation time
        const QUrl newest = addPicture(u"wallpaper_2.png"_s, {320, 180});
        app->manager()->reloadHistory();
        QTRY_VERIFY(tile(1));
        // The same tile, moved down a row, not a rebuilt one.
        QCOMPARE(tile(1), kept);
        QCOMPARE(kept->property("url").toUrl(), older);
        QVERIFY(kept->property("hasThumbnail").toBool()); // not decoded again
    }

    void previewCloses_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("applies");
        QTest::newRow("close button") << u"previewCloseButton"_s << false;
        QTest::newRow("Close") << u"previewCloseTextButton"_s << false;
        QTest::newRow("the picture") << u"previewImage"_s << false;
        QTest::newRow("Set as Wallpaper") << u"previewApplyButton"_s << true;
    }
    void previewCloses()
    {
        QFETCH(QString, control);
        QFETCH(bool, applies);
        const QUrl picture = addPicture(u"wallpaper_1.png"_s, {320, 180});
        open();
        app->manager()->reloadHistory();
        QTRY_VERIFY(tile(0));
        QQuickItem *overlay = item(window, u"previewOverlay"_s);
        QList<qreal> steps;
        connect(overlay, &QQuickItem::opacityChanged, this,
                [&] { steps.append(overlay->opacity()); });
        click(child(tile(0), u"thumbnail"_s));
        QTRY_COMPARE(overlay->opacity(), 1.0);
        // Faded in, not there at once.
        QVERIFY(std::any_of(steps.begin(), steps.end(), [](qreal o) { return o > 0 && o < 1; }));
        disconnect(overlay, &QQuickItem::opacityChanged, this, nullptr);
        QVERIFY(overlay->property("shown").toBool());
        QVERIFY(desktop->log->calls.isEmpty());

        click(child(overlay, control));
        QTRY_VERIFY(!overlay->isVisible());
        QCOMPARE(desktop->log->calls.size(), applies ? 1 : 0);
        if (applies)
            QCOMPARE(desktop->log->calls.first().filePath, picture.toLocalFile());
        // Nothing else was hit through the overlay.
        QVERIFY(QFile::exists(picture.toLocalFile()));
    }

    void previewOfUndecodableFileOpensNothing()
    {
        QDir().mkpath(ImageStore::directory());
        QFile junk(ImageStore::directory() + u"/broken.jpg"_s);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a picture");
        junk.close();
        open();
        app->manager()->reloadHistory();
        QTRY_VERIFY(tile(0));
        QQuickItem *overlay = item(window, u"previewOverlay"_s);
        click(child(tile(0), u"placeholder"_s));
        QTest::qWait(300);
        QVERIFY(!overlay->isVisible());
        // The tile stays usable.
        hover(tile(0));
        QTRY_COMPARE(child(tile(0), u"actionBar"_s)->opacity(), 1.0);
    }

    void previewReadsTheFileAgainAfterAFailure()
    {
        QDir().mkpath(ImageStore::directory());
        const QString path = ImageStore::directory() + u"/later.png"_s;
        QFile junk(path);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not yet a picture");
        junk.close();
        open();
        app->manager()->reloadHistory();
        QTRY_VERIFY(tile(0));
        QQuickItem *overlay = item(window, u"previewOverlay"_s);
        QQuickItem *content = item(window, u"contentView"_s);
        // The picture area, whether or not its thumbnail shows.
        const auto picture = [this] { return child(tile(0), u"placeholder"_s); };
        click(picture());
        QTRY_COMPARE(content->property("previewURL").toUrl(), QUrl());
        QVERIFY(!overlay->isVisible());

        // The same file, readable now: the next click opens it, and closing it works as ever.
        QVERIFY(QFile::remove(path));
        QImage image(320, 180, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(path, "PNG"));
        click(picture());
        QTRY_COMPARE(overlay->opacity(), 1.0);
        QCOMPARE(content->property("previewURL").toUrl(), QUrl::fromLocalFile(path));
        click(child(overlay, u"previewCloseTextButton"_s));
        QTRY_VERIFY(!overlay->isVisible());
        QCOMPARE(content->property("previewURL").toUrl(), QUrl());
        click(picture());
        QTRY_COMPARE(overlay->opacity(), 1.0);
    }

    void statusBar_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("success") << u"Wallpaper set!"_s << false << u"checkmark.circle.fill"_s;
        QTest::newRow("error") << u"No screen found"_s << true
                               << u"exclamationmark.triangle.fill"_s;
        QTest::newRow("markup stays text")
            << u"<b>Failed</b>"_s << true << u"exclamationmark.triangle.fill"_s;
    }
    void statusBar()
    {
        QFETCH(QString, message);
        QFETCH(bool, error);
        QFETCH(QString, symbol);
        open();
        QQuickItem *text = item(window, u"statusText"_s);
        QVERIFY(!isShown(text));

        app->manager()->setStatus(message, error);
        QVERIFY(isShown(text));
        QCOMPARE(text->property("text").toString(), message);
        QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));
        const QColor colour = text->property("color").value<QColor>();
        if (error)
            QVERIFY2(colour.red() > colour.green(), qPrintable(colour.name()));
        else
            QVERIFY2(colour.green() > colour.red(), qPrintable(colour.name()));
        QCOMPARE(item(window, u"statusSymbol"_s)->property("name").toString(), symbol);

        app->manager()->setStatus(QString(), false);
        QVERIFY(!isShown(text));
    }

    void readableInLightAndDark_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void readableInLightAndDark()
    {
        QFETCH(bool, dark);
        open();
        // A dark desktop hands the window a palette like this one.
        if (dark) {
            for (const auto &[role, colour] : {std::pair{u"window"_s, QColor(0x2b, 0x2b, 0x2b)},
                                               {u"windowText"_s, QColor(0xee, 0xee, 0xee)},
                                               {u"base"_s, QColor(0x1e, 0x1e, 0x1e)},
                                               {u"text"_s, QColor(0xee, 0xee, 0xee)},
                                               {u"button"_s, QColor(0x3a, 0x3a, 0x3a)},
                                               {u"buttonText"_s, QColor(0xee, 0xee, 0xee)}})
                QVERIFY(QQmlProperty::write(window, u"palette."_s + role, colour));
        }
        const QColor background =
            QQmlProperty::read(item(window, u"statusText"_s), u"palette.window"_s).value<QColor>();
        QCOMPARE(background.lightness() < 128, dark);
        // WCAG's contrast ratio; 3:1 is its floor for small UI text that must stay legible.
        const auto luminance = [](const QColor &c) {
            const auto channel = [](double v) {
                return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
                   0.0722 * channel(c.blueF());
        };
        const auto contrast = [&](const QColor &c) {
            const double a = luminance(c) + 0.05, b = luminance(background) + 0.05;
            return std::max(a, b) / std::min(a, b);
        };
        for (bool error : {false, true}) {
            app->manager()->setStatus(u"Wallpaper set!"_s, error);
            const QColor colour = item(window, u"statusText"_s)->property("color").value<QColor>();
            QVERIFY2(contrast(colour) >= 3, qPrintable(colour.name()));
        }
        app->manager()->setPrompt(u"a lake"_s); // no key: the orange warning shows
        const QColor warning =
            visibleItems(window, u"missingKeyRow"_s).first()->property("color").value<QColor>();
        QVERIFY2(contrast(warning) >= 3, qPrintable(warning.name()));
    }

    void detailUnderTheStatus()
    {
        open();
        QQuickItem *detail = item(window, u"statusDetail"_s);
        QVERIFY(!isShown(detail));

        const QString words = u"Gemini said: <b>no</b>\nTry again in 30 s."_s;
        app->manager()->setStatus(u"Invalid response: No image in response"_s, true,
                                  StatusDetail(words));
        QVERIFY(isShown(detail));
        QVERIFY(isShown(item(window, u"statusText"_s)));
        QCOMPARE(detail->property("text").toString(), words);
        QCOMPARE(detail->property("textFormat").toInt(), int(Qt::PlainText));
        QTRY_COMPARE(detail->property("lineCount").toInt(), 2);
        // Selectable, to be copied; not editable.
        QVERIFY(detail->property("readOnly").toBool());
        QVERIFY(detail->property("selectByMouse").toBool());
        QQuickItem *view = item(window, u"statusDetailView"_s);
        QTRY_VERIFY(view->height() >= detail->property("contentHeight").toReal());

        // A status without a detail takes the old one away.
        app->manager()->setStatus(u"Wallpaper set!"_s, false);
        QVERIFY(!isShown(detail));
    }

    // What the detail offers shows as a button beneath it; pressing it does it, and the offer goes.
    void actionUnderTheDetail()
    {
        open();
        QQuickItem *button = item(window, u"statusActionButton"_s);
        QVERIFY(!isShown(button));
        app->manager()->setStatus(
            u"API error: not found"_s, true,
            StatusDetail(u"grok-imagine-image-pro is no longer offered by Grok — use "
                         u"grok-imagine-image-2.0"_s)
                .withAction(
                    {u"Use grok-imagine-image-2.0"_s, u"grok"_s, u"grok-imagine-image-2.0"_s}));
        QTRY_VERIFY(isShown(button));
        QCOMPARE(button->property("text").toString(), u"Use grok-imagine-image-2.0"_s);
        click(button);
        QTRY_COMPARE(SettingsStore::string(u"selectedModel_grok"_s), u"grok-imagine-image-2.0"_s);
        QCOMPARE(SettingsStore::string(u"customModel_grok"_s), u"grok-imagine-image-2.0"_s);
        QTRY_VERIFY(!isShown(button));
        QVERIFY(item(window, u"statusDetail"_s)
                    ->property("text")
                    .toString()
                    .endsWith(u"\nGrok now uses grok-imagine-image-2.0."_s));
    }

    // Taken from the keyboard, the offer goes and the keyboard stays in the bar.
    void actionUnderTheDetailByKeyboard()
    {
        open();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        app->manager()->setStatus(
            u"API error: not found"_s, true,
            StatusDetail(u"grok-imagine-image-pro is no longer offered by Grok"_s)
                .withAction(
                    {u"Use grok-imagine-image-2.0"_s, u"grok"_s, u"grok-imagine-image-2.0"_s}));
        QQuickItem *button = item(window, u"statusActionButton"_s);
        QTRY_VERIFY(isShown(button));
        button->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(isShown(child(button, u"focusRing"_s)));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(SettingsStore::string(u"selectedModel_grok"_s), u"grok-imagine-image-2.0"_s);
        QTRY_VERIFY(!isShown(button));
        QCOMPARE(window->activeFocusItem(), item(window, u"statusCopyButton"_s));
    }

    // A long detail wraps within the bar and scrolls inside it; nothing is cut off.
    void longDetailWrapsAndScrolls()
    {
        open();
        QString words;
        while (words.size() < 3000)
            words += u"The service said something long. "_s;
        app->manager()->setStatus(u"Wallpaper set!"_s, false, StatusDetail(words));
        QQuickItem *detail = item(window, u"statusDetail"_s);
        QQuickItem *view = item(window, u"statusDetailView"_s);
        QTRY_VERIFY(view->width() > window->width() / 2);
        QTRY_VERIFY(detail->property("lineCount").toInt() > 10);
        QVERIFY2(detail->property("contentWidth").toReal() <= view->width(),
                 qPrintable(
                     u"%1 %2"_s.arg(detail->property("contentWidth").toReal()).arg(view->width())));
        QCOMPARE(detail->property("text").toString(), words.trimmed());
        // The bar keeps to a few lines; the rest scrolls into view.
        QVERIFY(view->height() < detail->property("contentHeight").toReal());
        QVERIFY(view->height() < window->height() / 3);
        QVERIFY(view->property("contentHeight").toReal() > view->height());
        QMetaObject::invokeMethod(view, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, -4000));
        QTRY_VERIFY(view->property("contentY").toReal() > 0);
    }

    // The whole road of a failed 4K upscale: the picture is set, and the window says why it is
    // not the 4K one.
    void failedUpscaleLeavesItsReasonUnderWallpaperSet()
    {
        LoopbackServer grok;
        LoopbackServer gemini;
        grok.enqueue(LoopbackServer::Response::json(200, imagesReply(Qt::darkCyan)));
        gemini.enqueue(LoopbackServer::Response::json(
            429, R"({"error":{"code":429,"message":"Quota exceeded","status":"RESOURCE_EXHAUSTED",)"
                 R"("details":[{"@type":"type.googleapis.com/google.rpc.RetryInfo",)"
                 R"("retryDelay":"30s"}]}})"));
        SettingsStore::setValue(u"apiBaseUrl_grok"_s, grok.baseUrl());
        SettingsStore::setValue(u"apiBaseUrl_gemini"_s, gemini.baseUrl());
        Keychain::save(u"x"_s, u"grok"_s);
        Keychain::save(u"g"_s, u"gemini"_s);
        SettingsStore::setValue(u"lastPrompt"_s, u"a lake"_s);
        SettingsStore::setValue(u"nsfwEnabled"_s, true);
        SettingsStore::setValue(u"fourKEnabled"_s, true);
        open();

        click(item(window, u"generateButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(
            !app->manager()->isLoading() && app->manager()->status() == u"Wallpaper set!", 15000);
        const QString reason = u"Shown as generated, not in 4K: the upscale failed. "
                               u"Gemini said: Quota exceeded\nTry again in 30 s."_s;
        QCOMPARE(shownTexts(u"statusText"_s), QStringList{u"Wallpaper set!"_s});
        QCOMPARE(shownTexts(u"statusDetail"_s), QStringList{reason});
        QCOMPARE(desktop->log->calls.size(), 1);
        QCOMPARE(app->tray()->toolTipText(), u"Velmorra\nWallpaper set!\n"_s + reason);
    }

    // A prompt of megabytes, stored by hand or by another program, is cut on load: the window
    // comes up at once, with a note by the prompt.
    void hugeStoredPromptIsCut()
    {
        const QString huge = storeHugePrompt();
        QElapsedTimer clock;
        clock.start();
        open();
        QQuickItem *edit = item(window, u"promptEdit"_s);
        QTRY_COMPARE(edit->property("text").toString().size(), WallpaperManager::maxPrompt);
        QVERIFY(huge.startsWith(app->manager()->prompt()));
        QVERIFY(isShown(item(window, u"promptLimitNote"_s)));
        QCOMPARE(item(window, u"promptLimitNote"_s)->property("text").toString(),
                 u"Prompts are limited to 32,000 characters."_s);
        // Far below the minutes the whole text took; generous for a busy, sanitized run.
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        // What is stored is what is used: not megabytes to read (and cut) again at every start.
        QCOMPARE(SettingsStore::string(u"lastPrompt"_s), app->manager()->prompt());
    }

    // At the limit the field takes no more, by typing or by pasting; the text around the cursor
    // stays as it was.
    void promptTakesNoMoreThanTheLimit()
    {
        const QString start = u"start "_s;
        const QString end = u" end"_s;
        const QString filler(WallpaperManager::maxPrompt - start.size() - end.size() - 3, u'x');
        SettingsStore::setValue(u"lastPrompt"_s, start + filler + end);
        open();
        QQuickItem *edit = item(window, u"promptEdit"_s);
        QQuickItem *note = item(window, u"promptLimitNote"_s);
        QVERIFY(!isShown(note));
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        edit->forceActiveFocus();
        edit->setProperty("cursorPosition", start.size());

        typeText(window, u"abcdef"_s);
        QCOMPARE(app->manager()->prompt(), start + u"abc"_s + filler + end);
        QVERIFY(isShown(note));
        QCOMPARE(SettingsStore::string(u"lastPrompt"_s), app->manager()->prompt());

        QGuiApplication::clipboard()->setText(QString(40000, u'p'));
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(app->manager()->prompt(), start + u"abc"_s + filler + end);
        QCOMPARE(edit->property("text").toString(), app->manager()->prompt());

        // Making room lets the next keys in, and the note goes.
        QTest::keyClick(window, Qt::Key_Backspace);
        QTest::keyClick(window, Qt::Key_Backspace);
        QVERIFY(!isShown(note));
        typeText(window, u"zz"_s);
        QCOMPARE(app->manager()->prompt(), start + u"azz"_s + filler + end);
        QVERIFY(isShown(note));
    }

    void keyboardStartsInThePromptAndTabLeavesIt()
    {
        SettingsStore::setValue(u"lastPrompt"_s, u"a lake"_s);
        Keychain::save(u"k"_s, u"gemini"_s);
        open();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QQuickItem *prompt = item(window, u"promptEdit"_s);
        QTRY_VERIFY(prompt->hasActiveFocus());
        QVERIFY(!prompt->property("placeholderText").toString().isEmpty());

        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(app->manager()->prompt(), u"a lake"_s); // no tab typed
        QVERIFY(!prompt->hasActiveFocus());
        QCOMPARE(window->activeFocusItem(), item(window, u"fourKSwitch"_s));
        QTest::keyClick(window, Qt::Key_Backtab);
        QVERIFY(prompt->hasActiveFocus());

        // Forward through the sidebar: the switches, then the generate button.
        QStringList order;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            order.append(window->activeFocusItem()->objectName());
        }
        QCOMPARE(order, (QStringList{u"fourKSwitch"_s, u"nsfwSwitch"_s, u"generateButton"_s,
                                     u"autoSwitch"_s}));
    }

    void tilesByKeyboard()
    {
        addPicture(u"wallpaper_1.png"_s, {320, 180});
        QTest::qWait(20);
        addPicture(u"wallpaper_2.png"_s, {320, 180});
        open();
        app->manager()->reloadHistory();
        QTRY_VERIFY(tile(0) && tile(1));
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        item(window, u"autoSwitch"_s)->forceActiveFocus();
        // The gallery is one Tab stop: its current tile, then that tile's buttons.
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(window->activeFocusItem(), child(tile(0), u"pictureArea"_s));
        QTRY_COMPARE(child(tile(0), u"actionBar"_s)->opacity(), 1.0);
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(window->activeFocusItem(), child(tile(0), u"applyButton"_s));
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(window->activeFocusItem(), child(tile(0), u"trashButton"_s));
        QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(!tile(1)->isAncestorOf(window->activeFocusItem()));

        // Arrows move between tiles; Enter opens the focused one.
        child(tile(0), u"pictureArea"_s)->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Right);
        QCOMPARE(window->activeFocusItem(), child(tile(1), u"pictureArea"_s));
        QTest::keyClick(window, Qt::Key_Return);
        QQuickItem *overlay = item(window, u"previewOverlay"_s);
        QTRY_VERIFY(overlay->property("shown").toBool());
        QCOMPARE(item(window, u"contentView"_s)->property("previewURL").toUrl(),
                 tile(1)->property("url").toUrl());
    }

    // The gallery's Tab stop is the newest picture, also once newer ones came in on top; a
    // screen reader hears each tile's date to the second, and which one is on the desktop.
    void galleryStartsAtTheNewestPicture()
    {
        addPicture(u"wallpaper_1.png"_s, {320, 180});
        open();
        app->manager()->reloadHistory();
        QTRY_VERIFY(tile(0));
        QTest::qWait(20);
        const QUrl newest = addPicture(u"wallpaper_2.png"_s, {320, 180});
        app->manager()->reloadHistory();
        QTRY_VERIFY(tile(1));
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        item(window, u"autoSwitch"_s)->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(window->activeFocusItem(), child(tile(0), u"pictureArea"_s));
        QCOMPARE(tile(0)->property("url").toUrl(), newest);
        QVERIFY(isShown(child(child(tile(0), u"pictureArea"_s), u"focusRing"_s)));

        const auto spoken = [](QQuickItem *tileItem) {
            return QAccessible::queryAccessibleInterface(child(tileItem, u"pictureArea"_s))
                ->text(QAccessible::Name);
        };
        const QRegularExpression dated(u"^Picture of \\w+ \\d+, \\d\\d:\\d\\d:\\d\\d$"_s);
        QVERIFY2(dated.match(spoken(tile(0))).hasMatch(), qPrintable(spoken(tile(0))));
        app->manager()->setWallpaper(tile(1)->property("url").toUrl());
        QTRY_VERIFY(spoken(tile(1)).endsWith(u", on the desktop now"_s));
        QVERIFY(dated.match(spoken(tile(0))).hasMatch());
    }

    // A switch shows its focus ring from the keyboard, and Return toggles it as Space does.
    void switchesByKeyboard()
    {
        open();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QQuickItem *fourK = item(window, u"fourKSwitch"_s);
        item(window, u"promptEdit"_s)->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(window->activeFocusItem(), fourK);
        QVERIFY(isShown(child(fourK, u"focusRing"_s)));
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(app->manager()->fourKEnabled());
        QTest::keyClick(window, Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(!app->manager()->fourKEnabled());
        // A click gives no ring.
        click(item(window, u"promptEdit"_s));
        click(fourK);
        QVERIFY(app->manager()->fourKEnabled());
        QVERIFY(!isShown(child(fourK, u"focusRing"_s)));
    }

    void previewHoldsTheKeyboard()
    {
        addPicture(u"wallpaper_1.png"_s, {320, 180});
        SettingsStore::setValue(u"lastPrompt"_s, u"a lake"_s);
        Keychain::save(u"k"_s, u"gemini"_s);
        open();
        app->manager()->reloadHistory();
        QTRY_VERIFY(tile(0));
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QQuickItem *overlay = item(window, u"previewOverlay"_s);
        QVERIFY(!child(overlay, u"previewApplyButton"_s)); // not built while hidden
        click(child(tile(0), u"thumbnail"_s));
        QTRY_VERIFY(overlay->property("shown").toBool());
        QTRY_VERIFY(overlay->isAncestorOf(window->activeFocusItem()));
        // It opens with the keyboard on its "Close", the focus shown.
        QQuickItem *closeText = child(overlay, u"previewCloseTextButton"_s);
        QCOMPARE(window->activeFocusItem(), closeText);
        QVERIFY(closeText->property("visualFocus").toBool());
        QVERIFY(isShown(child(closeText, u"focusRing"_s)));

        // Typing reaches nothing beneath: no prompt edit, no run.
        typeText(window, u"xy"_s);
        QTest::keyClick(window, Qt::Key_Escape); // no key closes it
        QCOMPARE(app->manager()->prompt(), u"a lake"_s);
        QVERIFY(!app->manager()->isLoading());
        QVERIFY(overlay->property("shown").toBool());
        // Tab goes round its own buttons only.
        QStringList seen;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            QVERIFY(overlay->isAncestorOf(window->activeFocusItem()));
            seen.append(window->activeFocusItem()->objectName());
        }
        QCOMPARE(seen, (QStringList{u"previewCloseButton"_s, u"previewApplyButton"_s,
                                    u"previewCloseTextButton"_s, u"previewCloseButton"_s}));
        // Its Close, by keyboard (Return presses a focused button); the focus goes back where it
        // was.
        QTest::keyClick(window, Qt::Key_Tab);
        QTest::keyClick(window, Qt::Key_Tab);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!overlay->isVisible());
        QCOMPARE(window->activeFocusItem(), item(window, u"promptEdit"_s));
        QVERIFY(desktop->log->calls.isEmpty());
    }

    // The window's main menu reaches the settings, the shortcuts, About and a real Quit.
    void primaryMenu()
    {
        open();
        QQuickItem *button = item(window, u"primaryMenuButton"_s);
        QVERIFY(isShown(button));
        QCOMPARE(QQmlProperty::read(button, u"Accessible.name"_s, qmlContext(button)).toString(),
                 u"Main Menu"_s);
        // In the sidebar's top corner.
        QVERIFY(button->mapToScene(QPointF(button->width(), 0)).x() <= 280);

        const auto openMenu = [&] {
            click(button);
            QQuickItem *settings = item(window, u"menuSettings"_s);
            QTRY_VERIFY(settings && isShown(settings) && settings->width() > 0);
        };
        openMenu();
        QStringList entries;
        for (const QString &name :
             {u"menuSettings"_s, u"menuShortcuts"_s, u"menuAbout"_s, u"menuQuit"_s})
            entries.append(item(window, name)->property("text").toString());
        QCOMPARE(entries, (QStringList{u"Settings\u2026"_s, u"Keyboard Shortcuts"_s,
                                       u"About Velmorra"_s, u"Quit"_s}));
        QCOMPARE(item(window, u"menuSettings"_s)->property("shortcutText").toString(), u"Ctrl+,"_s);

        click(item(window, u"menuShortcuts"_s));
        QObject *shortcuts = window->findChild<QObject *>(u"shortcutsDialog"_s);
        QVERIFY(shortcuts);
        QTRY_VERIFY(shortcuts->property("opened").toBool());
        QStringList keys;
        for (QQuickItem *cell : visibleItems(window, u"shortcutKeys"_s))
            keys.append(cell->property("text").toString());
        QVERIFY2(keys.contains(u"Ctrl+,"_s) && keys.contains(u"Ctrl+Q"_s) &&
                     keys.contains(u"Ctrl+Z"_s),
                 qPrintable(keys.join(u", "_s)));
        QMetaObject::invokeMethod(shortcuts, "close");
        QTRY_VERIFY(!shortcuts->property("visible").toBool());

        openMenu();
        click(item(window, u"menuAbout"_s));
        QObject *about = window->findChild<QObject *>(u"aboutDialog"_s);
        QVERIFY(about);
        QTRY_VERIFY(about->property("opened").toBool());
        QCOMPARE(item(window, u"aboutVersion"_s)->property("text").toString(),
                 u"Version "_s + QStringLiteral(VELMORRA_VERSION));
        QCOMPARE(item(window, u"aboutLicence"_s)->property("text").toString(),
                 u"Licence: GPL-3.0-or-later"_s);
        QCOMPARE(item(window, u"aboutLicenceLink"_s)->property("url").toUrl(),
                 QUrl(u"https://www.gnu.org/licenses/gpl-3.0.html"_s));
        QMetaObject::invokeMethod(about, "close");
        QTRY_VERIFY(!about->property("visible").toBool());

        openMenu();
        click(item(window, u"menuSettings"_s));
        QTRY_VERIFY(app->settingsWindow() && app->settingsWindow()->isVisible());

        // F10 opens it from the keyboard too.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        app->settingsWindow()->close();
        QTRY_VERIFY(!app->settingsWindow());
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_F10);
        QObject *menu = window->findChild<QObject *>(u"primaryMenu"_s);
        QTRY_VERIFY2(menu->property("opened").toBool(),
                     qPrintable(window->activeFocusItem()
                                    ? window->activeFocusItem()->objectName() +
                                          QString::fromLatin1(
                                              window->activeFocusItem()->metaObject()->className())
                                    : u"none"_s));
        QTRY_VERIFY(isShown(item(window, u"menuQuit"_s)));
        QVERIFY(!app->appDelegate()->shouldReallyQuit());
        click(item(window, u"menuQuit"_s));
        QTRY_VERIFY(app->appDelegate()->shouldReallyQuit());
    }

    // A key the service refused: the detail says what to do, at the body text size, and its
    // button opens the settings at that key.
    void rejectedKeyIsOneButtonAway()
    {
        open();
        app->manager()->setStatus(u"API error: Incorrect API key provided"_s, true,
                                  ReplyDetail::rejectedKey(u"grok"_s, u"Grok"_s));
        QQuickItem *detail = item(window, u"statusDetail"_s);
        QTRY_VERIFY(isShown(detail));
        QVERIFY(detail->property("text").toString().startsWith(u"Check the Grok API key"_s));
        QCOMPARE(detail->property("font").value<QFont>().pointSizeF(),
                 item(window, u"promptEdit"_s)->property("font").value<QFont>().pointSizeF());
        QQuickItem *button = item(window, u"statusActionButton"_s);
        QVERIFY(isShown(button));
        QCOMPARE(button->property("text").toString(), u"Open Settings"_s);
        click(button);
        QTRY_VERIFY(app->settingsWindow());
        QQuickWindow *settings = app->settingsWindow();
        settings->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(settings));
        QTRY_COMPARE(settings->activeFocusItem(), item(settings, u"grokKeyField"_s));
    }

    // The menu button and the dialogs' Close buttons wear the focus ring when the keyboard
    // brings the focus.
    void newButtonsShowTheFocusRing()
    {
        open();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QQuickItem *menuButton = item(window, u"primaryMenuButton"_s);
        menuButton->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(isShown(child(menuButton, u"focusRing"_s)));
        for (const QString &dialog : {u"aboutDialog"_s, u"shortcutsDialog"_s}) {
            QObject *popup = window->findChild<QObject *>(dialog);
            QVERIFY(popup);
            QMetaObject::invokeMethod(popup, "open");
            QTRY_COMPARE(popup->property("opened").toBool(), true);
            QQuickItem *close = nullptr;
            for (QQuickItem *candidate : visibleItems(window, u"dialogCloseButton"_s))
                close = candidate;
            QVERIFY(close);
            close->forceActiveFocus(Qt::TabFocusReason);
            QTRY_VERIFY(isShown(child(close, u"focusRing"_s)));
            QTest::keyClick(window, Qt::Key_Space);
            QTRY_COMPARE(popup->property("visible").toBool(), false);
        }
    }

    // Cancel stands beside the generate button while a run waits, and calls it off.
    void cancelButton()
    {
        LoopbackServer server;
        server.enqueue(LoopbackServer::Response::neverAnswer());
        SettingsStore::setValue(u"apiBaseUrl_gemini"_s, server.baseUrl());
        Keychain::save(u"k"_s, u"gemini"_s);
        open();
        app->manager()->setPrompt(u"a lake"_s);
        QQuickItem *cancel = item(window, u"cancelButton"_s);
        QVERIFY(!isShown(cancel));
        click(item(window, u"generateButton"_s));
        QVERIFY(server.waitForRequests(1));
        QTRY_VERIFY(isShown(cancel));
        QCOMPARE(cancel->property("text").toString(), u"Cancel"_s);
        click(cancel);
        QTRY_VERIFY(!app->manager()->isLoading());
        QCOMPARE(app->manager()->status(), u"Cancelled"_s);
        QVERIFY(!app->manager()->isError());
        QTRY_VERIFY(!isShown(cancel));
        QCOMPARE(shownTexts(u"statusText"_s), QStringList{u"Cancelled"_s});
        QVERIFY(desktop->log->calls.isEmpty());
        QVERIFY(ImageStore::pictures().isEmpty());
        QTRY_VERIFY(server.connectionsClosed() > 0);
    }

    void ctrlWClosesTheWindowAndTheTrayStays()
    {
        open();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        const QPointer<QQuickWindow> closing = window;
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(!closing);
        QVERIFY(!app->mainWindow());
        QVERIFY(!app->appDelegate()->shouldReallyQuit());
    }

    void windowGeometryIsRemembered()
    {
        open();
        window->resize(1000, 700);
        window->setPosition(40, 30);
        QTRY_COMPARE(window->size(), QSize(1000, 700));
        const QPoint position = window->position();
        window->close();
        QTRY_VERIFY(!app->mainWindow());
        app->openMainWindow();
        window = app->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->size(), QSize(1000, 700));
        QCOMPARE(window->position(), position);
    }

    void deleteGoesToTheTrashAndUndoPutsItBack()
    {
        const QUrl older = addPicture(u"wallpaper_1.png"_s, {320, 180});
        QTest::qWait(20);
        const QUrl newer = addPicture(u"wallpaper_2.png"_s, {320, 180});
        // Read while the file is there: the notice names it by the date the gallery shows.
        const QDateTime created = tileDate(newer);
        QVERIFY(created.isValid());
        open();
        app->manager()->reloadHistory();
        QTRY_VERIFY(tile(0) && tile(1));
        const QString trash =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Trash"_s;
        // A double click on trash: one picture goes, not the one that slides under the pointer.
        hover(child(tile(0), u"caption"_s));
        QTRY_COMPARE(child(tile(0), u"actionBar"_s)->opacity(), 1.0);
        const QPoint at = centre(child(tile(0), u"trashButton"_s));
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        QVERIFY(!QFile::exists(newer.toLocalFile()));
        QVERIFY(QFile::exists(older.toLocalFile()));
        QVERIFY(QFile::exists(trash + u"/files/wallpaper_2.png"_s));
        QVERIFY(QFile::exists(trash + u"/info/wallpaper_2.png.trashinfo"_s));
        QTRY_COMPARE(app->manager()->history(), QList<QUrl>{older});

        QVERIFY(isShown(item(window, u"trashNotice"_s)));
        // The picture as the gallery shows it, by its date, not its file name.
        QCOMPARE(item(window, u"trashNoticeText"_s)->property("text").toString(),
                 u"Moved the picture of "_s +
                     QLocale().toString(created.toLocalTime(), u"MMM d, HH:mm"_s) +
                     u" to the Trash"_s);
        // Undo puts the keyboard on the picture put back.
        click(item(window, u"undoButton"_s));
        QTRY_VERIFY(QFile::exists(newer.toLocalFile()));
        QVERIFY(!QFile::exists(trash + u"/files/wallpaper_2.png"_s));
        QVERIFY(!QFile::exists(trash + u"/info/wallpaper_2.png.trashinfo"_s));
        QTRY_COMPARE(app->manager()->history(), (QList<QUrl>{newer, older}));
        QVERIFY(!isShown(item(window, u"undoButton"_s)));
        QTRY_VERIFY(tile(0) && tile(0)->isAncestorOf(window->activeFocusItem()));
        QVERIFY(item(window, u"trashNoticeText"_s)
                    ->property("text")
                    .toString()
                    .startsWith(u"Put back the picture of "_s));
    }

    // Trashing the picture on the desktop says the desktop still shows it.
    void trashingTheDesktopPictureSaysTheDesktopKeepsIt()
    {
        const QUrl picture = addPicture(u"wallpaper_1.png"_s, {320, 180});
        open();
        app->manager()->reloadHistory();
        QTRY_VERIFY(tile(0));
        app->manager()->setWallpaper(picture);
        QTRY_COMPARE(app->manager()->desktopPicture(), picture);
        hover(tile(0));
        QTRY_COMPARE(child(tile(0), u"actionBar"_s)->opacity(), 1.0);
        click(child(tile(0), u"trashButton"_s));
        QTRY_VERIFY(isShown(item(window, u"trashNotice"_s)));
        const QString said = item(window, u"trashNoticeText"_s)->property("text").toString();
        QVERIFY2(
            said.endsWith(u"to the Trash. The desktop keeps showing it until another is set."_s),
            qPrintable(said));
    }

    // A picture that is a link goes to the Trash as the link; what it leads to stays.
    void deleteMovesALinkNotItsTarget()
    {
        const QUrl target = addPicture(u"real.png"_s, {320, 180});
        const QString elsewhere = QDir::homePath() + u"/real.png"_s;
        QFile::remove(elsewhere);
        QVERIFY(QFile::rename(target.toLocalFile(), elsewhere));
        const QString link = ImageStore::directory() + u"/wallpaper_link.png"_s;
        QVERIFY(QFile::link(elsewhere, link));
        open();
        app->manager()->reloadHistory();
        QTRY_COMPARE(app->manager()->history(), QList<QUrl>{QUrl::fromLocalFile(link)});
        QTRY_VERIFY(tile(0));
        const QString trash =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Trash"_s;
        hover(tile(0));
        QTRY_COMPARE(child(tile(0), u"actionBar"_s)->opacity(), 1.0);
        click(child(tile(0), u"trashButton"_s));

        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(trash + u"/files/wallpaper_link.png"_s).symLinkTarget(), elsewhere);
        QVERIFY(QFile::exists(elsewhere));
        QTRY_COMPARE(app->manager()->history(), QList<QUrl>());
        QTRY_VERIFY(isShown(item(window, u"trashNotice"_s)));
        QVERIFY(item(window, u"trashNoticeText"_s)
                    ->property("text")
                    .toString()
                    .startsWith(u"Moved the picture of "_s));
        click(item(window, u"undoButton"_s));
        QCOMPARE(QFileInfo(link).symLinkTarget(), elsewhere);
        QTRY_COMPARE(app->manager()->history(), QList<QUrl>{QUrl::fromLocalFile(link)});
        QFile::remove(link);
        QFile::remove(elsewhere);
    }

    void whatCannotBeTrashedStaysAndSaysSo()
    {
        // A file where the Trash folder belongs: no trash can be made there.
        const QString trash =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Trash"_s;
        QDir(trash).removeRecursively();
        QDir().mkpath(QFileInfo(trash).path());
        QFile blocker(trash);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const auto unblock = qScopeGuard([&] { blocker.remove(); });
        // Where Qt puts what it cannot trash.
        QTemporaryDir workingFolder;
        QVERIFY(workingFolder.isValid());
        const QString wasWorkingIn = QDir::currentPath();
        QVERIFY(QDir::setCurrent(workingFolder.path()));
        const auto goBack = qScopeGuard([&] { QDir::setCurrent(wasWorkingIn); });
        const QUrl picture = addPicture(u"wallpaper_1.png"_s, {320, 180});
        open();
        app->manager()->reloadHistory();
        QTRY_VERIFY(tile(0));
        hover(tile(0));
        QTRY_COMPARE(child(tile(0), u"actionBar"_s)->opacity(), 1.0);
        click(child(tile(0), u"trashButton"_s));
        QVERIFY(QFile::exists(picture.toLocalFile()));
        QTRY_VERIFY(isShown(item(window, u"trashNotice"_s)));
        const QString said = item(window, u"trashNoticeText"_s)->property("text").toString();
        QVERIFY2(said.contains(u"the Trash refused it"_s), qPrintable(said));
        QVERIFY2(said.startsWith(u"The picture of "_s), qPrintable(said));
        QVERIFY(!isShown(item(window, u"undoButton"_s)));
        QCOMPARE(app->manager()->history(), QList<QUrl>{picture});
        QCOMPARE(QDir(workingFolder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void tileMarksTheDesktopPicture()
    {
        const QUrl picture = addPicture(u"wallpaper_1.png"_s, {320, 180});
        open();
        app->manager()->reloadHistory();
        QTRY_VERIFY(tile(0));
        QVERIFY(!isShown(child(tile(0), u"desktopMark"_s)));
        // A pointer over the picture says it can be clicked.
        hover(child(tile(0), u"thumbnail"_s));
        QTRY_COMPARE(window->cursor().shape(), Qt::PointingHandCursor);
        app->manager()->setWallpaper(picture);
        QTRY_VERIFY(isShown(child(tile(0), u"desktopMark"_s)));
        QCOMPARE(app->manager()->desktopPicture(), picture);
    }

    void longStatusHasATooltipAndCanBeCopied()
    {
        open();
        const QString message = u"Failed: "_s + QString(300, u'x') + u" end"_s;
        app->manager()->setStatus(message, true);
        QQuickItem *text = item(window, u"statusText"_s);
        QTRY_VERIFY(text->property("truncated").toBool());
        const auto toolTip = [text](const QString &name) {
            return QQmlProperty(text, u"ToolTip."_s + name, qmlContext(text)).read();
        };
        QCOMPARE(toolTip(u"text"_s).toString(), message);
        hover(text);
        QTRY_VERIFY(toolTip(u"visible"_s).toBool());
        click(item(window, u"statusCopyButton"_s));
        QCOMPARE(QGuiApplication::clipboard()->text(), message);
        // Room for a detail line, empty for now.
        QVERIFY(!isShown(item(window, u"statusDetail"_s)));
    }

    void textFollowsTheDesktopFont()
    {
        const auto measure = [this] {
            open();
            app->manager()->setPrompt(u"a lake"_s); // the missing-key row shows
            // The text itself, once laid out: the row's box is the sidebar's width.
            window->grabWindow();
            const QQuickItem *row = visibleItems(window, u"missingKeyRow"_s).first();
            const QSizeF size(row->property("contentWidth").toReal(),
                              row->property("contentHeight").toReal());
            app.reset();
            return size;
        };
        const QSizeF normal = measure();
        const QFont original = QGuiApplication::font();
        QFont larger = original;
        larger.setPointSizeF(original.pointSizeF() * 2);
        QGuiApplication::setFont(larger);
        const QSizeF large = measure();
        QGuiApplication::setFont(original);
        QVERIFY2(large.height() > normal.height() * 1.6,
                 qPrintable(QString::number(large.height())));
        QVERIFY(large.width() > normal.width() * 1.6);
    }

    void longStatusStaysOnOneLine()
    {
        open();
        app->manager()->setStatus(QString(400, u'x'), true);
        QQuickItem *text = item(window, u"statusText"_s);
        QTRY_VERIFY(text->property("truncated").toBool());
        QCOMPARE(text->property("lineCount").toInt(), 1);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
