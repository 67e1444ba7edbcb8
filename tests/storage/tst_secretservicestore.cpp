// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/settingsstore.h"
#include "storage/keychain.h"
#include "storage/secretservicecredentialstore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <qt6keychain/keychain.h>

using Attributes = QMap<QString, QString>;

namespace {

const QString secretsName = QStringLiteral("org.freedesktop.secrets");
const QString defaultService = QStringLiteral("com.velmorra.Velmorra");

QString keyFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Velmorra/keys.json");
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QDBusMessage serviceCall(const QString &method)
{
    return QDBusMessage::createMethodCall(secretsName, QStringLiteral("/org/freedesktop/secrets"),
                                          QStringLiteral("org.freedesktop.Secret.Service"), method);
}

// Items with these attributes, locked or not.
int itemCount(const QString &account, const QString &service = defaultService)
{
    QDBusMessage search = serviceCall(QStringLiteral("SearchItems"));
    search << QVariant::fromValue(
        Attributes{{QStringLiteral("user"), account}, {QStringLiteral("server"), service}});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(search);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return -1;
    int count = 0;
    for (const QVariant &list : reply.arguments())
        count += int(qdbus_cast<QList<QDBusObjectPath>>(list).size());
    return count;
}

// Written the way earlier releases wrote them through QtKeychain: schema attributes user,
// server and type.
bool storeItem(const QString &account, const QByteArray &data,
               const QString &service = defaultService)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("store"), QStringLiteral("--label=Velmorra ") + account,
                QStringLiteral("user"), account, QStringLiteral("server"), service,
                QStringLiteral("type"), QStringLiteral("plaintext")});
    if (!tool.waitForStarted(30000))
        return false;
    tool.write(data);
    tool.closeWriteChannel();
    return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}

// Takes every call and never answers it.
class SilentObject : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        message.setDelayedReply(true);
        return true;
    }
};

} // namespace

class TestSecretServiceStore : public QObject
{
    Q_OBJECT

    QProcess m_keyring;

    void startKeyring()
    {
        if (m_keyring.state() == QProcess::NotRunning) {
            m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                            {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                             QStringLiteral("--components=secrets")});
            QVERIFY2(m_keyring.waitForStarted(30000), "gnome-keyring-daemon is missing");
            m_keyring.write("test-password");
            m_keyring.closeWriteChannel();
        }
        // Up once it owns its name on the bus; slow on a machine busy with other suites.
        QTRY_VERIFY_WITH_TIMEOUT(
            QDBusConnection::sessionBus().interface()->isServiceRegistered(secretsName), 60000);
        // Unlocking with a password makes the "login" collection, which is the default.
        QDBusMessage alias = serviceCall(QStringLiteral("ReadAlias"));
        alias << QStringLiteral("default");
        const QDBusReply<QDBusObjectPath> reply = QDBusConnection::sessionBus().call(alias);
        QVERIFY(reply.isValid());
        QCOMPARE(reply.value().path(), QStringLiteral("/org/freedesktop/secrets/collection/login"));
    }

    // Runs the migration through the real store; fails when it takes longer than limitMs.
    void migrate(int limitMs)
    {
        QElapsedTimer clock;
        clock.start();
        QFuture<void> done =
            Keychain::migrateLegacyKey(std::make_shared<SecretServiceCredentialStore>());
        QVERIFY(!done.isFinished());
        QTRY_VERIFY_WITH_TIMEOUT(done.isFinished(), 15000);
        QVERIFY2(clock.elapsed() < limitMs,
                 qPrintable(QStringLiteral("took %1 ms").arg(clock.elapsed())));
    }

