// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QNetworkProxyFactory>

// The system's proxy settings (https_proxy, no_proxy, the desktop's settings) for the services,
// but never for loopback addresses: those are local stand-ins that a proxy cannot reach.
// Install on the shared manager: network->setProxyFactory(new ServiceProxyFactory).
class ServiceProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override;

    static bool isLoopbackHost(const QString &host);
};
