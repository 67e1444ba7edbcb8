// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Times as the tray and the main window show them: times of day and the schedule's intervals.
class TimeText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit TimeText(QObject *parent = nullptr);

    // The locale's short time, hours and minutes only: some locales' short form carries seconds.
    Q_INVOKABLE static QString shortTime(const QDateTime &dateTime);
    // An interval in minutes: "5 min" below an hour, else whole hours cut down ("1 hour",
    // "2 hours"; 90 minutes is "1 hour").
    Q_INVOKABLE static QString formatInterval(qint64 minutes);
};
