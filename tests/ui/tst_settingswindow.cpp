// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/advancedsettings.h"
#include "app/autostartentry.h"
#include "app/wallpaperapp.h"
#include "base/settingsstore.h"
#include "base/storeevents.h"
#include "engine/providerchoice.h"
#include "engine/wallpapermanager.h"
#include "storage/keychain.h"
#include "storage/modellistcache.h"
#include "support/loopbackserver.h"
#include "uitest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyCombination>
#include <QLocale>
#include <QPalette>
#include <QPointer>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace UiTest;
using namespace Qt::StringLiterals;

namespace {
QJsonObject keyFile()
{
    QFile file(Keychain::filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The keys written to the settings store while it lives, in order.
struct SettingWrites
{
    QStringList keys;
    QObject context;

    SettingWrites()
    {
        QObject::connect(StoreEvents::instance(), &StoreEvents::settingChanged, &context,
                         [this](const QString &key) { keys.append(key); });
    }
};

QStringList settingKeys()
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, u"Velmorra"_s, u"Velmorra"_s);
    return settings.allKeys();
}
} // namespace

class TestSettingsWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WallpaperApp> app;
    QQuickWindow *window = nullptr;

    void open()
    {
        app = makeApp();
        app->openSettings();
        window = app->settingsWindow();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    QQuickItem *at(const QString &name) const { return item(window, name); }
    void type(const QString &field, const QString &text)
    {
        click(at(field));
        QTRY_VERIFY(at(field)->hasActiveFocus());
        typeText(window, text);
    }
    // The Advanced tab is taller than the window (the more so with a larger font): it scrolls.
    bool scrollAdvancedToEnd() const
    {
        auto *flickable = at(u"advancedTab"_s)->property("contentItem").value<QQuickItem *>();
        if (!flickable)
            return false;
        flickable->setProperty(
            "contentY",
            std::max(0.0, flickable->property("contentHeight").toReal() - flickable->height()));
        return true;
    }
    // Scrolls the Advanced tab so that `target` stands at the top of what shows.
    bool scrollAdvancedTo(QQuickItem *target) const
    {
        auto *flickable = at(u"advancedTab"_s)->property("contentItem").value<QQuickItem *>();
        auto *content =
            flickable ? flickable->property("contentItem").value<QQuickItem *>() : nullptr;
        if (!target || !content)
            return false;
        const qreal top = target->mapToItem(content, QPointF(0, 0)).y();
        const qreal end = flickable->property("contentHeight").toReal() - flickable->height();
        flickable->setProperty("contentY", std::clamp(top - 8, 0.0, std::max(0.0, end)));
        return true;
    }
    void showAdvanced()
    {
        click(at(u"advancedTabButton"_s));
        QTRY_VERIFY(isShown(at(u"advancedTab"_s)));
    }
    void showApiKeys()
    {
        click(at(u"apiKeysTabButton"_s));
        QTRY_VERIFY(isShown(at(u"apiKeysTab"_s)));
    }
    QQuickItem *combo(const QString &picker) const { return child(at(picker), u"comboBox"_s); }
    QString shownChoice(const QString &picker) const
    {
        return combo(picker)->property("displayText").toString();
    }
    void pick(const QString &picker, int index)
    {
        QQuickItem *box = combo(picker);
        box->setProperty("currentIndex", index);
        QMetaObject::invokeMethod(box, "activated", Q_ARG(int, index));
    }

private slots:
    void keyboardStartsInTheFirstEmptyKeyField_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("focused");
        QTest::newRow("first run") << QStringList() << u"geminiKeyField"_s;
        QTest::newRow("Gemini stored") << QStringList{u"gemini"_s} << u"grokKeyField"_s;
        QTest::newRow("Gemini and Grok stored")
            << QStringList{u"gemini"_s, u"grok"_s} << u"openaiKeyField"_s;
        QTest::newRow("all stored")
            << QStringList{u"gemini"_s, u"grok"_s, u"openai"_s} << u"geminiKeyField"_s;
    }
    void keyboardStartsInTheFirstEmptyKeyField()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, focused);
        for (const QString &id : stored)
            QVERIFY(Keychain::save(u"key-"_s + id, id).isEmpty());
        open();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_COMPARE(window->activeFocusItem(), at(focused));
        // Typing goes straight in.
        typeText(window, u"abc"_s);
        QCOMPARE(at(focused)->property("text").toString(), u"abc"_s);
    }

    // The settings open at one service's key, as a rejected key's button asks.
    void opensAtAKey()
    {
        open();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QQuickItem *tabs = at(u"settingsTabs"_s);
        tabs->setProperty("currentIndex", 1);
        app->openSettingsAt(u"openai"_s);
        QCOMPARE(tabs->property("currentIndex").toInt(), 0);
        QTRY_COMPARE(window->activeFocusItem(), at(u"openaiKeyField"_s));
    }

    void init() { resetStores(); }
    void cleanup()
    {
        app.reset();
        window = nullptr;
    }

    void windowSize()
    {
        open();
        QCOMPARE(window->size(), QSize(500, 340));
        QVERIFY(isShown(at(u"apiKeysTab"_s)));
        QVERIFY(!isShown(at(u"advancedTab"_s)));
    }

    void saveUpdateAndTrash()
    {
        open();
        QQuickItem *save = at(u"grokSaveButton"_s);
        QCOMPARE(save->property("text").toString(), u"Save"_s);
        QVERIFY(!save->isEnabled());
        QVERIFY(!isShown(at(u"grokTrashButton"_s)));
        QCOMPARE(at(u"grokKeyField"_s)->property("placeholderText").toString(), u"Grok API Key"_s);
        QCOMPARE(at(u"grokKeyField"_s)->property("echoMode").toInt(), 2); // password

        // Spaces are a key like any other and are stored as typed.
        type(u"grokKeyField"_s, u"  "_s);
        QVERIFY(save->isEnabled());
        click(save);
        QCOMPARE(keyFile().value(u"grok"_s).toString(), u"  "_s);
        QCOMPARE(save->property("text").toString(), u"Update"_s);
        QVERIFY(isShown(at(u"grokTrashButton"_s)));
        QVERIFY(isShown(at(u"grokSavedNote"_s)));
        QCOMPARE(at(u"grokKeyField"_s)->property("text").toString(), u"  "_s);

        type(u"grokKeyField"_s, u"x2"_s);
        click(save);
        QCOMPARE(keyFile().value(u"grok"_s).toString(), u"  x2"_s);

        // An emptied field disables Update but keeps trash and the stored key.
        at(u"grokKeyField"_s)->setProperty("text", QString());
        QMetaObject::invokeMethod(at(u"grokKeyField"_s), "textEdited");
        QVERIFY(!save->isEnabled());
        QVERIFY(at(u"grokTrashButton"_s)->isEnabled());
        QCOMPARE(keyFile().value(u"grok"_s).toString(), u"  x2"_s);

        click(at(u"grokTrashButton"_s));
        QVERIFY(!keyFile().contains(u"grok"_s));
        QCOMPARE(save->property("text").toString(), u"Save"_s);
        QVERIFY(!isShown(at(u"grokSavedNote"_s)));
        QCOMPARE(at(u"grokKeyField"_s)->property("text").toString(), QString());
    }

    // A key file that cannot be written is never shown as saved. Here a plain file stands where
    // the key folder should be, which stops even root.
    void failedWriteShowsInTheRow()
    {
        const QString folder = QFileInfo(Keychain::filePath()).absolutePath();
        const auto block = [&] {
            QVERIFY(QDir(folder).removeRecursively());
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        };
        const auto unblock = qScopeGuard([&] { QFile::remove(folder); });
        block();
        open();
        QQuickItem *save = at(u"openaiSaveButton"_s);
        type(u"openaiKeyField"_s, u"sk-1"_s);
        click(save);
        QVERIFY(!isShown(at(u"openaiSavedNote"_s)));
        QVERIFY(isShown(at(u"openaiFailureNote"_s)));
        QCOMPARE(at(u"openaiFailureText"_s)->property("text").toString(),
                 u"Not saved: Not a directory"_s);
        QCOMPARE(save->property("text").toString(), u"Save"_s);
        QVERIFY(!isShown(at(u"openaiTrashButton"_s)));

        // Once the folder can be made, the same press saves.
        QVERIFY(QFile::remove(folder));
        click(save);
        QCOMPARE(keyFile().value(u"openai"_s).toString(), u"sk-1"_s);
        QVERIFY(isShown(at(u"openaiSavedNote"_s)));
        QVERIFY(!isShown(at(u"openaiFailureNote"_s)));

        // A removal that fails keeps the key in the field and says so.
        block();
        click(at(u"openaiTrashButton"_s));
        QCOMPARE(at(u"openaiFailureText"_s)->property("text").toString(),
                 u"Not removed: Not a directory"_s);
        QCOMPARE(at(u"openaiKeyField"_s)->property("text").toString(), u"sk-1"_s);
        QCOMPARE(save->property("text").toString(), u"Update"_s);
    }

    void storedKeysShowWhenTheTabShows()
    {
        Keychain::save(u"g-key"_s, u"gemini"_s);
        Keychain::save(u"o-key"_s, u"openai"_s);
        open();
        QCOMPARE(at(u"geminiKeyField"_s)->property("text").toString(), u"g-key"_s);
        QCOMPARE(at(u"openaiKeyField"_s)->property("text").toString(), u"o-key"_s);
        QCOMPARE(at(u"grokKeyField"_s)->property("text").toString(), QString());
        QVERIFY(isShown(at(u"geminiSavedNote"_s)));
        QVERIFY(!isShown(at(u"grokSavedNote"_s)));

        // Coming back to the tab reads the file again.
        showAdvanced();
        Keychain::save(u"k-key"_s, u"grok"_s);
        showApiKeys();
        QCOMPARE(at(u"grokKeyField"_s)->property("text").toString(), u"k-key"_s);
        QVERIFY(isShown(at(u"grokSavedNote"_s)));
    }

    void savedKeyReachesTheOpenMainWindow()
    {
        open();
        app->manager()->setPrompt(u"a lake"_s);
        app->openMainWindow();
        QQuickWindow *main = app->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        QVERIFY(!item(main, u"generateButton"_s)->isEnabled());
        app->openSettings();
        QVERIFY(QTest::qWaitForWindowActive(window));
        type(u"geminiKeyField"_s, u"k"_s);
        click(at(u"geminiSaveButton"_s));
        QTRY_VERIFY(item(main, u"generateButton"_s)->isEnabled());
    }

    // What the services list shows in the pickers: the catalogue's models in their order and
    // with their labels, marked when gone or shutting down; the others listed, with readable
    // names; a list that failed says why beneath its picker; off, the catalogue stands alone.
    void pickersShowWhatTheServicesList()
    {
        SettingsStore::remove(u"checkModelLists"_s);
        const QDate today = QDate::currentDate();
        const QDateTime checked = QDateTime::currentDateTimeUtc();
        ModelListCache::store({{u"openai"_s,
                                {checked,
                                 {{u"gpt-image-1"_s, {}, today.addDays(-30), {}},
                                  {u"gpt-image-1.5"_s, {}, today.addDays(40), {}},
                                  {u"gpt-image-2.6-sunburst"_s, {}, {}, {}}}}}});
        LoopbackServer gemini;
        SettingsStore::setValue(u"apiBaseUrl_gemini"_s, gemini.baseUrl());
        gemini.enqueue(LoopbackServer::Response::json(
            400,
            R"({"error":{"code":400,"message":"API key not valid. Please pass a valid API key."}})"));
        QCOMPARE(Keychain::save(u"AIza-not-valid"_s, u"gemini"_s), QString());
        // The settings ask each service with a key as they open.
        open();
        QVERIFY(gemini.waitForRequests(1));
        showAdvanced();

        const auto labels = [this](const QString &picker) {
            QStringList shown;
            for (const QVariant &choice : combo(picker)->property("model").toList())
                shown.append(choice.toMap().value(u"label"_s).toString());
            return shown;
        };
        const QString shutdown =
            QLocale(QLocale::English).toString(today.addDays(40), u"MMM d, yyyy"_s);
        QCOMPARE(labels(u"openaiModelPicker"_s),
                 (QStringList{u"GPT Image 1 — no longer offered"_s,
                              u"GPT Image 1.5 — shuts down "_s + shutdown,
                              u"GPT Image 1 Mini — no longer offered"_s,
                              u"GPT Image 2.6 Sunburst"_s, u"Other…"_s}));
        // A listed model is picked like a catalogue one, and shows as itself.
        pick(u"openaiModelPicker"_s, 3);
        QCOMPARE(SettingsStore::string(u"selectedModel_openai"_s), u"gpt-image-2.6-sunburst"_s);
        QCOMPARE(shownChoice(u"openaiModelPicker"_s), u"GPT Image 2.6 Sunburst"_s);
        QVERIFY(!isShown(at(u"openaiModelPickerField"_s)));

        QTRY_VERIFY(isShown(at(u"geminiModelPickerListProblem"_s)));
        QCOMPARE(at(u"geminiModelPickerListProblem"_s)->property("text").toString(),
                 u"The list of models could not be read: API error: API key not valid. Please "
                 u"pass a valid API key."_s);
        QCOMPARE(gemini.requests().size(), 1);

        QVERIFY(scrollAdvancedToEnd());
        click(at(u"checkModelListsSwitch"_s));
        QTRY_COMPARE(SettingsStore::value(u"checkModelLists"_s), QVariant(false));
        // The model in use stays, by the name the services' docs give it.
        QCOMPARE(labels(u"openaiModelPicker"_s),
                 (QStringList{u"GPT Image 1"_s, u"GPT Image 1.5"_s, u"GPT Image 1 Mini"_s,
                              u"GPT Image 2.6 Sunburst"_s, u"Other…"_s}));
        QVERIFY(!isShown(at(u"geminiModelPickerListProblem"_s)));
        QCOMPARE(SettingsStore::string(u"selectedModel_openai"_s), u"gpt-image-2.6-sunburst"_s);
    }

    void advancedTabShowsWhatIsStoredAndStoresMissingModels()
    {
        SettingsStore::setValue(u"selectedModel_grok"_s, u"gpt-image-1"_s);
        SettingsStore::setValue(u"selectedModel_openai"_s, u"gpt-image-1.5"_s);
        SettingWrites writes;
        open();
        // Nothing is written before the tab shows.
        QCOMPARE(writes.keys, QStringList());
        showAdvanced();

        QCOMPARE(shownChoice(u"providerPicker"_s), u"Auto (recommended)"_s);
        QCOMPARE(shownChoice(u"geminiModelPicker"_s), u"2.5 Flash Image"_s);
        // Another service's model is no Grok model: its first one shows, and replaces it.
        QCOMPARE(shownChoice(u"grokModelPicker"_s), u"Imagine"_s);
        QCOMPARE(shownChoice(u"openaiModelPicker"_s), u"GPT Image 1.5"_s);
        // The missing and the unusable model ids are stored; a valid one and the override are not.
        QCOMPARE(writes.keys, (QStringList{u"selectedModel_gemini"_s, u"selectedModel_grok"_s}));
        QCOMPARE(SettingsStore::string(u"selectedModel_gemini"_s), u"gemini-2.5-flash-image"_s);
        QCOMPARE(SettingsStore::string(u"selectedModel_grok"_s), u"grok-imagine-image"_s);
        QCOMPARE(SettingsStore::string(u"selectedModel_openai"_s), u"gpt-image-1.5"_s);
        QVERIFY(!settingKeys().contains(u"providerOverride"_s));

        // A choice stores the model's id, not its label.
        pick(u"openaiModelPicker"_s, 2);
        QCOMPARE(SettingsStore::string(u"selectedModel_openai"_s), u"gpt-image-1-mini"_s);
        QCOMPARE(shownChoice(u"openaiModelPicker"_s), u"GPT Image 1 Mini"_s);
        // Picking what shows already changes nothing.
        writes.keys.clear();
        pick(u"grokModelPicker"_s, 0);
        QCOMPARE(writes.keys, QStringList());

        // Coming back writes nothing while the stored ids are valid.
        showApiKeys();
        showAdvanced();
        QCOMPARE(writes.keys, QStringList());
    }

    void modelPickersOfferEachServicesModels_data()
    {
        QTest::addColumn<QString>("picker");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("ids");

        QTest::newRow("Gemini") << u"geminiModelPicker"_s << u"Gemini Model"_s
                                << QStringList{u"2.5 Flash Image"_s, u"3 Pro Image"_s}
                                << QStringList{u"gemini-2.5-flash-image"_s,
                                               u"gemini-3-pro-image-preview"_s};
        QTest::newRow("Grok") << u"grokModelPicker"_s << u"Grok Model"_s
                              << QStringList{u"Imagine"_s, u"Imagine Pro"_s}
                              << QStringList{u"grok-imagine-image"_s, u"grok-imagine-image-pro"_s};
        QTest::newRow("OpenAI") << u"openaiModelPicker"_s << u"OpenAI Model"_s
                                << QStringList{u"GPT Image 1"_s, u"GPT Image 1.5"_s,
                                               u"GPT Image 1 Mini"_s}
                                << QStringList{u"gpt-image-1"_s, u"gpt-image-1.5"_s,
                                               u"gpt-image-1-mini"_s};
    }
    void modelPickersOfferEachServicesModels()
    {
        QFETCH(QString, picker);
        QFETCH(QString, title);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, ids);
        const QString key = u"selectedModel_"_s + picker.chopped(u"ModelPicker"_s.size());
        open();
        showAdvanced();

        QCOMPARE(at(picker)->property("title").toString(), title);
        // The listed models, then "Other…", where an id can be typed.
        QCOMPARE(popupEntries(combo(picker)), labels + QStringList{u"Other…"_s});
        // Each entry stores its own id; the first one is what shows while nothing is chosen.
        QCOMPARE(shownChoice(picker), labels.first());
        for (qsizetype i = ids.size() - 1; i >= 0; --i) {
            pick(picker, int(i));
            QCOMPARE(SettingsStore::string(key), ids.at(i));
            QCOMPARE(shownChoice(picker), labels.at(i));
        }
    }

    void pickersOrderedByService()
    {
        open();
        showAdvanced();
        // Top to bottom: the override first, then one picker per service in the engine's order.
        QStringList order;
        for (const QString &name : {u"providerPicker"_s, u"geminiModelPicker"_s,
                                    u"grokModelPicker"_s, u"openaiModelPicker"_s})
            order.append(name);
        std::sort(order.begin(), order.end(), [&](const QString &a, const QString &b) {
            return at(a)->mapToScene({}).y() < at(b)->mapToScene({}).y();
        });
        QCOMPARE(order, (QStringList{u"providerPicker"_s, u"geminiModelPicker"_s,
                                     u"grokModelPicker"_s, u"openaiModelPicker"_s}));
        QCOMPARE(popupEntries(combo(u"providerPicker"_s)),
                 (QStringList{u"Auto (recommended)"_s, u"Force OpenAI"_s}));
    }

    // "Other…" shows a field; an id typed there is used exactly as typed, also when the tab comes
    // into view again, and stays offered while a listed model is in use.
    // After the one-click switch to the model the service names instead of a retired one, the
    // picker shows that model by its name, not "Other…" and a raw id.
    void switchedModelShowsByName()
    {
        open();
        QVERIFY(app->manager()->takeAction(
            {u"Use gemini-3.1-flash-image"_s, u"gemini"_s, u"gemini-3.1-flash-image"_s}));
        showAdvanced();
        QTRY_COMPARE(shownChoice(u"geminiModelPicker"_s), u"3.1 Flash Image"_s);
        QVERIFY(!isShown(at(u"geminiModelPickerField"_s)));
        QCOMPARE(popupEntries(combo(u"geminiModelPicker"_s)),
                 (QStringList{u"2.5 Flash Image"_s, u"3 Pro Image"_s, u"3.1 Flash Image"_s,
                              u"Other…"_s}));
        // Another listed model: the list is the service's own again.
        pick(u"geminiModelPicker"_s, 1);
        QCOMPARE(SettingsStore::string(u"selectedModel_gemini"_s), u"gemini-3-pro-image-preview"_s);
        QTRY_COMPARE(popupEntries(combo(u"geminiModelPicker"_s)),
                     (QStringList{u"2.5 Flash Image"_s, u"3 Pro Image"_s, u"Other…"_s}));
    }

    void typedModelId()
    {
        open();
        showAdvanced();
        QQuickItem *field = at(u"geminiModelPickerField"_s);
        QVERIFY(!isShown(field));
        // The newer ids the service's docs name are offered in the field's list.
        QCOMPARE(field->property("model").toStringList(),
                 (QStringList{u"gemini-3.1-flash-image"_s, u"gemini-3-pro-image"_s}));
        pick(u"geminiModelPicker"_s, 2);
        QTRY_VERIFY(isShown(field));
        QTRY_VERIFY(field->hasActiveFocus()); // its text field, inside it
        QCOMPARE(shownChoice(u"geminiModelPicker"_s), u"Other…"_s);

        // Refused in the field, with the reason beneath it; nothing is stored.
        SettingWrites writes;
        typeText(window, u"gemini/9"_s);
        QTRY_VERIFY(isShown(at(u"geminiModelPickerProblem"_s)));
        QCOMPARE(at(u"geminiModelPickerProblem"_s)->property("text").toString(),
                 u"A model id cannot hold “/”. Use letters, digits and . - _ : @ only."_s);
        QVERIFY(!at(u"geminiModelPickerUse"_s)->isEnabled());
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(writes.keys, QStringList());

        field->setProperty("editText", u"gemini-9.1-image"_s);
        QTRY_VERIFY(!isShown(at(u"geminiModelPickerProblem"_s)));
        QVERIFY(at(u"geminiModelPickerUse"_s)->isEnabled());
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(SettingsStore::string(u"selectedModel_gemini"_s), u"gemini-9.1-image"_s);
        QCOMPARE(SettingsStore::string(u"customModel_gemini"_s), u"gemini-9.1-image"_s);
        QCOMPARE(shownChoice(u"geminiModelPicker"_s), u"Other…"_s);

        // Not taken for a stale id when the tab comes into view.
        showApiKeys();
        showAdvanced();
        QCOMPARE(SettingsStore::string(u"selectedModel_gemini"_s), u"gemini-9.1-image"_s);
        QVERIFY(isShown(field));
        QCOMPARE(field->property("editText").toString(), u"gemini-9.1-image"_s);

        pick(u"geminiModelPicker"_s, 1);
        QCOMPARE(SettingsStore::string(u"selectedModel_gemini"_s), u"gemini-3-pro-image-preview"_s);
        QTRY_VERIFY(!isShown(field));
        pick(u"geminiModelPicker"_s, 2);
        QTRY_VERIFY(isShown(field));
        QCOMPARE(field->property("editText").toString(), u"gemini-9.1-image"_s);
    }

    void refusedModelIds_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason");
        QTest::newRow("slash") << u"a/b"_s << u"“/”"_s;
        QTest::newRow("question mark") << u"a?b"_s << u"“?”"_s;
        QTest::newRow("space") << u"a b"_s << u"a space"_s;
        QTest::newRow("control character")
            << u"a"_s + QChar(0x1b) + u"b"_s << u"a control character"_s;
    }
    void refusedModelIds()
    {
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        open();
        showAdvanced();
        pick(u"openaiModelPicker"_s, 3);
        QQuickItem *field = at(u"openaiModelPickerField"_s);
        QTRY_VERIFY(isShown(field));
        SettingWrites writes;
        field->setProperty("editText", typed);
        QTRY_VERIFY(isShown(at(u"openaiModelPickerProblem"_s)));
        QVERIFY(at(u"openaiModelPickerProblem"_s)->property("text").toString().contains(reason));
        QVERIFY(!at(u"openaiModelPickerUse"_s)->isEnabled());
        QMetaObject::invokeMethod(field, "accepted");
        click(at(u"openaiModelPickerUse"_s));
        QCOMPARE(writes.keys, QStringList());
    }

    // Nothing is stored for the upscale until the user chooses; a chosen id is what it uses.
    void upscaleModel()
    {
        open();
        showAdvanced();
        showApiKeys();
        showAdvanced();
        QVERIFY(scrollAdvancedTo(at(u"upscaleModelPicker"_s)));
        QCOMPARE(at(u"upscaleModelPicker"_s)->property("title").toString(), u"4K Upscale Model"_s);
        QCOMPARE(popupEntries(combo(u"upscaleModelPicker"_s)),
                 (QStringList{u"3 Pro Image"_s, u"Other…"_s}));
        QCOMPARE(shownChoice(u"upscaleModelPicker"_s), u"3 Pro Image"_s);
        QCOMPARE(SettingsStore::string(u"upscaleModel"_s), std::nullopt);

        pick(u"upscaleModelPicker"_s, 1);
        QQuickItem *field = at(u"upscaleModelPickerField"_s);
        QTRY_VERIFY(isShown(field));
        // A suggestion is used as soon as it is picked.
        QCOMPARE(field->property("model").toStringList(),
                 (QStringList{u"gemini-3.1-flash-image"_s, u"gemini-3-pro-image"_s}));
        field->setProperty("currentIndex", 1);
        QMetaObject::invokeMethod(field, "activated", Q_ARG(int, 1));
        QCOMPARE(SettingsStore::string(u"upscaleModel"_s), u"gemini-3-pro-image"_s);
        QCOMPARE(app->manager()->providerChoice()->upscaleModelId(), u"gemini-3-pro-image"_s);

        pick(u"upscaleModelPicker"_s, 0);
        QCOMPARE(SettingsStore::string(u"upscaleModel"_s), u"gemini-3-pro-image-preview"_s);
        QTRY_VERIFY(!isShown(field));
    }

    void followsChoicesWrittenElsewhere()
    {
        open();
        showAdvanced();
        SettingsStore::setValue(u"selectedModel_grok"_s, u"grok-imagine-image-pro"_s);
        SettingsStore::setValue(u"providerOverride"_s, u"openai"_s);
        QCOMPARE(shownChoice(u"grokModelPicker"_s), u"Imagine Pro"_s);
        QCOMPARE(shownChoice(u"providerPicker"_s), u"Force OpenAI"_s);
        SettingsStore::remove(u"providerOverride"_s);
        QCOMPARE(shownChoice(u"providerPicker"_s), u"Auto (recommended)"_s);
    }

    void openingNeverWritesTheOverride_data()
    {
        QTest::addColumn<QString>("stored"); // empty: none stored
        QTest::newRow("none stored") << QString();
        QTest::newRow("forced") << u"openai"_s;
        QTest::newRow("unknown") << u"OpenAI"_s;
    }
    void openingNeverWritesTheOverride()
    {
        QFETCH(QString, stored);
        if (!stored.isEmpty())
            SettingsStore::setValue(u"providerOverride"_s, stored);
        SettingWrites writes;
        open();
        showAdvanced();
        showApiKeys();
        showAdvanced();
        QVERIFY(!writes.keys.contains(u"providerOverride"_s));
        QCOMPARE(SettingsStore::string(u"providerOverride"_s),
                 stored.isEmpty() ? std::nullopt : std::optional<QString>(stored));
    }

    void providerOverride()
    {
        open();
        showAdvanced();
        pick(u"providerPicker"_s, 1);
        QCOMPARE(SettingsStore::string(u"providerOverride"_s).value_or(QString()), u"openai"_s);
        QCOMPARE(shownChoice(u"providerPicker"_s), u"Force OpenAI"_s);
        pick(u"providerPicker"_s, 0);
        // "auto" is never written: the key goes.
        QVERIFY(!settingKeys().contains(u"providerOverride"_s));
    }

    void unknownStoredOverrideSelectsNothing()
    {
        SettingsStore::setValue(u"providerOverride"_s, u"OpenAI"_s);
        open();
        showAdvanced();
        QCOMPARE(combo(u"providerPicker"_s)->property("currentIndex").toInt(), -1);
        QCOMPARE(SettingsStore::string(u"providerOverride"_s).value_or(QString()), u"OpenAI"_s);
    }

    // Ctrl+Tab and Ctrl+PgDown go to the next tab, Ctrl+Shift+Tab and Ctrl+PgUp to the previous,
    // round; the keyboard lands on the tab's header, its focus shown.
    void keyboardSwitchesTabs_data()
    {
        QTest::addColumn<QKeyCombination>("next");
        QTest::addColumn<QKeyCombination>("previous");
        QTest::newRow("Ctrl+Tab") << QKeyCombination(Qt::ControlModifier, Qt::Key_Tab)
                                  << QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier,
                                                     Qt::Key_Backtab);
        QTest::newRow("Ctrl+PgDown") << QKeyCombination(Qt::ControlModifier, Qt::Key_PageDown)
                                     << QKeyCombination(Qt::ControlModifier, Qt::Key_PageUp);
    }
    void keyboardSwitchesTabs()
    {
        QFETCH(QKeyCombination, next);
        QFETCH(QKeyCombination, previous);
        open();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        const auto press = [&](QKeyCombination key) {
            QTest::keyClick(window, key.key(), key.keyboardModifiers());
        };
        press(next);
        QTRY_VERIFY(isShown(at(u"advancedTab"_s)));
        QCOMPARE(window->activeFocusItem(), at(u"advancedTabButton"_s));
        QVERIFY(isShown(child(at(u"advancedTabButton"_s), u"focusRing"_s)));
        press(next);
        QTRY_VERIFY(isShown(at(u"apiKeysTab"_s)));
        QCOMPARE(window->activeFocusItem(), at(u"apiKeysTabButton"_s));
        press(previous);
        QTRY_VERIFY(isShown(at(u"advancedTab"_s)));
        press(previous);
        QTRY_VERIFY(isShown(at(u"apiKeysTab"_s)));
    }

    // Return presses the focused button; its ring is 2 pixels wide and stands out at least 3:1
    // from what is around it, in light and in dark.
    void returnPressesTheFocusedButtonAndItsRingShows_data()
    {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("light") << QPalette();
        QPalette dark(QColor(53, 53, 53), QColor(53, 53, 53));
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::ButtonText, Qt::white);
        dark.setColor(QPalette::Text, Qt::white);
        dark.setColor(QPalette::Base, QColor(42, 42, 42));
        dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
        QTest::newRow("dark") << dark;
        QPalette breezeDark(QColor(49, 54, 59), QColor(49, 54, 59));
        breezeDark.setColor(QPalette::WindowText, QColor(239, 240, 241));
        breezeDark.setColor(QPalette::Base, QColor(35, 38, 41));
        breezeDark.setColor(QPalette::Highlight, QColor(61, 174, 233));
        QTest::newRow("Breeze Dark") << breezeDark;
    }
    void returnPressesTheFocusedButtonAndItsRingShows()
    {
        QFETCH(QPalette, palette);
        QGuiApplication::setPalette(palette);
        const auto restore = qScopeGuard([] { QGuiApplication::setPalette(QPalette()); });
        open();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        type(u"grokKeyField"_s, u"xai-1"_s);
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem *save = at(u"grokSaveButton"_s);
        QCOMPARE(window->activeFocusItem(), save);
        // Across the ring's left side, at mid-height: outside, the ring, inside.
        const auto expectRing = [&](QQuickItem *control) {
            QQuickItem *ring = child(control, u"focusRing"_s);
            QVERIFY(ring);
            QTRY_VERIFY(isShown(ring));
            const QImage shot = window->grabWindow();
            const qreal dpr = shot.devicePixelRatio();
            const QPointF corner = ring->mapToScene(QPointF(0, ring->height() / 2));
            const auto pixel = [&](qreal x) {
                return shot.pixelColor(QPoint(int((corner.x() + x) * dpr), int(corner.y() * dpr)));
            };
            const auto luminance = [](const QColor &c) {
                const auto channel = [](qreal v) {
                    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
                };
                return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
                       0.0722 * channel(c.blueF());
            };
            const auto contrast = [&](const QColor &a, const QColor &b) {
                const qreal la = luminance(a), lb = luminance(b);
                return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
            };
            const QColor around = pixel(-1.5);
            QCOMPARE(ring->property("border").value<QObject *>()->property("width").toReal(), 2.0);
            for (qreal x : {0.5, 1.5}) {
                QVERIFY2(contrast(pixel(x), around) >= 3.0,
                         qPrintable(u"%1: %2 against %3: %4"_s
                                        .arg(control->objectName(), pixel(x).name(), around.name())
                                        .arg(contrast(pixel(x), around))));
            }
        };
        expectRing(save);
        if (QTest::currentTestFailed())
            return;

        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(keyFile().value(u"grok"_s).toString(), u"xai-1"_s);
        QCOMPARE(save->property("text").toString(), u"Update"_s);

        // A link button rings the same way.
        QQuickItem *link = at(u"grokKeyPageLink"_s);
        link->forceActiveFocus(Qt::TabFocusReason);
        QTRY_COMPARE(window->activeFocusItem(), link);
        expectRing(link);
    }

    // "Use" turns disabled once its id is in use: the keyboard stays in the field.
    void keyboardStaysAfterUse()
    {
        open();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        showAdvanced();
        pick(u"geminiModelPicker"_s, 2);
        QQuickItem *field = at(u"geminiModelPickerField"_s);
        QTRY_VERIFY(field->hasActiveFocus());
        typeText(window, u"gemini-9.1-image"_s);
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem *use = at(u"geminiModelPickerUse"_s);
        QTRY_COMPARE(window->activeFocusItem(), use);
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(SettingsStore::string(u"selectedModel_gemini"_s), u"gemini-9.1-image"_s);
        QVERIFY(!use->isEnabled());
        QVERIFY(field->hasActiveFocus());
    }

    void keyboardClosesAndSaves()
    {
        open();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // Enter in a key field stores it, as Save does.
        type(u"openaiKeyField"_s, u"sk1"_s);
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(keyFile().value(u"openai"_s).toString(), u"sk1"_s);
        QCOMPARE(at(u"openaiSaveButton"_s)->property("text").toString(), u"Update"_s);
        QCOMPARE(at(u"openaiKeyField"_s)->property("echoMode").toInt(), 2); // password

        const QPointer<QQuickWindow> closing = window;
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!closing);
        app->openSettings();
        window = app->settingsWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        const QPointer<QQuickWindow> again = window;
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(!again);
        window = nullptr;
    }

    void keyWithStrayCharactersWarnsAndIsStoredAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kinds");
        QTest::newRow("spaces around") << u" sk-1 "_s << u"spaces"_s;
        QTest::newRow("a line break") << u"sk-1\n"_s << u"line breaks"_s;
        QTest::newRow("a tab") << u"sk\t-1"_s << u"tabs"_s;
        QTest::newRow("zero-width space") << u"sk-\u200b1"_s << u"invisible characters"_s;
        QTest::newRow("a control character") << u"sk-1\u0007"_s << u"invisible characters"_s;
    }
    void keyWithStrayCharactersWarnsAndIsStoredAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kinds);
        open();
        QQuickItem *field = at(u"geminiKeyField"_s);
        QVERIFY(!isShown(child(field->parentItem()->parentItem(), u"keyWarning"_s)));
        // As a paste lands: the whole text at once.
        field->setProperty("text", typed);
        QMetaObject::invokeMethod(field, "textEdited");
        QQuickItem *row = field->parentItem()->parentItem();
        QQuickItem *warning = child(row, u"keyWarning"_s);
        QVERIFY(isShown(warning));
        QVERIFY2(child(warning, u"keyWarningText"_s)->property("text").toString().contains(kinds),
                 qPrintable(child(warning, u"keyWarningText"_s)->property("text").toString()));
        // Stored exactly as typed when the user saves anyway.
        click(at(u"geminiSaveButton"_s));
        QCOMPARE(keyFile().value(u"gemini"_s).toString(), typed);
        // One click takes them out of the field; Update stores the clean key.
        click(child(warning, u"keyWarningFix"_s));
        QCOMPARE(field->property("text").toString(), u"sk-1"_s);
        QVERIFY(!isShown(warning));
        click(at(u"geminiSaveButton"_s));
        QCOMPARE(keyFile().value(u"gemini"_s).toString(), u"sk-1"_s);
    }

    void largerFontGrowsTheWindow()
    {
        const QFont original = QGuiApplication::font();
        QFont larger = original;
        larger.setPointSizeF(original.pointSizeF() * 1.8);
        QGuiApplication::setFont(larger);
        open();
        const QSize size = window->size();
        QVERIFY2(size.width() > 500 && size.height() > 340,
                 qPrintable(u"%1x%2"_s.arg(size.width()).arg(size.height())));
        // Nothing of either tab is cut off at the window's edges.
        for (const QString &tab : {u"apiKeysTab"_s, u"advancedTab"_s}) {
            if (tab == u"advancedTab"_s)
                showAdvanced();
            const qreal needed = at(tab)->property("neededWidth").toReal();
            QVERIFY2(needed <= window->width(), qPrintable(tab));
        }
        for (const QString &name : {u"openaiSaveButton"_s, u"footer"_s}) {
            QQuickItem *i = at(name);
            const QRectF box = i->mapRectToScene(QRectF(QPointF(), i->size()));
            QVERIFY2(box.right() <= window->width() + 0.5, qPrintable(name));
        }
        QGuiApplication::setFont(original);
    }

    void settingsWindowBelongsToTheMainWindow()
    {
        app = makeApp();
        app->openMainWindow();
        app->openSettings();
        window = app->settingsWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->transientParent(), app->mainWindow());
    }

    void footerHasTwoLines()
    {
        open();
        showAdvanced();
        bool found = false;
        for (QQuickItem *i : items(window, u"footer"_s)) {
            const QString text = i->property("text").toString();
            if (text.startsWith(u"Auto selects"_s)) {
                QCOMPARE(text, u"Auto selects Gemini by default, Grok when NSFW is on.\n"
                               "OpenAI disables NSFW; 4K uses Gemini upscale."_s);
                QCOMPARE(i->property("lineCount").toInt(), 2);
                found = true;
            }
        }
        QVERIFY(found);
    }

    void startAtLoginSwitch()
    {
        const QString entry = AutostartEntry::filePath();
        const auto entryText = [&entry] {
            QFile file(entry);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        open();
        showAdvanced();
        QVERIFY(scrollAdvancedToEnd());
        QQuickItem *toggle = at(u"autostartSwitch"_s);
        QVERIFY(isShown(toggle));
        QVERIFY(!toggle->property("checked").toBool());

        click(toggle);
        QVERIFY(toggle->property("checked").toBool());
        QVERIFY2(entryText().contains(
                     u"\nExec="_s +
                     AutostartEntry::execArgument(QCoreApplication::applicationFilePath()) +
                     u" --background\n"_s),
                 qPrintable(entryText()));
        click(toggle);
        QVERIFY(!toggle->property("checked").toBool());
        QVERIFY(!QFile::exists(entry));

        // When the entry cannot be written the switch stays off and says why.
        const QString folder = QFileInfo(entry).path();
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        click(toggle);
        QVERIFY(!toggle->property("checked").toBool());
        const auto footers = visibleItems(window, u"footer"_s);
        QVERIFY(std::any_of(footers.begin(), footers.end(), [&folder](QQuickItem *footer) {
            return footer->property("text").toString().contains(folder);
        }));
        QVERIFY(blocker.remove());
    }

    void successNotificationSwitch()
    {
        open();
        showAdvanced();
        QVERIFY(scrollAdvancedToEnd());
        QQuickItem *toggle = at(u"notifyOnSuccessSwitch"_s);
        QVERIFY(isShown(toggle));
        // Off until the user turns it on.
        QVERIFY(!toggle->property("checked").toBool());
        QVERIFY(!SettingsStore::boolean(u"notifyOnSuccess"_s));

        click(toggle);
        QVERIFY(toggle->property("checked").toBool());
        QVERIFY(AdvancedSettings::notifiesOnSuccess());
        QVERIFY(SettingsStore::boolean(u"notifyOnSuccess"_s));
        // A write made elsewhere shows at once.
        SettingsStore::setValue(u"notifyOnSuccess"_s, false);
        QTRY_VERIFY(!toggle->property("checked").toBool());
        QVERIFY(!AdvancedSettings::notifiesOnSuccess());
    }
};

QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
