// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "uitest.h"

#include "app/wallpaperapp.h"
#include "base/settingsstore.h"
#include "storage/imagestore.h"
#include "storage/keychain.h"
#include "storage/modellistcache.h"
#include "support/loopbackserver.h"
#include "support/recordingdesktopbackground.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QSettings>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>

Q_IMPORT_QML_PLUGIN(VelmorraPlugin)

using namespace Qt::StringLiterals;

namespace UiTest {

void resetStores()
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, u"Velmorra"_s, u"Velmorra"_s);
    settings.clear();
    // A saved key would have its service's model list asked for, taking the replies the tests
    // queue; the tests of the lists turn it back on.
    settings.setValue(u"checkModelLists"_s, false);
    settings.sync();
    QFile::remove(Keychain::filePath());
    QFile::remove(ModelListCache::filePath());
    QDir(ImageStore::directory()).removeRecursively();
}

std::unique_ptr<WallpaperApp> makeApp(RecordingDesktopBackground **desktop)
{
    auto backend = std::make_unique<RecordingDesktopBackground>();
    if (desktop)
        *desktop = backend.get();
    return std::make_unique<WallpaperApp>(std::move(backend), nullptr);
}

QList<QQuickItem *> items(QQuickWindow *window, const QString &objectName)
{
    QList<QQuickItem *> found;
    const auto all = window->contentItem()->findChildren<QQuickItem *>();
    for (QQuickItem *i : all) {
        if (i->objectName() == objectName)
            found.append(i);
    }
    // Items of views are parented to the view's content item, not always QObject children.
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *parent) {
        for (QQuickItem *child : parent->childItems()) {
            if (child->objectName() == objectName && !found.contains(child))
                found.append(child);
            walk(child);
        }
    };
    walk(window->contentItem());
    return found;
}

QQuickItem *item(QQuickWindow *window, const QString &objectName)
{
    const auto found = items(window, objectName);
    return found.isEmpty() ? nullptr : found.first();
}

bool isShown(QQuickItem *item)
{
    for (QQuickItem *i = item; i; i = i->parentItem()) {
        if (!i->isVisible() || i->opacity() <= 0)
            return false;
    }
    return item != nullptr;
}

QList<QQuickItem *> visibleItems(QQuickWindow *window, const QString &objectName)
{
    QList<QQuickItem *> shown;
    for (QQuickItem *i : items(window, objectName)) {
        if (isShown(i))
            shown.append(i);
    }
    return shown;
}

QPoint centre(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void click(QQuickItem *item)
{
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre(item));
}

void hover(QQuickItem *item)
{
    QTest::mouseMove(item->window(), centre(item));
}

QUrl addPicture(const QString &name, QSize size, Qt::GlobalColor colour)
{
    QDir().mkpath(ImageStore::directory());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = ImageStore::directory() + u'/' + name;
    image.save(path);
    return QUrl::fromLocalFile(path);
}

QString storeHugePrompt()
{
    QString huge;
    huge.reserve(5 * 1024 * 1024);
    while (huge.size() < 5 * 1024 * 1024)
        huge += u"a lighthouse on a cliff at dusk, "_s;
    SettingsStore::setValue(u"lastPrompt"_s, huge);
    SettingsStore::sync();
    return huge;
}

QByteArray imagesReply(Qt::GlobalColor colour)
{
    QImage image(32, 18, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return R"({"data":[{"b64_json":")" + jpeg.toBase64() + R"("}]})";
}

} // namespace UiTest

namespace UiTest {
QQuickItem *child(QQuickItem *parent, const QString &objectName)
{
    for (QQuickItem *c : parent->childItems()) {
        if (c->objectName() == objectName)
            return c;
        if (QQuickItem *deeper = child(c, objectName))
            return deeper;
    }
    return nullptr;
}
} // namespace UiTest

