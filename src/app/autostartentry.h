// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// "Start Velmorra at login": an XDG autostart entry in the user's autostart folder that starts
// this program in the tray. The file is the setting. An entry turned off by the desktop's own
// tool (Hidden, X-GNOME-Autostart-enabled) or whose program is gone reads as off.
class AutostartEntry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    // Why the last change could not be made; empty when it was.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    explicit AutostartEntry(QObject *parent = nullptr);

    // $XDG_CONFIG_HOME/autostart/<app id>.desktop
    static QString filePath();
    // The entry that starts `program` in the tray.
    static QByteArray contents(const QString &program);
    // One argument of an Exec line, quoted and escaped as desktop entries need it.
    static QString execArgument(const QString &argument);

    bool isEnabled() const;
    // Writes the entry for this program, or removes it; a system-wide entry of the same name is
    // overridden with a hidden one.
    void setEnabled(bool enabled);
    QString error() const { return m_error; }

    // Whether the user's entry is one another user could have changed: not a regular file of the
    // user's, writable by others, or in a folder others can write.
    static bool isOpenToOthers();
    // Such an entry is written anew from this program's own words, on or off as it reads now.
    // The entry starts a program at every login, so the shell calls this at start-up.
    void replaceIfOpenToOthers();

signals:
    void enabledChanged();
    void errorChanged();

private:
    bool write(const QByteArray &contents);
    void setError(const QString &error);

    QString m_error;
};
