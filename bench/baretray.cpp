// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The reference for the tray's start and memory: the least a Qt tray app is. QApplication, a
// QSystemTrayIcon with a painted icon and a QMenu of the same six entries as the app's tray menu;
// no QML, no network, no key store. Ends on SIGTERM, as the app does.
//   bench_bare_tray

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QPixmap picture(64, 64);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::white);
        painter.setPen(QPen(Qt::black, 4));
        painter.drawEllipse(QRectF(8, 8, 48, 48));
    }

    QMenu menu;
    menu.addAction(QStringLiteral("Idle"))->setEnabled(false);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Generate Now"));
    menu.addAction(QStringLiteral("Auto-Generate"))->setCheckable(true);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Open Window"));
    menu.addAction(QStringLiteral("Settings..."));
    menu.addSeparator();
    QObject::connect(menu.addAction(QStringLiteral("Quit")), &QAction::triggered, &app,
                     &QCoreApplication::quit);

    QSystemTrayIcon tray{QIcon(picture)};
    tray.setToolTip(QStringLiteral("Bare tray"));
    tray.setContextMenu(&menu);
    tray.show();
    return app.exec();
}