namespace UiTest {
void typeText(QWindow *window, const QString &text)
{
    for (const QChar ch : text)
        QTest::keyClick(window, ch.toLatin1());
}
} // namespace UiTest

namespace UiTest {
QStringList popupEntries(QQuickItem *comboBox)
{
    auto *popup = comboBox->property("popup").value<QObject *>();
    if (!popup)
        return {};
    click(comboBox);
    if (!QTest::qWaitFor([&] { return popup->property("opened").toBool(); }))
        return {};
    auto *list = popup->property("contentItem").value<QQuickItem *>();
    QList<QQuickItem *> entries;
    // A ListView's delegates are children of its content item.
    if (auto *content = list ? list->property("contentItem").value<QQuickItem *>() : nullptr) {
        for (QQuickItem *entry : content->childItems()) {
            if (entry->isVisible() && entry->property("text").isValid())
                entries.append(entry);
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const QQuickItem *a, const QQuickItem *b) { return a->y() < b->y(); });
    QStringList texts;
    for (const QQuickItem *entry : std::as_const(entries))
        texts.append(entry->property("text").toString());
    QMetaObject::invokeMethod(popup, "close");
    if (!QTest::qWaitFor([&] { return !popup->property("visible").toBool(); }))
        return {};
    return texts;
}
} // namespace UiTest

namespace UiTest {
namespace {
// The desktop's font, as it was before a test changed it.
QFont desktopFont()
{
    static const QFont font = QGuiApplication::font();
    return font;
}
} // namespace

void usePointSize(qreal pointSize)
{
    QFont font = desktopFont();
    if (pointSize > 0)
        font.setPointSizeF(pointSize);
    QGuiApplication::setFont(font);
}

void scaleFont(qreal factor)
{
    QFont font = desktopFont();
    font.setPointSizeF(font.pointSizeF() * factor);
    QGuiApplication::setFont(font);
}

void endTest(std::unique_ptr<WallpaperApp> &app)
{
    app.reset();
    QGuiApplication::setFont(desktopFont());
    QGuiApplication::setPalette(QPalette());
}

bool serveGeminiWithoutDefaultModel(LoopbackServer &server)
{
    server.setHandler([](const LoopbackServer::Request &request) {
        if (request.method == "GET")
            return LoopbackServer::Response::json(
                200, R"({"models":[{"name":"models/gemini-3.1-flash-image",)"
                     R"("supportedGenerationMethods":["generateContent"]}]})");
        return LoopbackServer::Response::neverAnswer();
    });
    SettingsStore::setValue(u"apiBaseUrl_gemini"_s, server.baseUrl());
    SettingsStore::remove(u"checkModelLists"_s);
    SettingsStore::sync();
    // Listed just now, so the notice shows from the start: the first check of the day waits
    // until well after start-up.
    ListedModel offered;
    offered.id = u"gemini-3.1-flash-image"_s;
    const ModelListCache::Entry listed{QDateTime::currentDateTimeUtc(), {offered}};
    return ModelListCache::store({{u"gemini"_s, listed}}).isEmpty() &&
           Keychain::save(u"sk-gemini"_s, u"gemini"_s).isEmpty();
}

QQuickWindow *openSettingsWithKeyNotes(std::unique_ptr<WallpaperApp> &app)
{
    if (!Keychain::save(u"sk-gemini"_s, u"gemini"_s).isEmpty() ||
        !Keychain::save(u"sk grok"_s, u"grok"_s).isEmpty())
        return nullptr;
    app = makeApp();
    app->openSettings();
    QQuickWindow *window = app->settingsWindow();
    if (!window || !QTest::qWaitForWindowExposed(window))
        return nullptr;
    const bool shown = QTest::qWaitFor([&] {
        return isShown(item(window, u"geminiSavedNote"_s)) &&
               !visibleItems(window, u"keyWarningText"_s).isEmpty();
    });
    return shown ? window : nullptr;
}
} // namespace UiTest
