// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/wallpaperapp.h"

#include "app/accessibilitybus.h"
#include "app/advancedsettings.h"
#include "app/appdelegate.h"
#include "app/appicons.h"
#include "app/autostartentry.h"
#include "app/commandline.h"
#include "app/desktopnotifier.h"
#include "app/guardedaccessible.h"
#include "app/platformpalette.h"
#include "app/returnpressesbuttons.h"
#include "app/scenegraphchoice.h"
#include "app/singleinstance.h"
#include "app/symbolimageprovider.h"
#include "app/thumbnailprovider.h"
#include "app/traymenu.h"
#include "base/settingsstore.h"
#include "engine/generationrun.h"
#include "engine/servicemodellists.h"
#include "engine/wallpapermanager.h"
#include "platform/desktopbackground.h"
#include "platform/desktopbackgroundfactory.h"
#include "providers/networkaccess.h"
#include "storage/imagestore.h"
#include "storage/keychain.h"
#include "storage/legacycredentialstore.h"
#include "storage/secretservicecredentialstore.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

namespace {
// How long a start at login waits for the panel's tray before settling for an XEmbed one.
constexpr int trayHostWaitMs = 20000;
const QString noTrayNoticeKey = u"noTrayNoticeShown"_s;
const QString activationTokenVariable = u"XDG_ACTIVATION_TOKEN"_s;
} // namespace

WallpaperApp::WallpaperApp(std::unique_ptr<DesktopBackground> desktop,
                           std::shared_ptr<LegacyCredentialStore> legacyStore, QObject *parent)
    : QObject(parent)
    , m_delegate(new AppDelegate(this))
    // Made with the first request: a tray that sends none never sets up the network stack.
    , m_manager(new WallpaperManager(NetworkAccess::madeOnFirstUse(this), std::move(desktop),
                                     std::move(legacyStore), this))
    , m_palette(new PlatformPalette(this))
{
    // Screen readers see what the user sees: no secrets, nothing disabled that looks enabled.
    GuardedAccessible::install();
    QCoreApplication::instance()->installEventFilter(m_delegate);
    QCoreApplication::instance()->installEventFilter(new ReturnPressesButtons(this));
    QGuiApplication::setQuitOnLastWindowClosed(
        m_delegate->applicationShouldTerminateAfterLastWindowClosed());

    m_tray = new TrayMenu(
        m_manager, {[this] { openMainWindow(); }, [this] { openSettings(); }, [this] { quit(); }},
        this);

    m_notifier = new DesktopNotifier(this);
    connect(m_notifier, &DesktopNotifier::activated, this, &WallpaperApp::openMainWindow);
    connect(m_notifier, &DesktopNotifier::actionInvoked, this, [this] {
        // What the notification offered, not what the status line offers by now.
        if (const std::function<void()> action = std::exchange(m_notifiedAction, {}))
            action();
    });
    connect(m_manager, &WallpaperManager::keySettingsRequested, this,
            &WallpaperApp::openSettingsAt);
    // With no tray to quit from, a quit request from inside ends the app.
    m_delegate->setTrayShown([] { return QSystemTrayIcon::isSystemTrayAvailable(); });
    connect(m_manager, &WallpaperManager::runFinished, this, &WallpaperApp::tellWithoutWindow);
}

WallpaperApp::~WallpaperApp()
{
    delete m_noTrayDialog.data();
    m_closing << m_mainWindow << m_settingsWindow;
    for (const QPointer<QQuickWindow> &window : std::as_const(m_closing)) {
        if (window) {
            window->disconnect(this);
            delete window.data();
        }
    }
}

void WallpaperApp::prepareEngine(QQmlEngine *engine)
{
    engine->addImageProvider(QStringLiteral("symbol"), new SymbolImageProvider);
    engine->addImageProvider(QStringLiteral("thumbnail"), new ThumbnailProvider);
    engine->addImageProvider(QStringLiteral("picture"),
                             new ThumbnailProvider(&ThumbnailProvider::preview));
}

void WallpaperApp::openMainWindow(const QString &activationToken)
{
    if (!m_mainWindow) {
        m_mainWindow = createWindow(QStringLiteral("Main.qml"),
                                    {{QStringLiteral("manager"), QVariant::fromValue(m_manager)},
                                     {QStringLiteral("shell"), QVariant::fromValue(this)}});
        if (m_mainWindow)
            restoreGeometry(m_mainWindow, QStringLiteral("mainWindowGeometry"));
    }
    present(m_mainWindow, activationToken);
}

