#pragma once

#include <QObject>

#include <chrono>

class QLocalServer;

// One running app per user: a later launch asks the running one to show its main window. Which
// one runs is settled by a lock on a file in the runtime folder, held for the life of the
// process, so launches at the same moment cannot both win; only the holder of the lock removes
// or makes the socket later launches knock at.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Claim {
        First,      // this process runs; later launches reach it
        HandedOver, // another instance runs and took the request; this process should end
        NoAnswer,   // another instance holds the lock but did not answer in time
    };
    enum class Request {
        Activate, // show the running instance's main window
        None,     // only find out whether one runs (a start for the tray at login)
    };

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // The per-user socket and lock, in XDG_RUNTIME_DIR where there is one.
    static QString socketName();
    static QString lockName();

    // Takes the lock and starts answering later launches, or hands the request over to the
    // instance that holds it, waiting for it to answer at most `patience` (it may be starting).
    // With Request::None a held lock is answer enough: the running instance is asked nothing.
    Claim claim(Request request = Request::Activate,
                std::chrono::milliseconds patience = std::chrono::seconds(10));
    // False only where no lock file could be made; a second instance is then not ruled out.
    bool holdsLock() const { return m_lock >= 0; }

signals:
    void activationRequested();

private:
    bool tryLock();
    static bool answers(int timeoutMs);
    bool handOverToRunning(int timeoutMs);
    bool listen();

    QLocalServer *m_server = nullptr;
    int m_lockFile = -1;
    int m_lock = -1; // m_lockFile once the lock is taken
};
