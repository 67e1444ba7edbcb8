// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "atspiclient.h"
#include "base/settingsstore.h"
#include "storage/keychain.h"
#include "support/loopbackserver.h"
#include "uitest.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <algorithm>

using namespace UiTest;
using namespace Qt::StringLiterals;

namespace {
// Every answer crosses two buses and a busy machine.
constexpr int a11yWait = 30000;
constexpr uint passwordTextRole = 40; // ATSPI_ROLE_PASSWORD_TEXT

// xdotool's answer, trimmed; empty when it found nothing.
QString xdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(u"xdotool"_s, arguments);
    if (!tool.waitForFinished(a11yWait))
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}
} // namespace

// The real app read through AT-SPI, as a screen reader reads it: on the session's own
// accessibility bus, which at-spi-bus-launcher starts on request.
class TestAccessibility : public QObject
{
    Q_OBJECT

private:
    QProcess *app = nullptr;
    std::optional<AtSpiClient> atspi;
    std::optional<AtSpiClient::Node> root;

    // Starts the real app as a screen reader finds it, and waits for its main window; or, with
    // `screenReaderOn` false, as in a session where accessibility is off, and only starts it.
    bool launch(bool screenReaderOn = true)
    {
        app = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // As when a screen reader runs; and software rendering, as in the other UI tests.
        env.remove(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s);
        if (screenReaderOn)
            env.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
        env.insert(u"QT_QUICK_BACKEND"_s, u"software"_s);
        app->setProcessEnvironment(env);
        app->setProcessChannelMode(QProcess::ForwardedChannels);
        app->start(QStringLiteral(VELMORRA_BINARY), QStringList());
        if (!app->waitForStarted(10000))
            return false;
        if (!screenReaderOn)
            return true;
        atspi = AtSpiClient::connect();
        if (!atspi)
            return false;
        return QTest::qWaitFor(
                   [&] { return (root = atspi->application(app->processId())).has_value(); },
                   a11yWait) &&
               QTest::qWaitFor(
                   [&] { return atspi->find(*root, u"frame"_s, u"Velmorra"_s).has_value(); },
                   a11yWait);
    }
    // Ctrl+, in the main window, as the user opens Settings.
    bool openSettings()
    {
        const QString window =
            xdotool({u"search"_s, u"--all"_s, u"--onlyvisible"_s, u"--pid"_s,
                     QString::number(app->processId()), u"--name"_s, u"^Velmorra$"_s})
                .section(u'\n', 0, 0);
        if (window.isEmpty() || !focusWindow(window))
            return false;
        xdotool({u"key"_s, u"ctrl+comma"_s});
        return QTest::qWaitFor(
            [&] {
                return atspi->find(*root, u"frame"_s, u"Velmorra Settings"_s).has_value() &&
                       atspi->find(*root, u"page tab"_s, u"API Keys"_s).has_value();
            },
            a11yWait);
    }
    bool focusSettingsWindow()
    {
        const QString window =
            xdotool({u"search"_s, u"--all"_s, u"--onlyvisible"_s, u"--pid"_s,
                     QString::number(app->processId()), u"--name"_s, u"^Velmorra Settings$"_s})
                .section(u'\n', 0, 0);
        return !window.isEmpty() && focusWindow(window);
    }
    // The session's switches for accessibility, on the bus launcher's org.a11y.Status.
    static QVariant accessibilityStatus(const QString &name)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
        call << u"org.a11y.Status"_s << name;
        const QDBusReply<QDBusVariant> reply =
            QDBusConnection::sessionBus().call(call, QDBus::Block, a11yWait);
        return reply.isValid() ? reply.value().variant() : QVariant();
    }
    static bool setAccessibilityStatus(const QString &name, bool on)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.freedesktop.DBus.Properties"_s, u"Set"_s);
        call << u"org.a11y.Status"_s << name << QVariant::fromValue(QDBusVariant(on));
        return QDBusConnection::sessionBus().call(call, QDBus::Block, a11yWait).type() ==
               QDBusMessage::ReplyMessage;
    }
    static bool focusWindow(const QString &window)
    {
        return QTest::qWaitFor(
            [&] {
                xdotool({u"windowfocus"_s, window});
                return xdotool({u"getwindowfocus"_s}) == window;
            },
            a11yWait);
    }

    // The first object of the tree shown with that name, whatever its role.
    std::optional<AtSpiClient::Node> named(const QString &name) const
    {
        for (const AtSpiClient::Node &node : atspi->tree(*root)) {
            if (atspi->name(node) == name && atspi->isShowing(node))
                return node;
        }
        return std::nullopt;
    }
    // Waits for an object of that name; checks its role and that it takes input.
    std::optional<AtSpiClient::Node> control(const QString &name, const QString &role)
    {
        std::optional<AtSpiClient::Node> node;
        if (!QTest::qWaitFor([&] { return (node = named(name)).has_value(); }, a11yWait)) {
            qWarning("nothing named \"%s\"", qPrintable(name));
            return std::nullopt;
        }
        if (atspi->roleName(*node) != role || !atspi->isEnabled(*node)) {
            qWarning("\"%s\" is a %s, %s", qPrintable(name), qPrintable(atspi->roleName(*node)),
                     atspi->isEnabled(*node) ? "enabled" : "disabled");
            return std::nullopt;
        }
        return node;
    }