void WallpaperApp::openSettings()
{
    if (!m_settingsWindow) {
        // The window sees the provider choice, not the manager; the facade goes with it.
        auto choices = std::make_unique<AdvancedSettings>(m_manager->providerChoice(),
                                                          m_manager->modelLists());
        m_settingsWindow =
            createWindow(QStringLiteral("SettingsWindow.qml"),
                         {{QStringLiteral("choices"), QVariant::fromValue(choices.get())}});
        if (m_settingsWindow)
            choices.release()->setParent(m_settingsWindow);
    }
    // What the services offer may have changed since they were last asked.
    m_manager->modelLists()->refreshForSettings();
    // Kept above the main window and placed by the window manager as its dialog.
    if (m_settingsWindow && m_mainWindow && m_settingsWindow->transientParent() != m_mainWindow)
        m_settingsWindow->setTransientParent(m_mainWindow);
    present(m_settingsWindow);
}

void WallpaperApp::openSettingsAt(const QString &providerId)
{
    openSettings();
    if (m_settingsWindow)
        QMetaObject::invokeMethod(m_settingsWindow, "focusKeyField", Q_ARG(QString, providerId));
}

void WallpaperApp::quit()
{
    m_delegate->setShouldReallyQuit(true);
    QCoreApplication::quit();
}

void WallpaperApp::generateOnRequest()
{
    // The run under way is the answer; its end is told as every run's is.
    if (m_manager->isLoading())
        return;
    if (m_manager->prompt().isEmpty()) {
        m_manager->setStatus(noPromptText(), true);
        tellWithoutWindow(noPromptText(), true);
        return;
    }
    m_manager->generateAndSet();
}

QString WallpaperApp::noTraySummary()
{
    // The notification server shows the app's name already.
    return u"Still running, without a tray icon"_s;
}

QString WallpaperApp::noTrayText()
{
    return u"This desktop has no system tray to show its icon in. To open its window again, "
           "start Velmorra again from the application menu. To quit it, choose \"Quit\" here, "
           "or in its window's main menu (☰) or with Ctrl+Q, or run \"velmorra --quit\". On "
           "GNOME, the \"AppIndicator and KStatusNotifierItem Support\" extension adds a tray."_s;
}

bool WallpaperApp::isTrayShown() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QString WallpaperApp::version()
{
    return QStringLiteral(VELMORRA_VERSION);
}

QString WallpaperApp::licence()
{
    return u"GPL-3.0-or-later"_s;
}

QUrl WallpaperApp::licenceUrl()
{
    return QUrl(u"https://www.gnu.org/licenses/gpl-3.0.html"_s);
}

QUrl WallpaperApp::homepage()
{
    return QUrl(QStringLiteral(VELMORRA_HOMEPAGE));
}

QString WallpaperApp::noPromptText()
{
    return u"No prompt — write one in the Velmorra window"_s;
}

bool WallpaperApp::isMainWindowShown() const
{
    return m_mainWindow && m_mainWindow->isVisible() &&
           m_mainWindow->visibility() != QWindow::Minimized;
}

void WallpaperApp::tellWithoutWindow(const QString &status, bool isError)
{
    if (isMainWindowShown())
        return;
    // The status is final by now, and its detail with it.
    const StatusDetail detail = m_manager->detail();
    const QString offer = detail.action() ? detail.action()->label : QString();
    const auto take = [this, action = detail.action()] {
        if (action)
            m_manager->takeAction(*action);
    };
    if (isError) {
        m_notifiedAction = take;
        m_notifier->notify(u"No new wallpaper"_s, status, detail.text(), offer);
    } else if (AdvancedSettings::notifiesOnSuccess() && status != GenerationRun::cancelledText()) {
        m_notifiedAction = take;
        m_notifier->notify(u"New wallpaper"_s, status, detail.text(), offer);
    }
}

void WallpaperApp::explainWithoutTray()
{
    if (m_delegate->shouldReallyQuit() || QSystemTrayIcon::isSystemTrayAvailable() ||
        SettingsStore::boolean(noTrayNoticeKey))
        return;
    SettingsStore::setValue(noTrayNoticeKey, true);
    m_notifiedAction = [this] { quit(); };
    m_notifier->notify(noTraySummary(), noTrayText(), {}, u"Quit"_s, [this](bool delivered) {
        if (!delivered)
            showNoTrayDialog();
    });
}

QMessageBox *WallpaperApp::noTrayDialog() const
{
    return m_noTrayDialog;
}

void WallpaperApp::showNoTrayDialog()
{
    if (m_noTrayDialog)
        return;
    setWindowIconOnce();
    m_noTrayDialog =
        new QMessageBox(QMessageBox::Information, u"Velmorra"_s, noTraySummary(), QMessageBox::Ok);
    m_noTrayDialog->setObjectName(u"noTrayDialog"_s);
    m_noTrayDialog->setInformativeText(noTrayText());
    QPushButton *quitButton = m_noTrayDialog->addButton(u"Quit"_s, QMessageBox::DestructiveRole);
    quitButton->setObjectName(u"noTrayQuitButton"_s);
    connect(quitButton, &QPushButton::clicked, this, &WallpaperApp::quit, Qt::QueuedConnection);
    m_noTrayDialog->setAttribute(Qt::WA_DeleteOnClose);
    m_noTrayDialog->setModal(false);
    m_noTrayDialog->show();
}

