#pragma once

#include <QObject>

class QLocalServer;

// One running app per user: a later launch asks the running one to show its main window.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(QObject *parent = nullptr);

    // The per-user socket, in XDG_RUNTIME_DIR where there is one.
    static QString socketName();

    // True when another instance took the request; this process should then end.
    bool handOverToRunning();
    // True when another instance answers; it is asked nothing.
    bool isRunning() const;
    // Starts answering later launches; false when the socket cannot be set up.
    bool listen();

signals:
    void activationRequested();

private:
    QLocalServer *m_server = nullptr;
};