private slots:
    void init() { resetStores(); }
    void cleanup()
    {
        atspi.reset();
        root.reset();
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

        QVERIFY(launch());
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
            if (role == u"push button"_s || role == u"list item"_s) {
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

    // The gallery as a list of pictures, each named by its date to the second; the settings
    // window with a name on every control.
    void galleryAndSettingsThroughAtSpi()
    {
        // Three pictures, each in a second of its own (file times run a few milliseconds behind
        // the clock).
        for (int i = 0; i < 3; ++i) {
            const qint64 next = (QDateTime::currentSecsSinceEpoch() + 1) * 1000 + 100;
            addPicture(u"wallpaper_%1.png"_s.arg(i), {320, 180});
            QVERIFY(QTest::qWaitFor([&] { return QDateTime::currentMSecsSinceEpoch() > next; },
                                    a11yWait));
        }
        QVERIFY(launch());

        std::optional<AtSpiClient::Node> list;
        QList<AtSpiClient::Node> tiles;
        QVERIFY(QTest::qWaitFor(
            [&] {
                list = atspi->find(*root, u"list"_s, u"Pictures"_s);
                tiles.clear();
                for (const AtSpiClient::Node &child : list ? atspi->children(*list) : tiles) {
                    if (atspi->roleName(child) == u"list item"_s)
                        tiles.append(child);
                }
                return tiles.size() == 3;
            },
            a11yWait));
        QStringList names;
        const QRegularExpression dated(u"^Picture of \\w+ \\d+, \\d\\d:\\d\\d:\\d\\d$"_s);
        for (const AtSpiClient::Node &tile : tiles) {
            names.append(atspi->name(tile));
            QVERIFY2(dated.match(names.last()).hasMatch(), qPrintable(names.last()));
            QCOMPARE(atspi->parent(tile)->path, list->path);
        }
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 3);

        // Every control in both tabs of the settings says what it is.
        QVERIFY(openSettings());
        const std::optional<AtSpiClient::Node> settings =
            atspi->find(*root, u"frame"_s, u"Velmorra Settings"_s);
        QVERIFY(settings);
        const QStringList controls{u"push button"_s, u"check box"_s, u"combo box"_s, u"page tab"_s};
        int named = 0;
        QStringList hidden;
        for (const AtSpiClient::Node &node : atspi->tree(*settings)) {
            const QString role = atspi->roleName(node);
            if (!atspi->isShowing(node))
                hidden.append(role + u" \""_s + atspi->name(node) + u'"');
            if (!controls.contains(role) && atspi->role(node) != passwordTextRole)
                continue;
            QVERIFY2(!atspi->name(node).isEmpty(), qPrintable(role + u' ' + node.path));
            ++named;
        }
        QVERIFY(named >= 8);
        QVERIFY2(hidden.isEmpty(),
                 qPrintable(u"in the tree but not shown: "_s + hidden.join(u", "_s)));
    }

    // The main menu and its entries, both of its dialogs, Cancel during a run, the notice's
    // button and the links to the key pages: each named, in its role, and working.
    void menuDialogsAndNoticesThroughAtSpi()
    {
        LoopbackServer server;
        QVERIFY(serveGeminiWithoutDefaultModel(server));
        SettingsStore::setValue(u"lastPrompt"_s, u"a lake at dawn"_s);
        SettingsStore::sync();
        QVERIFY(launch());

        QVERIFY(control(u"Use gemini-3.1-flash-image"_s, u"push button"_s));
        const std::optional<AtSpiClient::Node> generate =
            control(u"Generate & Set Wallpaper"_s, u"push button"_s);
        QVERIFY(generate);
        QVERIFY(atspi->press(*generate));
        const std::optional<AtSpiClient::Node> cancel = control(u"Cancel"_s, u"push button"_s);
        QVERIFY(cancel);
        QVERIFY(!atspi->isEnabled(*generate));
        QVERIFY(atspi->press(*cancel));
        QVERIFY(QTest::qWaitFor([&] { return !named(u"Cancel"_s); }, a11yWait));

        const std::optional<AtSpiClient::Node> menuButton =
            control(u"Main Menu"_s, u"push button"_s);
        QVERIFY(menuButton);
        for (const auto &[entry, dialog] :
             {std::pair{u"About Velmorra"_s, u"GNU General Public License"_s},
              std::pair{u"Keyboard Shortcuts"_s, u"Open the main menu"_s}}) {
            QVERIFY(atspi->press(*menuButton));
            for (const QString &name :
                 {u"Settings\u2026"_s, u"Keyboard Shortcuts"_s, u"About Velmorra"_s, u"Quit"_s})
                QVERIFY(control(name, u"menu item"_s));
            const std::optional<AtSpiClient::Node> item = control(entry, u"menu item"_s);
            QVERIFY(item);
            QVERIFY(atspi->doAction(*item, u"Press"_s));
            QVERIFY(QTest::qWaitFor([&] { return named(dialog).has_value(); }, a11yWait));
            QVERIFY(control(entry, u"dialog"_s));
            const std::optional<AtSpiClient::Node> close = control(u"Close"_s, u"push button"_s);
            QVERIFY(close);
            if (entry == u"About Velmorra"_s)
                QVERIFY(control(dialog, u"push button"_s));
            QVERIFY(atspi->press(*close));
            QVERIFY(QTest::qWaitFor([&] { return !named(dialog); }, a11yWait));
        }

        QVERIFY(openSettings());
        for (const QString &service : {u"Gemini"_s, u"Grok"_s, u"OpenAI"_s})
            QVERIFY(control(u"Get a "_s + service + u" API key"_s, u"push button"_s));
    }

    // Started while the session's accessibility is off (the bus runs, as it does on most
    // desktops, but no screen reader is on), the app is found once it is turned on.
    void foundAfterAccessibilityIsTurnedOn()
    {
        atspi = AtSpiClient::connect(); // starts the bus
        QVERIFY(atspi);
        QCOMPARE(accessibilityStatus(u"IsEnabled"_s), QVariant(false));
        QVERIFY(launch(false));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return xdotool({u"search"_s, u"--all"_s, u"--onlyvisible"_s, u"--pid"_s,
                                QString::number(app->processId())})
                           .size() > 0;
            },
            a11yWait));

        QVERIFY(setAccessibilityStatus(u"IsEnabled"_s, true));
        QVERIFY(QTest::qWaitFor(
            [&] { return (root = atspi->application(app->processId())).has_value(); }, a11yWait));
        QVERIFY(QTest::qWaitFor(
            [&] { return atspi->find(*root, u"frame"_s, u"Velmorra"_s).has_value(); }, a11yWait));
    }

    // What another program of the session can read of the stored keys: only their masks, also
    // while one is typed.
    void keysStayMaskedOnTheBus()
    {
        const QString geminiKey = u"AIzaSyD-secret-gemini-1234"_s;
        Keychain::save(geminiKey, u"gemini"_s);
        Keychain::save(u"sk-secret-openai-5678"_s, u"openai"_s);
        QVERIFY(launch());
        QVERIFY(openSettings());

        const QList<std::pair<QString, QString>> fields{
            {u"Gemini API Key"_s, geminiKey},
            {u"OpenAI API Key"_s, u"sk-secret-openai-5678"_s},
            {u"Grok API Key"_s, QString()}};
        for (const auto &[title, key] : fields) {
            const std::optional<AtSpiClient::Node> field = atspi->find(*root, u"text"_s, title);
            QVERIFY2(field, qPrintable(title));
            QCOMPARE(atspi->role(*field), passwordTextRole);
            QCOMPARE(atspi->characterCount(*field), key.size());
            QCOMPARE(atspi->text(*field), QString(key.size(), u'\u25cf'));
            QVERIFY(!atspi->description(*field).contains(u"secret"_s));
        }
        // Nothing anywhere in the tree says a key.
        for (const AtSpiClient::Node &node : atspi->tree(*root)) {
            const QString said = atspi->name(node) + atspi->description(node) + atspi->text(node);
            QVERIFY2(!said.contains(u"secret"_s), qPrintable(node.path + u' ' + said));
        }

        // Typed into the Grok field, a key is its mask from the first character on.
        const std::optional<AtSpiClient::Node> grok =
            atspi->find(*root, u"text"_s, u"Grok API Key"_s);
        QVERIFY(grok);
        QVERIFY(focusSettingsWindow());
        QVERIFY(atspi->doAction(*grok, u"SetFocus"_s));
        QVERIFY(QTest::qWaitFor([&] { return atspi->isFocused(*grok); }, a11yWait));
        xdotool({u"type"_s, u"xai-secret"_s});
        QVERIFY(QTest::qWaitFor([&] { return atspi->characterCount(*grok) == 10; }, a11yWait));
        QCOMPARE(atspi->text(*grok), QString(10, u'\u25cf'));
    }

    // A disabled control is disabled for a screen reader too, and its actions are refused.
    void disabledControlsRefuseActions()
    {
        SettingsStore::setValue(u"lastPrompt"_s, u"a lake at dawn"_s);
        SettingsStore::setValue(u"nsfwEnabled"_s, true);
        SettingsStore::setValue(u"providerOverride"_s, u"openai"_s);
        SettingsStore::sync();
        QVERIFY(launch());

        // No OpenAI key: Generate is disabled; the override disables NSFW, which stays on.
        std::optional<AtSpiClient::Node> generate;
        QVERIFY(QTest::qWaitFor(
            [&] {
                generate = atspi->find(*root, u"push button"_s, u"Generate & Set Wallpaper"_s);
                return generate.has_value();
            },
            a11yWait));
        const std::optional<AtSpiClient::Node> nsfw = atspi->find(*root, u"check box"_s, u"NSFW"_s);
        QVERIFY(nsfw);
        for (const AtSpiClient::Node &node : {*generate, *nsfw}) {
            QVERIFY(!atspi->isEnabled(node));
            QVERIFY(!atspi->isSensitive(node));
            QCOMPARE(atspi->actionNames(node), QStringList());
        }
        QVERIFY(!atspi->doAction(*nsfw, u"Toggle"_s));
        QVERIFY(!atspi->press(*generate));
        QVERIFY(atspi->isChecked(*nsfw));

        // An enabled switch toggled over AT-SPI changes the setting, as a click does: 4K on makes
        // OpenAI's picture go through the upscale.
        const std::optional<AtSpiClient::Node> fourK =
            atspi->find(*root, u"check box"_s, u"4K resolution"_s);
        QVERIFY(fourK);
        QVERIFY(atspi->isEnabled(*fourK));
        QVERIFY(atspi->doAction(*fourK, u"Toggle"_s));
        QVERIFY(QTest::qWaitFor([&] { return atspi->isChecked(*fourK); }, a11yWait));
        QVERIFY(QTest::qWaitFor(
            [&] { return atspi->find(*root, u"label"_s, u"+ Gemini 4K"_s).has_value(); },
            a11yWait));

        // In Settings: "Save" with an empty field.
        QVERIFY(openSettings());
        const std::optional<AtSpiClient::Node> save =
            atspi->find(*root, u"push button"_s, u"Save"_s);
        QVERIFY(save);
        QVERIFY(!atspi->isEnabled(*save));
        QCOMPARE(atspi->actionNames(*save), QStringList());
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
