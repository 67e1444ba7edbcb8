#include "atspiclient.h"
#include "base/settingsstore.h"
#include "storage/keychain.h"
#include "support/loopbackserver.h"
#include "uitest.h"

#include <QProcess>
#include <QTest>

#include <algorithm>

using namespace UiTest;
using namespace Qt::StringLiterals;

namespace {
// Every answer crosses two buses and a busy machine.
constexpr int a11yWait = 30000;
} // namespace

// The real app read through AT-SPI, as a screen reader reads it: on the session's own
// accessibility bus, which at-spi-bus-launcher starts on request.
class TestAccessibility : public QObject
{
    Q_OBJECT

private:
    QProcess *app = nullptr;

private slots:
    void init() { resetStores(); }
    void cleanup()
    {
        if (app) {
            // Asked to end as the session would ask it, so the sanitizers see it exit.
            app->terminate();
            if (!app->waitForFinished(30000)) {
                app->kill();
                app->waitForFinished(10000);
            }
            delete app;
            app = nullptr;
        }
    }

    void mainWindowThroughAtSpi()
    {
        LoopbackServer server;
        server.enqueue(LoopbackServer::Response::json(
            400,
            R"({"error":{"code":400,"message":"quota used up","status":"FAILED_PRECONDITION"}})"));
        SettingsStore::setValue(u"apiBaseUrl_gemini"_s, server.baseUrl());
        SettingsStore::setValue(u"lastPrompt"_s, u"a lake at dawn"_s);
        SettingsStore::sync();
        Keychain::save(u"k"_s, u"gemini"_s);
        addPicture(u"wallpaper_1.png"_s, {320, 180});

        app = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // As when a screen reader runs; and software rendering, as in the other UI tests.
        env.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
        env.insert(u"QT_QUICK_BACKEND"_s, u"software"_s);
        app->setProcessEnvironment(env);
        app->setProcessChannelMode(QProcess::ForwardedChannels);
        app->start(QStringLiteral(VELMORRA_BINARY), QStringList());
        QVERIFY(app->waitForStarted(10000));

        std::optional<AtSpiClient> atspi = AtSpiClient::connect();
        QVERIFY2(atspi, "no accessibility bus");
        std::optional<AtSpiClient::Node> root;
        QVERIFY(QTest::qWaitFor(
            [&] { return (root = atspi->application(app->processId())).has_value(); }, a11yWait));
        // The main window, with its generate button, once it is built.
        std::optional<AtSpiClient::Node> generate;
        QVERIFY(QTest::qWaitFor(
            [&] {
                generate = atspi->find(*root, u"push button"_s, u"Generate & Set Wallpaper"_s);
                return generate.has_value();
            },
            a11yWait));

        // Every button has a name, and nothing hidden is there to be found.
        const QList<AtSpiClient::Node> all = atspi->tree(*root);
        QStringList buttons;
        QStringList hidden;
        for (const AtSpiClient::Node &node : all) {
            const QString role = atspi->roleName(node);
            const QString name = atspi->name(node);
            if (role == u"push button"_s) {
                QVERIFY2(!name.isEmpty(), qPrintable(node.path));
                buttons.append(name);
            }
            if (!atspi->isShowing(node) && role != u"application"_s)
                hidden.append(role + u" \""_s + name + u'"');
        }
        QVERIFY2(hidden.isEmpty(),
                 qPrintable(u"in the tree but not shown: "_s + hidden.join(u", "_s)));
        QVERIFY2(!buttons.contains(u"Set as Wallpaper"_s), qPrintable(buttons.join(u", "_s)));
        QVERIFY2(!buttons.contains(u"Close preview"_s), qPrintable(buttons.join(u", "_s)));
        // The tile is named after its picture's date; its hidden bar's buttons are not there.
        QVERIFY(std::any_of(buttons.begin(), buttons.end(),
                            [](const QString &b) { return b.startsWith(u"Picture of "_s); }));
        QVERIFY2(!buttons.contains(u"Apply"_s) && !buttons.contains(u"Move to Trash"_s),
                 qPrintable(buttons.join(u", "_s)));
        const std::optional<AtSpiClient::Node> prompt = atspi->find(*root, u"text"_s, u"Prompt"_s);
        QVERIFY(prompt);

        // Pressed through AT-SPI, the button starts a run; its outcome is the status bar's.
        QVERIFY(QTest::qWaitFor([&] { return atspi->isEnabled(*generate); }, a11yWait));
        QVERIFY(atspi->press(*generate));
        QVERIFY(server.waitForRequests(1, a11yWait));
        std::optional<AtSpiClient::Node> status;
        QString said;
        QVERIFY(QTest::qWaitFor(
            [&] {
                status = atspi->find(*root, u"status bar"_s);
                said = status ? atspi->name(*status) : QString();
                return said.startsWith(u"API error: "_s);
            },
            a11yWait));
        QVERIFY2(said.contains(u"quota used up"_s), qPrintable(said));
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
