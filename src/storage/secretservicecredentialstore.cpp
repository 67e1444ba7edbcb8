// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "storage/secretservicecredentialstore.h"

#include "base/settingsstore.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLibrary>
#include <QMap>
#include <QPromise>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <functional>

namespace {

using Attributes = QMap<QString, QString>;

// QtKeychain 0.13 sends KDE 4 and Plasma 5 sessions to KWallet instead of the Secret Service,
// after a blocking probe of kwalletd, and KWallet asks the user to open the wallet or to let the
// application in. Neither may happen at start-up, so those sessions find nothing. This follows
// QtKeychain's own reading of the session.
bool keychainWouldUseKWallet()
{
    const auto kdeBefore6 = [] {
        const QByteArray version = qgetenv("KDE_SESSION_VERSION");
        return version == "4" || version == "5";
    };
    const QByteArray current = qgetenv("XDG_CURRENT_DESKTOP");
    if (current == "KDE")
        return kdeBefore6();
    if (current == "GNOME" || current == "Unity" || current == "XFCE")
        return false;
    const QByteArray session = qgetenv("DESKTOP_SESSION");
    if (session == "kde4")
        return true;
    if (session == "kde")
        return kdeBefore6();
    if (session == "gnome" || session.contains("xfce") || session == "xubuntu")
        return false;
    if (!qgetenv("GNOME_DESKTOP_SESSION_ID").isEmpty())
        return false;
    return !qgetenv("KDE_FULL_SESSION").isEmpty() && kdeBefore6();
}

// QtKeychain reaches the Secret Service through libsecret, which it loads at run time, and
// libsecret answers through the GLib main loop. Without either, a job would never finish.
bool keychainCanAnswer()
{
    static const bool libsecretLoads = QLibrary(QStringLiteral("secret-1"), 0).load();
    const QAbstractEventDispatcher *dispatcher = QCoreApplication::eventDispatcher();
    return libsecretLoads && dispatcher && dispatcher->inherits("QEventDispatcherGlib") &&
           !keychainWouldUseKWallet();
}

// Finishes the promise once: with the job's answer, or with the default when time runs out.
template<typename T> class OneShot
{
public:
    OneShot() { m_promise.start(); }
    QFuture<T> future() { return m_promise.future(); }
    bool isDone() const { return m_done; }
    void finish(const T &value)
    {
        if (m_done)
            return;
        m_done = true;
        m_promise.addResult(value);
        m_promise.finish();
    }
    void finishEmpty() { finish(T{}); }

private:
    QPromise<T> m_promise;
    bool m_done = false;
};

template<> class OneShot<void>
{
public:
    OneShot() { m_promise.start(); }
    QFuture<void> future() { return m_promise.future(); }
    bool isDone() const { return m_done; }
    void finish()
    {
        if (m_done)
            return;
        m_done = true;
        m_promise.finish();
    }
    void finishEmpty() { finish(); }

private:
    QPromise<void> m_promise;
    bool m_done = false;
};

// Gives up on `result` once the time limit runs out. A store that has not answered by then counts
// as unresponsive, and later calls finish at once.
template<typename T>
void limitTime(const std::shared_ptr<OneShot<T>> &result, std::chrono::milliseconds timeLimit,
               const std::shared_ptr<bool> &unresponsive)
{
    QTimer::singleShot(timeLimit, QCoreApplication::instance(), [result, unresponsive] {
        if (!result->isDone())
            *unresponsive = true;
        result->finishEmpty();
    });
}

// Asks the running Secret Service, without starting one and without unlocking anything, whether
// an unlocked item with these attributes exists. A locked match would make libsecret ask for
// the password.
void hasUnlockedItem(const Attributes &attributes, int timeoutMs,
                     const std::shared_ptr<bool> &unresponsive, std::function<void(bool)> done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        done(false);
        return;
    }
    QDBusMessage search = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    search.setAutoStartService(false);
    search << QVariant::fromValue(attributes);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(search, timeoutMs));
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, QCoreApplication::instance(),
        [watcher, unresponsive, done = std::move(done)] {
            watcher->deleteLater();
            const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> reply =
                *watcher;
            const QDBusError::ErrorType error = reply.error().type();
            if (error == QDBusError::NoReply || error == QDBusError::Timeout)
                *unresponsive = true;
            done(reply.isValid() && !reply.argumentAt<0>().isEmpty());
        });
}

} // namespace

SecretServiceCredentialStore::SecretServiceCredentialStore(std::chrono::milliseconds timeLimit)
    : m_timeLimit(timeLimit)
{
    qDBusRegisterMetaType<Attributes>();
}

QString SecretServiceCredentialStore::serviceName()
{
    const QString name =
        SettingsStore::string(QStringLiteral("legacyServiceName")).value_or(QString());
    return name.isEmpty() ? QStringLiteral("com.velmorra.Velmorra") : name;
}

QFuture<std::optional<QByteArray>> SecretServiceCredentialStore::read(const QString &account)
{
    auto result = std::make_shared<OneShot<std::optional<QByteArray>>>();
    QFuture<std::optional<QByteArray>> future = result->future();
    if (*m_unresponsive) {
        result->finish(std::nullopt);
        return future;
    }
    limitTime(result, m_timeLimit, m_unresponsive);

    const QString service = serviceName();
    const Attributes attributes{{QStringLiteral("user"), account},
                                {QStringLiteral("server"), service}};
    hasUnlockedItem(attributes, int(m_timeLimit.count()), m_unresponsive,
                    [result, service, account](bool found) {
                        // libsecret (and GLib's gio with it) is loaded only for an item that is
                        // there: most starts find none and stay without it.
                        if (!found || !keychainCanAnswer()) {
                            result->finish(std::nullopt);
                            return;
                        }
                        // The job is never deleted from outside: libsecret still holds it until it
                        // answers.
                        auto *job = new QKeychain::ReadPasswordJob(service);
                        job->setAutoDelete(true);
                        job->setInsecureFallback(false);
                        job->setKey(account);
                        QObject::connect(
                            job, &QKeychain::Job::finished, QCoreApplication::instance(),
                            [result](QKeychain::Job *finished) {
                                auto *read = static_cast<QKeychain::ReadPasswordJob *>(finished);
                                if (read->error() == QKeychain::NoError)
                                    result->finish(read->binaryData());
                                else
                                    result->finish(std::nullopt);
                            });
                        job->start();
                    });
    return future;
}

QFuture<void> SecretServiceCredentialStore::remove(const QString &account)
{
    auto result = std::make_shared<OneShot<void>>();
    QFuture<void> future = result->future();
    if (*m_unresponsive || !keychainCanAnswer()) {
        result->finish();
        return future;
    }
    limitTime(result, m_timeLimit, m_unresponsive);

    const QString service = serviceName();
    const Attributes attributes{{QStringLiteral("user"), account},
                                {QStringLiteral("server"), service}};
    hasUnlockedItem(attributes, int(m_timeLimit.count()), m_unresponsive,
                    [result, service, account](bool found) {
                        if (!found) {
                            result->finish();
                            return;
                        }
                        auto *job = new QKeychain::DeletePasswordJob(service);
                        job->setAutoDelete(true);
                        job->setInsecureFallback(false);
                        job->setKey(account);
                        QObject::connect(job, &QKeychain::Job::finished,
                                         QCoreApplication::instance(),
                                         [result](QKeychain::Job *) { result->finish(); });
                        job->start();
                    });
    return future;
}
