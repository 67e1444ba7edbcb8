// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/settingsstore.h"
#include "engine/providerchoice.h"
#include "engine/wallpapermanager.h"
#include "enginefixture.h"
#include "providers/imageprovider.h"
#include "storage/keychain.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace EngineFixture;

namespace {
const QString kAbsent = u"<absent>"_s;

void storeOverride(const QString &value)
{
    if (value == kAbsent)
        SettingsStore::remove(u"providerOverride"_s);
    else
        SettingsStore::setValue(u"providerOverride"_s, value);
}

// "grok=k" stores the key "k" for Grok; "grok=" stores an empty key.
void storeKeys(const QStringList &keys)
{
    for (const QString &entry : keys) {
        const qsizetype eq = entry.indexOf(u'=');
        Keychain::save(entry.mid(eq + 1), entry.left(eq));
    }
}
} // namespace

class TestProviderChoice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(inTestSession()); }
    void init();
    void cleanup() { m_made = {}; }

    void switches_data();
    void switches();
    void overrideSuppressesNsfwWithoutTouchingIt();
    void modelId_data();
    void modelId();
    void missingKeys_data();
    void missingKeys();
    void prompt_data();
    void prompt();
    void choicesWrittenForTheSettingsWindow();

private:
    QNetworkAccessManager m_network;
    Manager m_made;
};

void TestProviderChoice::init()
{
    resetStores();
    // Made before the choices are written: everything below is read afresh at each evaluation.
    m_made = makeManager(&m_network);
}

void TestProviderChoice::switches_data()
{
    QTest::addColumn<QString>("override");
    QTest::addColumn<bool>("nsfw");
    QTest::addColumn<bool>("fourK");
    QTest::addColumn<bool>("isOverride");
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("effectiveNsfw");
    QTest::addColumn<bool>("needsUpscale");

    QTest::newRow("plain") << kAbsent << false << false << false << "gemini"
                           << "Gemini" << false << false;
    QTest::newRow("4K on Gemini asks for 4K itself")
        << kAbsent << false << true << false << "gemini"
        << "Gemini" << false << false;
    QTest::newRow("NSFW") << kAbsent << true << false << false << "grok"
                          << "Grok" << true << false;
    QTest::newRow("NSFW 4K") << kAbsent << true << true << false << "grok"
                             << "Grok" << true << true;
    QTest::newRow("forced") << u"openai"_s << false << false << true << "openai"
                            << "OpenAI" << false << false;
    QTest::newRow("forced 4K") << u"openai"_s << false << true << true << "openai"
                               << "OpenAI" << false << true;
    QTest::newRow("forced NSFW") << u"openai"_s << true << false << true << "openai"
                                 << "OpenAI" << false << false;
    QTest::newRow("forced NSFW 4K") << u"openai"_s << true << true << true << "openai"
                                    << "OpenAI" << false << true;
    QTest::newRow("capitals are no override") << u"OpenAI"_s << true << true << false << "grok"
                                              << "Grok" << true << true;
    QTest::newRow("auto") << u"auto"_s << true << false << false << "grok"
                          << "Grok" << true << false;
    QTest::newRow("empty text") << QString() << false << true << false << "gemini"
                                << "Gemini" << false << false;
}

void TestProviderChoice::switches()
{
    QFETCH(QString, override);
    QFETCH(bool, nsfw);
    QFETCH(bool, fourK);
    WallpaperManager &manager = *m_made.manager;
    storeOverride(override);
    manager.setNsfwEnabled(nsfw);
    manager.setFourKEnabled(fourK);

    QTEST(manager.isOpenAIOverride(), "isOverride");
    QTEST(manager.resolvedProvider().id(), "provider");
    QTEST(manager.resolvedProviderId(), "provider");
    QTEST(manager.resolvedProvider().name(), "name");
    QTEST(manager.resolvedProviderName(), "name");
    QTEST(manager.property("resolvedProviderName").toString(), "name");
    QTEST(manager.effectiveNsfw(), "effectiveNsfw");
    QTEST(manager.needsUpscale(), "needsUpscale");
    QCOMPARE(manager.nsfwEnabled(), nsfw);
}

void TestProviderChoice::overrideSuppressesNsfwWithoutTouchingIt()
{
    WallpaperManager &manager = *m_made.manager;
    manager.setNsfwEnabled(true);
    SettingsStore::setValue(u"providerOverride"_s, u"openai"_s);
    QCOMPARE(manager.resolvedProviderName(), u"OpenAI"_s);
    QCOMPARE(manager.effectiveNsfw(), false);

    // Back to automatic (the settings window removes the key): Grok again, NSFW untouched.
    SettingsStore::remove(u"providerOverride"_s);
    QCOMPARE(manager.resolvedProviderName(), u"Grok"_s);
    QCOMPARE(manager.effectiveNsfw(), true);
    QCOMPARE(SettingsStore::boolean(u"nsfwEnabled"_s), true);
}

void TestProviderChoice::modelId_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("model");

    QTest::newRow("Gemini, nothing stored") << "gemini" << kAbsent << u"gemini-2.5-flash-image"_s;
    QTest::newRow("Gemini, its second model")
        << "gemini" << u"gemini-3-pro-image-preview"_s << u"gemini-3-pro-image-preview"_s;
    QTest::newRow("Gemini, retired model")
        << "gemini" << u"gemini-1.0-image"_s << u"gemini-2.5-flash-image"_s;
    QTest::newRow("Grok, nothing stored") << "grok" << kAbsent << u"grok-imagine-image"_s;
    QTest::newRow("Grok, its pro model")
        << "grok" << u"grok-imagine-image-pro"_s << u"grok-imagine-image-pro"_s;
    QTest::newRow("Grok, another provider's model")
        << "grok" << u"gpt-image-1"_s << u"grok-imagine-image"_s;
    QTest::newRow("OpenAI, empty text") << "openai" << QString() << u"gpt-image-1"_s;
    QTest::newRow("OpenAI, mini") << "openai" << u"gpt-image-1-mini"_s << u"gpt-image-1-mini"_s;
    QTest::newRow("OpenAI, wrong case") << "openai" << u"GPT-IMAGE-1.5"_s << u"gpt-image-1"_s;
}

