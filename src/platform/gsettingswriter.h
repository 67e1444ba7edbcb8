// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/pendingoutcome.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class ProcessRunner;

// Writes string keys with the `gsettings` tool and reads the first one back, for the desktops
// that keep their picture in GSettings (GNOME and its family, Cinnamon, MATE).
class GSettingsWriter
{
public:
    struct Key
    {
        QString schema;
        QString key;
        QString value;
        bool optional = false; // an older desktop may not have it
    };

    GSettingsWriter(std::shared_ptr<ProcessRunner> runner, QString gsettings, QString desktopName);

    QFuture<DesktopOutcome> write(const QList<Key> &keys);

    // GVariant text of a string, as `gsettings set` parses it.
    static QString quoted(const QString &value);
    // The string in GVariant text as `gsettings get` prints it; false if it is not one.
    static bool unquote(const QString &text, QString *value);

private:
    void writeFrom(const QList<Key> &keys, int index, const PendingOutcome &outcome);
    void readBack(const Key &key, const PendingOutcome &outcome);

    std::shared_ptr<ProcessRunner> m_runner;
    QString m_gsettings;
    QString m_desktopName;
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};