QQmlEngine *WallpaperApp::windowEngine()
{
    if (!m_engine) {
        m_engine = std::make_unique<QQmlEngine>();
        prepareEngine(m_engine.get());
        // Qt.quit() from a window is a quit request from inside: the delegate decides.
        connect(m_engine.get(), &QQmlEngine::quit, QCoreApplication::instance(),
                &QCoreApplication::quit, Qt::QueuedConnection);
    }
    return m_engine.get();
}

void WallpaperApp::releaseEngineWhenUnused()
{
    m_closing.removeAll(nullptr);
    if (!m_engine || m_mainWindow || m_settingsWindow || !m_closing.isEmpty())
        return;
    m_engine.reset();
#ifdef __GLIBC__
    // glibc keeps freed memory of its arenas; the tray gives it back.
    ::malloc_trim(0);
#endif
}

void WallpaperApp::setWindowIconOnce()
{
    // Set when a window first needs it: the icon is an SVG, and its plugin and parse would
    // otherwise weigh on a tray that never opens a window.
    if (QGuiApplication::windowIcon().isNull())
        QApplication::setWindowIcon(AppIcons::appIcon());
}

QQuickWindow *WallpaperApp::createWindow(const QString &file, const QVariantMap &properties)
{
    setWindowIconOnce();
    QQmlComponent component(windowEngine(), QUrl(QStringLiteral("qrc:/qt/qml/Velmorra/") + file));
    QObject *object =
        component.isReady() ? component.createWithInitialProperties(properties) : nullptr;
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        for (const QQmlError &error : component.errors())
            qWarning().noquote() << error.toString();
        delete object;
        QTimer::singleShot(0, this, &WallpaperApp::releaseEngineWhenUnused);
        return nullptr;
    }
    // Nothing of the scene graph or its graphics outlives the window's showing.
    window->setPersistentGraphics(false);
    window->setPersistentSceneGraph(false);
    m_palette->follow(window);
    // Closed windows go away with everything only they need; the tray stays light.
    connect(window, &QWindow::visibleChanged, this, [this, window](bool visible) {
        if (visible)
            return;
        // Once only: a window also reports itself hidden while it is being destroyed.
        window->disconnect(this);
        const bool wasMain = m_mainWindow == window;
        if (wasMain)
            saveGeometry(window, QStringLiteral("mainWindowGeometry"));
        // Forgotten at once, so opening it again before the deletion makes a new one.
        if (m_mainWindow == window)
            m_mainWindow = nullptr;
        if (m_settingsWindow == window)
            m_settingsWindow = nullptr;
        m_closing.removeAll(nullptr);
        m_closing.append(window);
        window->releaseResources();
        // After the deletion has run its course, not from within it.
        connect(window, &QObject::destroyed, this,
                [this] { QTimer::singleShot(0, this, &WallpaperApp::releaseEngineWhenUnused); });
        window->deleteLater();
        if (wasMain)
            explainWithoutTray();
    });
    return window;
}

void WallpaperApp::present(QQuickWindow *window, const QString &activationToken)
{
    if (!window)
        return;
    window->show();
    window->raise();
    if (window->isExposed()) {
        requestActivation(window, activationToken);
        return;
    }
    // A compositor ignores the activation of a window it has not mapped yet: asked once the
    // first frame is out.
    auto once = std::make_shared<QMetaObject::Connection>();
    // Swapped on the render thread, where there is one: the call comes here queued, and the
    // window may be gone by then.
    *once = connect(window, &QQuickWindow::frameSwapped, this,
                    [shown = QPointer<QQuickWindow>(window), activationToken, once] {
                        QObject::disconnect(*once);
                        if (shown)
                            requestActivation(shown, activationToken);
                    });
}

void WallpaperApp::requestActivation(QQuickWindow *window, const QString &activationToken)
{
    // Qt's Wayland plugin hands the compositor the token in XDG_ACTIVATION_TOKEN with the
    // request, and reads it nowhere else; the tools the app starts must not inherit it.
    const bool passToken =
        !activationToken.isEmpty() && QGuiApplication::platformName().startsWith(u"wayland");
    if (passToken)
        qputenv(activationTokenVariable.toLatin1().constData(), activationToken.toLatin1());
    window->requestActivate();
    if (passToken)
        qunsetenv(activationTokenVariable.toLatin1().constData());
}

