// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "providers/networkaccess.h"

#include "providers/serviceproxyfactory.h"

#include <QNetworkAccessManager>
#include <QPointer>

struct NetworkAccess::Lazy
{
    QPointer<QObject> owner;
    QPointer<QNetworkAccessManager> made;
};

NetworkAccess::NetworkAccess(QNetworkAccessManager *manager)
    : m_manager(manager)
{}

NetworkAccess NetworkAccess::madeOnFirstUse(QObject *owner)
{
    NetworkAccess access;
    access.m_lazy = std::make_shared<Lazy>();
    access.m_lazy->owner = owner;
    return access;
}

QNetworkAccessManager *NetworkAccess::manager() const
{
    if (m_manager || !m_lazy)
        return m_manager;
    if (!m_lazy->made && m_lazy->owner) {
        m_lazy->made = new QNetworkAccessManager(m_lazy->owner);
        // The system proxy for the services; loopback stand-ins are reached directly.
        m_lazy->made->setProxyFactory(new ServiceProxyFactory);
    }
    return m_lazy->made;
}

bool NetworkAccess::isMade() const
{
    return m_manager || (m_lazy && m_lazy->made);
}
