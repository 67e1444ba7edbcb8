// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/platformpalette.h"
#include "app/wallpaperapp.h"
#include "base/settingsstore.h"
#include "engine/wallpapermanager.h"
#include "providers/replydetail.h"
#include "storage/keychain.h"
#include "support/loopbackserver.h"
#include "textfit.h"
#include "uitest.h"

#include <QGuiApplication>
#include <QHash>
#include <QPalette>
#include <QTest>

#include <cmath>

using namespace UiTest;
using namespace Qt::StringLiterals;

namespace {
// WCAG's relative luminance and contrast ratio.
double luminance(const QColor &c)
{
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a) + 0.05, lb = luminance(b) + 0.05;
    return std::max(la, lb) / std::min(la, lb);
}

struct Reading
{
    QColor glyph;
    QColor background;
    double ratio = 0;
};

// What the picture of the window shows where the item is drawn: the commonest colour there is
// the background, the pixel standing out most from it is the glyph's own colour (its stems are
// drawn solid; only their edges are blended).
Reading read(const QImage &shot, QQuickItem *item)
{
    const qreal scale = shot.devicePixelRatio();
    QRectF box = item->mapRectToScene(item->boundingRect());
    box = box.intersected(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
    const QRect pixels =
        QRectF(box.topLeft() * scale, box.size() * scale).toAlignedRect().intersected(shot.rect());
    QHash<QRgb, int> counts;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            ++counts[shot.pixel(x, y) | 0xff000000];
    }
    Reading reading;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            reading.background = QColor(it.key());
        }
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = contrast(QColor(it.key()), reading.background);
        if (ratio > reading.ratio) {
            reading.ratio = ratio;
            reading.glyph = QColor(it.key());
        }
    }
    return reading;
}

QPalette breezeDark()
{
    // Debian 12's Breeze Dark colour scheme (kdeglobals), as Qt's KDE theme hands it over.
    const QColor window(32, 35, 38), view(20, 22, 24), button(41, 44, 48), text(252, 252, 252);
    const QColor disabledText(161, 169, 177), selection(61, 174, 233);
    QPalette p(button, window);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, view);
    p.setColor(QPalette::AlternateBase, QColor(29, 31, 34));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, selection);
    p.setColor(QPalette::HighlightedText, text);
    p.setColor(QPalette::PlaceholderText, disabledText);
    p.setColor(QPalette::Link, QColor(29, 153, 243));
    p.setColor(QPalette::ToolTipBase, QColor(41, 44, 48));
    p.setColor(QPalette::ToolTipText, text);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    return p;
}

QQuickItem *firstText(QQuickItem *parent)
{
    for (QQuickItem *c : parent->childItems()) {
        if (c->inherits("QQuickText"))
            return c;
        if (QQuickItem *deeper = firstText(c))
            return deeper;
    }
    return nullptr;
}

QQuickItem *textStartingWith(QQuickWindow *window, const QString &start)
{
    std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *parent) -> QQuickItem * {
        for (QQuickItem *c : parent->childItems()) {
            if (c->inherits("QQuickText") && c->property("text").toString().startsWith(start))
                return c;
            if (QQuickItem *deeper = find(c))
                return deeper;
        }
        return nullptr;
    };
    return find(window->contentItem());
}
} // namespace

// Small text stands at least 4.5:1 from what is behind it, as drawn, on light, dark and Breeze
// Dark desktops; symbols that carry meaning at least 3:1.
class TestContrast : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WallpaperApp> app;

    // Each item's reading from one picture of the window.
    static void expectReadable(QQuickWindow *window,
                               const QList<std::pair<QString, QQuickItem *>> &texts, double floor)
    {
        const QImage shot = window->grabWindow();
        QStringList low;
        for (const auto &[name, item] : texts) {
            QVERIFY2(item && isShown(item), qPrintable(name + u" is not shown"_s));
            const Reading r = read(shot, item);
            qInfo("%-28s %s on %s: %.2f", qPrintable(name), qPrintable(r.glyph.name()),
                  qPrintable(r.background.name()), r.ratio);
            if (r.ratio < floor)
                low << u"%1: %2 on %3 is %4:1"_s.arg(name, r.glyph.name(), r.background.name())
                           .arg(r.ratio, 0, 'f', 2);
        }
        QVERIFY2(low.isEmpty(), qPrintable(low.join(u'\n')));
    }

