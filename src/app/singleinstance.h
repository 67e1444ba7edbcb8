// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

// One running app per user: a later launch hands its request (show the main window, generate
// now) to the running one. Which one runs is settled by a lock on a file in the runtime folder,
// held for the life of the process, so launches at the same moment cannot both win; only the
// holder of the lock removes or makes the socket later launches knock at.
//
// A request is one line on the socket: "activate", "activate <token>", "generate" or "quit". The
// running instance answers "ok" once it has acted on one (for "quit": once it is about to end);
// anything else closes the connection unanswered.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Claim {
        First,      // this process runs; later launches reach it
        HandedOver, // another instance runs and took the request; this process should end
        NoAnswer,   // another instance holds the lock but did not answer in time
        NoneRuns,   // Request::Quit found no instance; this process holds nothing
    };
    enum class Request {
        Activate, // show the running instance's main window
        Generate, // have the running instance start a run now
        None,     // only find out whether one runs (a start for the tray at login)
        Quit,     // have the running instance end; never runs this process as the instance
    };

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // The per-user socket and lock, in RuntimeFolder::path().
    static QString socketName();
    static QString lockName();

    // Takes the lock and starts answering later launches, or hands the request over to the
    // instance that holds it, waiting for it to answer at most `patience` (it may be starting).
    // With Request::None a held lock is answer enough: the running instance is asked nothing.
    // Request::Generate and Request::Quit count as handed over only once the running instance
    // said it acted. Request::Quit takes nothing: with no instance running it is NoneRuns.
    Claim claim(Request request = Request::Activate,
                std::chrono::milliseconds patience = std::chrono::seconds(10));
    // After a Quit handed over: waits, at most `patience`, until the instance has ended (its
    // lock is free). False when it still runs.
    bool waitForEnd(std::chrono::milliseconds patience = std::chrono::seconds(10));
    // False only where no lock file could be made; a second instance is then not ruled out.
    bool holdsLock() const { return m_lock >= 0; }

    // The Wayland activation token this launch was given, passed on with Request::Activate so
    // the compositor lets the running instance raise its window. One that is not a plain token
    // (printable ASCII, no spaces, at most 255 bytes) is not passed on.
    void setActivationToken(const QString &token);
    static bool isPlainToken(const QString &token);
    // Runs just before the socket is made, when this instance is the first: from then on others
    // can find it and may, for instance, send it a signal.
    void setBeforeListening(std::function<void()> beforeListening);

signals:
    // `activationToken` is empty when the launch had none.
    void activationRequested(const QString &activationToken);
    void generationRequested();
    // Comes after the answer went out.
    void quitRequested();

private:
    enum class Knock {
        Closed,     // nobody took the connection or the request
        Answered,   // the running instance took the request
        Unanswered, // the request went out, but no answer came in time
    };
    struct Incoming
    {
        Request request = Request::None;
        QString activationToken;
    };

    bool tryLock();
    void releaseLock();
    static bool answers(int timeoutMs);
    Knock knock(Request request, std::chrono::milliseconds answerWait) const;
    QByteArray requestLine(Request request) const;
    static std::optional<Incoming> parse(const QByteArray &line);
    void serve(QLocalSocket *socket);
    bool listen();

    QLocalServer *m_server = nullptr;
    std::function<void()> m_beforeListening;
    QString m_activationToken;
    int m_lockFile = -1;
    int m_lock = -1; // m_lockFile once the lock is taken
};
