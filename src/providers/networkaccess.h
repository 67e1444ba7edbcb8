// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <memory>

class QNetworkAccessManager;
class QObject;

// The network manager the services send through: one that is given (or none, and the services
// only describe themselves), or one made at the first request, so that a tray that sends none
// never sets up the network stack. Passed and copied by value; copies share the one manager.
class NetworkAccess
{
public:
    // NOLINTNEXTLINE(google-explicit-constructor): a manager is a network access.
    NetworkAccess(QNetworkAccessManager *manager = nullptr);
    // Made on first use as a child of `owner`, with the system proxy for the services.
    static NetworkAccess madeOnFirstUse(QObject *owner);

    // Makes the manager if it is to be made on first use and is not made yet.
    QNetworkAccessManager *manager() const;
    bool isMade() const;
    // Whether there is a manager or one to be made; asking makes none.
    explicit operator bool() const { return m_manager || m_lazy; }
    // NOLINTNEXTLINE(google-explicit-constructor): used where a manager is.
    operator QNetworkAccessManager *() const { return manager(); }
    QNetworkAccessManager *operator->() const { return manager(); }

private:
    struct Lazy;
    QNetworkAccessManager *m_manager = nullptr;
    std::shared_ptr<Lazy> m_lazy;
};
