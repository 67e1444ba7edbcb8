// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A notification server for trying the app by hand: takes the session bus's
// org.freedesktop.Notifications and prints every notification it is sent, one line each
// (summary, then body), until it is ended.
//   velmorra-notification-log
#include "notificationserver.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    NotificationServer server;
    if (!server.start()) {
        std::fprintf(stderr, "velmorra-notification-log: org.freedesktop.Notifications is taken "
                             "or there is no session bus\n");
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    qsizetype printed = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        const auto all = server.notifications();
        for (; printed < all.size(); ++printed) {
            const NotificationServer::Notification &n = all.at(printed);
            std::printf("%s: %s | %s\n", qPrintable(n.appName), qPrintable(n.summary),
                        qPrintable(QString(n.body).replace(u'\n', u' ')));
        }
        std::fflush(stdout);
    });
    poll.start(100);
    return app.exec();
}
