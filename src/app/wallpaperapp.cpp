#include "app/wallpaperapp.h"

#include "app/advancedsettings.h"
#include "app/appdelegate.h"
#include "app/appicons.h"
#include "app/commandline.h"
#include "app/platformpalette.h"
#include "app/singleinstance.h"
#include "app/symbolimageprovider.h"
#include "app/thumbnailprovider.h"
#include "app/traymenu.h"
#include "base/settingsstore.h"
#include "engine/wallpapermanager.h"
#include "platform/desktopbackground.h"
#include "platform/desktopbackgroundfactory.h"
#include "providers/serviceproxyfactory.h"
#include "storage/imagestore.h"
#include "storage/keychain.h"
#include "storage/legacycredentialstore.h"
#include "storage/secretservicecredentialstore.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>

namespace {
// How long a start at login waits for the panel's tray before settling for an XEmbed one.
constexpr int trayHostWaitMs = 20000;
} // namespace

WallpaperApp::WallpaperApp(std::unique_ptr<DesktopBackground> desktop,
                           std::shared_ptr<LegacyCredentialStore> legacyStore, QObject *parent)
    : QObject(parent)
    , m_delegate(new AppDelegate(this))
    , m_network(new QNetworkAccessManager(this))
    , m_manager(new WallpaperManager(m_network, std::move(desktop), std::move(legacyStore), this))
    , m_engine(std::make_unique<QQmlEngine>())
    , m_palette(new PlatformPalette(this))
{
    // The system proxy for the services; loopback stand-ins are reached directly.
    m_network->setProxyFactory(new ServiceProxyFactory);
    QCoreApplication::instance()->installEventFilter(m_delegate);
    QGuiApplication::setQuitOnLastWindowClosed(
        m_delegate->applicationShouldTerminateAfterLastWindowClosed());
    prepareEngine(m_engine.get());
    // Qt.quit() from a window is a quit request from inside: the delegate decides.
    connect(m_engine.get(), &QQmlEngine::quit, QCoreApplication::instance(),
            &QCoreApplication::quit, Qt::QueuedConnection);

    m_tray = new TrayMenu(
        m_manager, {[this] { openMainWindow(); }, [this] { openSettings(); }, [this] { quit(); }},
        this);
}

WallpaperApp::~WallpaperApp()
{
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
}

void WallpaperApp::openMainWindow()
{
    if (!m_mainWindow) {
        m_mainWindow = createWindow(QStringLiteral("Main.qml"),
                                    {{QStringLiteral("manager"), QVariant::fromValue(m_manager)},
                                     {QStringLiteral("shell"), QVariant::fromValue(this)}});
        if (m_mainWindow)
            restoreGeometry(m_mainWindow, QStringLiteral("mainWindowGeometry"));
    }
    present(m_mainWindow);
}

void WallpaperApp::openSettings()
{
    if (!m_settingsWindow) {
        // The window sees the provider choice, not the manager; the facade goes with it.
        auto choices = std::make_unique<AdvancedSettings>(m_manager->providerChoice());
        m_settingsWindow =
            createWindow(QStringLiteral("SettingsWindow.qml"),
                         {{QStringLiteral("choices"), QVariant::fromValue(choices.get())}});
        if (m_settingsWindow)
            choices.release()->setParent(m_settingsWindow);
    }
    // Kept above the main window and placed by the window manager as its dialog.
    if (m_settingsWindow && m_mainWindow && m_settingsWindow->transientParent() != m_mainWindow)
        m_settingsWindow->setTransientParent(m_mainWindow);
    present(m_settingsWindow);
}

void WallpaperApp::quit()
{
    m_delegate->setShouldReallyQuit(true);
    QCoreApplication::quit();
}

QQuickWindow *WallpaperApp::createWindow(const QString &file, const QVariantMap &properties)
{
    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Velmorra/") + file));
    QObject *object =
        component.isReady() ? component.createWithInitialProperties(properties) : nullptr;
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        for (const QQmlError &error : component.errors())
            qWarning().noquote() << error.toString();
        delete object;
        return nullptr;
    }
    m_palette->follow(window);
    // Closed windows go away with everything only they need; the tray stays light.
    connect(window, &QWindow::visibleChanged, this, [this, window](bool visible) {
        if (visible)
            return;
        // Once only: a window also reports itself hidden while it is being destroyed.
        window->disconnect(this);
        if (m_mainWindow == window)
            saveGeometry(window, QStringLiteral("mainWindowGeometry"));
        // Forgotten at once, so opening it again before the deletion makes a new one.
        if (m_mainWindow == window)
            m_mainWindow = nullptr;
        if (m_settingsWindow == window)
            m_settingsWindow = nullptr;
        m_closing.removeAll(nullptr);
        m_closing.append(window);
        connect(window, &QObject::destroyed, m_engine.get(), &QQmlEngine::trimComponentCache);
        window->deleteLater();
    });
    return window;
}

void WallpaperApp::present(QQuickWindow *window)
{
    if (!window)
        return;
    window->show();
    window->raise();
    window->requestActivate();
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

int WallpaperApp::run(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine commandLine(arguments);
    if (const std::optional<int> status = commandLine.answerBeforeApplication())
        return *status;

    QApplication app(argc, argv);
    if (const std::optional<int> status = commandLine.answerMistakes(QCoreApplication::arguments()))
        return *status;
    QApplication::setOrganizationName(QStringLiteral("Velmorra"));
    QApplication::setApplicationName(QStringLiteral("Velmorra"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORRA_VERSION));
    // The name of the desktop entry, and the window's app id on Wayland.
    QApplication::setDesktopFileName(QStringLiteral(VELMORRA_APP_ID));
    QApplication::setWindowIcon(AppIcons::appIcon());
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
        QQuickStyle::setStyle(QStringLiteral("Fusion"));

    SingleInstance instance;
    // Started for the tray (at login) while one runs: that one stays as it is.
    const auto request = commandLine.background() ? SingleInstance::Request::None
                                                  : SingleInstance::Request::Activate;
    switch (instance.claim(request)) {
    case SingleInstance::Claim::HandedOver:
        return 0;
    case SingleInstance::Claim::NoAnswer:
        qWarning("Velmorra is already running but does not answer.");
        return 1;
    case SingleInstance::Claim::First:
        break;
    }
    // No other instance can be writing now: the copies killed writes left go.
    if (instance.holdsLock()) {
        Keychain::removeStaleTemporaries();
        ImageStore::removeStaleTemporaries();
    }

    WallpaperApp shell(createDesktopBackground(), std::make_shared<SecretServiceCredentialStore>());
    shell.appDelegate()->watchOutsideRequests();
    shell.palette()->watchDesktopPreference();
    connect(&instance, &SingleInstance::activationRequested, &shell, &WallpaperApp::openMainWindow);
    if (commandLine.background()) {
        shell.tray()->showWhenHostIsUp(trayHostWaitMs);
    } else {
        shell.tray()->show();
        shell.openMainWindow();
    }
    return app.exec();
}