private slots:
    void init() { resetStores(); }
    void cleanup() { endTest(app); }

    void palettes_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("light") << u"light"_s;
        QTest::newRow("dark") << u"dark"_s;
        QTest::newRow("Breeze Dark") << u"breeze-dark"_s;
    }
    static void usePalette(const QString &scheme)
    {
        if (scheme == u"dark"_s)
            QGuiApplication::setPalette(PlatformPalette::darkPalette());
        else if (scheme == u"breeze-dark"_s)
            QGuiApplication::setPalette(breezeDark());
    }

    // No keys yet and an empty gallery: the warnings, the hint, the invitation, a success line.
    void firstStart_data() { palettes_data(); }
    void firstStart()
    {
        QFETCH(QString, scheme);
        usePalette(scheme);
        app = makeApp();
        app->manager()->setPrompt(u"a lake"_s);
        app->manager()->setFourKEnabled(true);
        app->manager()->setNsfwEnabled(true);
        app->openMainWindow();
        QQuickWindow *window = app->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        app->manager()->setStatus(u"Wallpaper set!"_s, false);
        QTRY_VERIFY(!visibleItems(window, u"missingKeyRow"_s).isEmpty());
        TextFit::saveShot(window, u"contrast-main-empty-"_s + scheme);
        expectReadable(
            window,
            {{u"missing key (orange)"_s, visibleItems(window, u"missingKeyRow"_s).first()},
             {u"settings hint"_s, item(window, u"settingsHint"_s)},
             {u"provider line"_s, item(window, u"providerName"_s)},
             {u"upscale note"_s, item(window, u"upscaleNote"_s)},
             {u"status (green)"_s, item(window, u"statusText"_s)},
             {u"empty gallery callout"_s, textStartingWith(window, u"Generate your first"_s)}},
            4.5);
    }

    // Keys stored, pictures, the one on the desktop marked; the OpenAI note; an error line.
    void working_data() { palettes_data(); }
    void working()
    {
        QFETCH(QString, scheme);
        usePalette(scheme);
        for (const QString &id : {u"gemini"_s, u"grok"_s, u"openai"_s})
            QVERIFY(Keychain::save(u"sk-1"_s, id).isEmpty());
        SettingsStore::setValue(u"providerOverride"_s, u"openai"_s);
        // Light pictures: the mark on them must still be seen.
        const QUrl picture = addPicture(u"wallpaper_20270101_101500.png"_s, {320, 180}, Qt::white);
        addPicture(u"wallpaper_20270101_101400.png"_s, {320, 180}, Qt::yellow);
        app = makeApp();
        app->manager()->setPrompt(u"a lake"_s);
        app->manager()->setNsfwEnabled(true);
        app->openMainWindow();
        QQuickWindow *window = app->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        app->manager()->setWallpaper(picture);
        QTRY_VERIFY(!visibleItems(window, u"desktopMark"_s).isEmpty());
        QTRY_VERIFY(visibleItems(window, u"thumbnail"_s).first()->property("status").toInt() == 1);
        app->manager()->setStatus(u"Failed: no connection"_s, true);
        QQuickItem *mark = visibleItems(window, u"desktopMark"_s).first();
        QQuickItem *check = nullptr;
        for (QQuickItem *i : mark->childItems().first()->childItems()) {
            if (i->inherits("QQuickImage"))
                check = i;
        }
        TextFit::saveShot(window, u"contrast-main-pictures-"_s + scheme);
        expectReadable(window,
                       {{u"generate label"_s, item(window, u"generateLabel"_s)},
                        {u"NSFW note (orange)"_s, firstText(item(window, u"nsfwNote"_s))},
                        {u"status (red)"_s, item(window, u"statusText"_s)},
                        {u"tile caption"_s, visibleItems(window, u"caption"_s).first()},
                        {u"\"On desktop\""_s, firstText(mark)}},
                       4.5);
        expectReadable(window, {{u"✓ of \"On desktop\""_s, check}}, 3);
    }

    // The notice of a model no longer offered, and a status detail that says what to do.
    void noticeAndDetail_data() { palettes_data(); }
    void noticeAndDetail()
    {
        QFETCH(QString, scheme);
        usePalette(scheme);
        LoopbackServer server;
        QVERIFY(serveGeminiWithoutDefaultModel(server));
        app = makeApp();
        app->openMainWindow();
        QQuickWindow *window = app->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(isShown(item(window, u"modelNoticeText"_s)));
        app->manager()->setStatus(u"API error: Incorrect API key provided"_s, true,
                                  ReplyDetail::rejectedKey(u"gemini"_s, u"Gemini"_s));
        QTRY_VERIFY(isShown(item(window, u"statusDetail"_s)));
        TextFit::saveShot(window, u"contrast-notice-"_s + scheme);
        expectReadable(window,
                       {{u"model notice"_s, item(window, u"modelNoticeText"_s)},
                        {u"status detail"_s, item(window, u"statusDetail"_s)}},
                       4.5);
    }

    void settings_data() { palettes_data(); }
    void settings()
    {
        QFETCH(QString, scheme);
        usePalette(scheme);
        QQuickWindow *window = openSettingsWithKeyNotes(app);
        QVERIFY(window);
        TextFit::saveShot(window, u"contrast-settings-"_s + scheme);
        expectReadable(
            window,
            {{u"Saved in Keychain (green)"_s, firstText(item(window, u"geminiSavedNote"_s))},
             {u"key warning (orange)"_s, visibleItems(window, u"keyWarningText"_s).first()},
             {u"footer"_s, visibleItems(window, u"footer"_s).first()}},
            4.5);
    }
};

QTEST_MAIN(TestContrast)
#include "tst_contrast.moc"
