// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

// Lets whoever started a piece of work call it off: the work watches `cancelled` and stops what
// it is waiting for (a network reply, say). Once cancelled it stays cancelled. Lives on one
// thread, the one that starts the work.
class Cancellation : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    bool isCancelled() const { return m_cancelled; }

public slots:
    // The first call announces it; later ones do nothing.
    void cancel();

signals:
    void cancelled();

private:
    bool m_cancelled = false;
};