private slots:
    void initTestCase()
    {
        qDBusRegisterMetaType<Attributes>();
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a private session bus");
        QVERIFY2(keyFile().startsWith(qEnvironmentVariable("XDG_DATA_HOME")),
                 "run inside tests/support/test-session.sh --dbus");
    }

    void init() { QFile::remove(keyFile()); }

    // Declared first: these run before gnome-keyring is started. It could be started on demand
    // by the bus, and must not be.
    void noSecretServiceFindsNothingQuickly()
    {
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(secretsName));
        migrate(1000);
        QCOMPARE(readFile(keyFile()), QByteArray("<absent>"));
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(secretsName));
    }

    void silentSecretServiceIsGivenUpOn()
    {
        QDBusConnection silent =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("silent"));
        const auto disconnect =
            qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("silent")); });
        SilentObject object;
        QVERIFY(silent.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), &object));
        QVERIFY(silent.registerService(secretsName));

        auto store = std::make_shared<SecretServiceCredentialStore>(std::chrono::milliseconds(300));
        QElapsedTimer clock;
        clock.start();
        QFuture<std::optional<QByteArray>> read = store->read(QStringLiteral("gemini-api-key"));
        QFuture<void> removed = store->remove(QStringLiteral("gemini-api-key"));
        QTRY_VERIFY_WITH_TIMEOUT(read.isFinished() && removed.isFinished(), 5000);
        QCOMPARE(read.result(), std::nullopt);
        // Having waited once, the store does not wait for every further item.
        QFuture<void> migration = Keychain::migrateLegacyKey(store);
        QTRY_VERIFY_WITH_TIMEOUT(migration.isFinished(), 5000);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(readFile(keyFile()), QByteArray("<absent>"));

        QVERIFY(silent.unregisterService(secretsName));
    }

    void migratesFromUnlockedKeyring()
    {
        startKeyring();
        writeFile(keyFile(), R"({"grok":"mine"})");
        QVERIFY(storeItem(QStringLiteral("gemini-api-key"), "g-legacy"));
        QVERIFY(storeItem(QStringLiteral("grok-api-key"), "k-legacy"));
        QVERIFY(storeItem(QStringLiteral("openai-api-key"), "o-\xff\xfe-not-utf8"));
        QVERIFY(storeItem(QStringLiteral("gemini-api-key"), "other app",
                          QStringLiteral("org.example.Other")));

        static QStringList messages;
        messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { messages << text; });
        migrate(5000);
        qInstallMessageHandler(previous);
        // Nothing logged on the way holds a key.
        for (const QString &message : std::as_const(messages))
            QVERIFY2(!message.contains(QStringLiteral("-legacy")), qPrintable(message));

        QCOMPARE(readFile(keyFile()), QByteArray(R"({"gemini":"g-legacy","grok":"mine"})"));
        QCOMPARE(itemCount(QStringLiteral("gemini-api-key")), 0);
        QCOMPARE(itemCount(QStringLiteral("grok-api-key")), 0);
        QCOMPARE(itemCount(QStringLiteral("openai-api-key")), 1);
        QCOMPARE(itemCount(QStringLiteral("gemini-api-key"), QStringLiteral("org.example.Other")),
                 1);

        // Nothing left to move: a second start changes nothing.
        migrate(5000);
        QCOMPARE(readFile(keyFile()), QByteArray(R"({"gemini":"g-legacy","grok":"mine"})"));
        QCOMPARE(itemCount(QStringLiteral("openai-api-key")), 1);
    }

    void followsServiceNameSetting()
    {
        startKeyring();
        SettingsStore::setValue(QStringLiteral("legacyServiceName"),
                                QStringLiteral("org.example.Older"));
        const auto restore =
            qScopeGuard([] { SettingsStore::remove(QStringLiteral("legacyServiceName")); });
        QVERIFY(storeItem(QStringLiteral("openai-api-key"), "o-older",
                          QStringLiteral("org.example.Older")));
        // Written by QtKeychain itself, as a release that stored keys there did.
        auto write =
            std::make_unique<QKeychain::WritePasswordJob>(QStringLiteral("org.example.Older"));
        write->setAutoDelete(false);
        write->setKey(QStringLiteral("grok-api-key"));
        write->setTextData(QStringLiteral("k-older"));
        QSignalSpy written(write.get(), &QKeychain::Job::finished);
        write->start();
        QVERIFY(written.wait(30000));
        QCOMPARE(write->error(), QKeychain::NoError);

        migrate(5000);
        QCOMPARE(readFile(keyFile()), QByteArray(R"({"grok":"k-older","openai":"o-older"})"));
        QCOMPARE(itemCount(QStringLiteral("openai-api-key"), QStringLiteral("org.example.Older")),
                 0);
        QCOMPARE(itemCount(QStringLiteral("grok-api-key"), QStringLiteral("org.example.Older")), 0);
    }

    void kwalletSessionsAreLeftAlone_data()
    {
        QTest::addColumn<QByteArrayList>("environment");
        QTest::addColumn<bool>("migrates");

        QTest::newRow("Plasma 5") << QByteArrayList{"XDG_CURRENT_DESKTOP=KDE",
                                                    "KDE_SESSION_VERSION=5"}
                                  << false;
        QTest::newRow("KDE 4 by session name") << QByteArrayList{"DESKTOP_SESSION=kde4"} << false;
        QTest::newRow("Plasma 5 by KDE_FULL_SESSION")
            << QByteArrayList{"KDE_FULL_SESSION=true", "KDE_SESSION_VERSION=5"} << false;
        QTest::newRow("Plasma 6") << QByteArrayList{"XDG_CURRENT_DESKTOP=KDE",
                                                    "KDE_SESSION_VERSION=6"}
                                  << true;
        QTest::newRow("GNOME first")
            << QByteArrayList{"XDG_CURRENT_DESKTOP=GNOME", "KDE_FULL_SESSION=true",
                              "KDE_SESSION_VERSION=5"}
            << true;
    }

    // QtKeychain would go to KWallet there, which can ask for a password.
    void kwalletSessionsAreLeftAlone()
    {
        QFETCH(QByteArrayList, environment);
        QFETCH(bool, migrates);
        startKeyring();
        QVERIFY(storeItem(QStringLiteral("grok-api-key"), "k-session"));
        const auto restore = qScopeGuard([&] {
            for (const QByteArray &variable : environment)
                qunsetenv(variable.left(variable.indexOf('=')).constData());
            QProcess::execute(QStringLiteral("secret-tool"),
                              {QStringLiteral("clear"), QStringLiteral("user"),
                               QStringLiteral("grok-api-key"), QStringLiteral("server"),
                               defaultService});
        });
        for (const QByteArray &variable : environment) {
            const qsizetype split = variable.indexOf('=');
            qputenv(variable.left(split).constData(), variable.mid(split + 1));
        }

        migrate(2000);
        QCOMPARE(readFile(keyFile()),
                 migrates ? QByteArray(R"({"grok":"k-session"})") : QByteArray("<absent>"));
        QCOMPARE(itemCount(QStringLiteral("grok-api-key")), migrates ? 0 : 1);
    }

    // Declared last: it leaves the collection locked.
    void lockedCollectionNeverPrompts()
    {
        startKeyring();
        QVERIFY(storeItem(QStringLiteral("grok-api-key"), "k-locked"));
        QDBusMessage lock = serviceCall(QStringLiteral("Lock"));
        lock << QVariant::fromValue(QList<QDBusObjectPath>{
            QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))});
        QCOMPARE(QDBusConnection::sessionBus().call(lock).type(), QDBusMessage::ReplyMessage);

        // Watches the bus for any unlock request or password prompt.
        QProcess monitor;
        monitor.start(
            QStringLiteral("dbus-monitor"),
            {QStringLiteral("--session"),
             QStringLiteral("type='method_call',interface='org.freedesktop.Secret.Prompt'"),
             QStringLiteral("type='method_call',member='Unlock'")});
        QVERIFY(monitor.waitForStarted(30000));
        QByteArray seen;
        QTRY_VERIFY_WITH_TIMEOUT((seen += monitor.readAllStandardOutput()).contains("NameAcquired"),
                                 30000);

        migrate(2000);
        QTest::qWait(200);
        monitor.terminate();
        QVERIFY(monitor.waitForFinished(30000));
        seen += monitor.readAllStandardOutput();
        QVERIFY2(!seen.contains("member=Prompt") && !seen.contains("member=Unlock"),
                 seen.constData());
        QCOMPARE(readFile(keyFile()), QByteArray("<absent>"));
        QCOMPARE(itemCount(QStringLiteral("grok-api-key")), 1);
    }

    void cleanupTestCase()
    {
        if (m_keyring.state() != QProcess::NotRunning) {
            m_keyring.terminate();
            m_keyring.waitForFinished(30000);
        }
    }
};

QTEST_GUILESS_MAIN(TestSecretServiceStore)
#include "tst_secretservicestore.moc"