void TestProviderChoice::modelId()
{
    QFETCH(QString, provider);
    QFETCH(QString, stored);
    WallpaperManager &manager = *m_made.manager;
    manager.setNsfwEnabled(provider == u"grok");
    if (provider == u"openai")
        SettingsStore::setValue(u"providerOverride"_s, u"openai"_s);
    if (stored != kAbsent)
        SettingsStore::setValue(u"selectedModel_"_s + provider, stored);

    QCOMPARE(manager.resolvedProviderId(), provider);
    QTEST(manager.resolvedModelId(), "model");
    // An unusable choice is ignored, not corrected.
    if (stored != kAbsent)
        QCOMPARE(SettingsStore::string(u"selectedModel_"_s + provider), stored);
}

void TestProviderChoice::missingKeys_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<bool>("fourK");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("missing");

    const QString upscale = u"Gemini (for 4K upscale)"_s;
    QTest::newRow("Gemini without key")
        << "gemini" << false << QStringList() << QStringList{u"Gemini"_s};
    QTest::newRow("Gemini 4K without key, listed once")
        << "gemini" << true << QStringList() << QStringList{u"Gemini"_s};
    QTest::newRow("Gemini, empty key counts")
        << "gemini" << false << QStringList{u"gemini="_s} << QStringList();
    QTest::newRow("Grok with key") << "grok" << false << QStringList{u"grok=x"_s} << QStringList();
    QTest::newRow("Grok, only Gemini key")
        << "grok" << false << QStringList{u"gemini=g"_s} << QStringList{u"Grok"_s};
    QTest::newRow("Grok 4K without Gemini key")
        << "grok" << true << QStringList{u"grok=x"_s} << QStringList{upscale};
    QTest::newRow("Grok 4K without keys")
        << "grok" << true << QStringList() << QStringList{u"Grok"_s, upscale};
    QTest::newRow("Grok 4K, both keys")
        << "grok" << true << QStringList{u"grok=x"_s, u"gemini=g"_s} << QStringList();
    QTest::newRow("Grok 4K, empty Gemini key")
        << "grok" << true << QStringList{u"grok=x"_s, u"gemini="_s} << QStringList();
    QTest::newRow("OpenAI 4K, only Gemini key")
        << "openai" << true << QStringList{u"gemini=g"_s} << QStringList{u"OpenAI"_s};
    QTest::newRow("OpenAI with key")
        << "openai" << false << QStringList{u"openai=o"_s} << QStringList();
}

void TestProviderChoice::missingKeys()
{
    QFETCH(QString, provider);
    QFETCH(bool, fourK);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, missing);
    WallpaperManager &manager = *m_made.manager;
    manager.setPrompt(u"a quiet harbour"_s);
    manager.setNsfwEnabled(provider == u"grok");
    manager.setFourKEnabled(fourK);
    if (provider == u"openai")
        SettingsStore::setValue(u"providerOverride"_s, u"openai"_s);
    storeKeys(keys);

    QCOMPARE(manager.resolvedProviderId(), provider);
    QCOMPARE(manager.missingKeys(), missing);
    QCOMPARE(manager.canGenerate(), missing.isEmpty());
}

void TestProviderChoice::prompt_data()
{
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<bool>("canGenerate");

    QTest::newRow("empty") << QString() << false;
    QTest::newRow("one space") << u" "_s << true;
    QTest::newRow("line break") << u"\n"_s << true;
    QTest::newRow("words") << u"northern lights"_s << true;
}

void TestProviderChoice::prompt()
{
    QFETCH(QString, prompt);
    storeKeys({u"gemini=g"_s, u"grok=x"_s, u"openai=o"_s});
    m_made.manager->setPrompt(prompt);
    QTEST(m_made.manager->canGenerate(), "canGenerate");
}

// What the Advanced tab writes goes through the manager's provider choice.
void TestProviderChoice::choicesWrittenForTheSettingsWindow()
{
    WallpaperManager &manager = *m_made.manager;
    ProviderChoice &choice = *manager.providerChoice();
    manager.setNsfwEnabled(true);
    QSignalSpy derived(&manager, &WallpaperManager::derivedChanged);
    QSignalSpy changed(&choice, &ProviderChoice::changed);

    choice.setOverride(u"openai"_s);
    QCOMPARE(SettingsStore::string(u"providerOverride"_s), u"openai"_s);
    QCOMPARE(manager.resolvedProviderId(), u"openai"_s);
    choice.setModelId(u"openai"_s, u"gpt-image-1-mini"_s);
    QCOMPARE(manager.resolvedModelId(), u"gpt-image-1-mini"_s);
    // "auto" is never stored: the key goes, and NSFW picks Grok again.
    choice.setOverride(u"auto"_s);
    QCOMPARE(SettingsStore::string(u"providerOverride"_s), std::nullopt);
    QCOMPARE(manager.resolvedProviderId(), u"grok"_s);

    QCOMPARE(changed.size(), 3);
    QCOMPARE(derived.size(), 3);
}

QTEST_MAIN(TestProviderChoice)
#include "tst_providerchoice.moc"