void WallpaperApp::restoreGeometry(QQuickWindow *window, const QString &key)
{
    const QRect stored = SettingsStore::value(key).toRect();
    if (!stored.isValid())
        return;
    const QSize size = stored.size().expandedTo(window->minimumSize());
    window->resize(size);
    // The position only while the window's title bar would land on a screen (monitors come
    // and go); else the window manager places it.
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().intersects(
                QRect(stored.topLeft(), QSize(size.width(), 40)))) {
            window->setPosition(stored.topLeft());
            return;
        }
    }
}

void WallpaperApp::saveGeometry(QQuickWindow *window, const QString &key)
{
    SettingsStore::setValue(key, QRect(window->position(), window->size()));
}

int WallpaperApp::askRunningToQuit(int argc, char *argv[], const CommandLine &commandLine)
{
    QCoreApplication app(argc, argv);
    if (const std::optional<int> status = commandLine.answerMistakes(QCoreApplication::arguments()))
        return *status;
    SingleInstance instance;
    switch (instance.claim(SingleInstance::Request::Quit)) {
    case SingleInstance::Claim::NoneRuns:
        std::fputs("Velmorra is not running.\n", stdout);
        return 0;
    case SingleInstance::Claim::HandedOver:
        if (instance.waitForEnd())
            return 0;
        qWarning("Velmorra took the request to quit but is still running.");
        return 1;
    case SingleInstance::Claim::NoAnswer:
    case SingleInstance::Claim::First:
        break;
    }
    qWarning("Velmorra is already running but does not answer.");
    return 1;
}

int WallpaperApp::run(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine commandLine(arguments);
    if (const std::optional<int> status = commandLine.answerBeforeApplication())
        return *status;

    if (commandLine.quit())
        return askRunningToQuit(argc, argv, commandLine);

    // The launcher's leave to raise a window on Wayland: for the running instance's window or for
    // this one's; the tools the app starts must not inherit it.
    const QString activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    qunsetenv("XDG_ACTIVATION_TOKEN");
    AccessibilityBus::joinWheneverPresent();

    QApplication app(argc, argv);
    if (const std::optional<int> status = commandLine.answerMistakes(QCoreApplication::arguments()))
        return *status;
    QApplication::setOrganizationName(QStringLiteral("Velmorra"));
    QApplication::setApplicationName(QStringLiteral("Velmorra"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORRA_VERSION));
    // The name of the desktop entry, and the window's app id on Wayland.
    QApplication::setDesktopFileName(QStringLiteral(VELMORRA_APP_ID));
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
    SceneGraphChoice::applyForThisMachine();

    SingleInstance instance;
    instance.setActivationToken(activationToken);
    // Once others can find this instance, a SIGTERM may come while the rest starts.
    instance.setBeforeListening([] { AppDelegate::catchSignals(); });
    // Started for the tray (at login) while one runs: that one stays as it is.
    auto request = commandLine.background() ? SingleInstance::Request::None
                                            : SingleInstance::Request::Activate;
    if (commandLine.generate())
        request = SingleInstance::Request::Generate;
    switch (instance.claim(request)) {
    case SingleInstance::Claim::HandedOver:
        return 0;
    case SingleInstance::Claim::NoAnswer:
        qWarning("Velmorra is already running but does not answer.");
        return 1;
    case SingleInstance::Claim::First:
    case SingleInstance::Claim::NoneRuns: // only a quit request finds that
        break;
    }
    // No other instance can be writing now: the copies killed writes left go.
    if (instance.holdsLock()) {
        Keychain::removeStaleTemporaries();
        ImageStore::removeStaleTemporaries();
    }
    // An entry that runs at every login and that someone else could have changed.
    AutostartEntry().replaceIfOpenToOthers();

    WallpaperApp shell(createDesktopBackground(), std::make_shared<SecretServiceCredentialStore>());
    shell.appDelegate()->watchOutsideRequests();
    shell.palette()->watchDesktopPreference();
    connect(&instance, &SingleInstance::activationRequested, &shell, &WallpaperApp::openMainWindow);
    connect(&instance, &SingleInstance::generationRequested, &shell,
            &WallpaperApp::generateOnRequest);
    connect(&instance, &SingleInstance::quitRequested, &shell, &WallpaperApp::quit);
    if (commandLine.background() || commandLine.generate()) {
        shell.tray()->showWhenHostIsUp(trayHostWaitMs);
    } else {
        shell.tray()->show();
        shell.openMainWindow(activationToken);
    }
    // None was running to take it: this one is up now, and does it itself.
    if (commandLine.generate())
        QTimer::singleShot(0, &shell, &WallpaperApp::generateOnRequest);
    return app.exec();
}
