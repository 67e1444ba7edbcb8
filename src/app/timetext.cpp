// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/timetext.h"

#include <QLocale>
#include <QRegularExpression>

TimeText::TimeText(QObject *parent)
    : QObject(parent)
{}

QString TimeText::shortTime(const QDateTime &dateTime)
{
    const QLocale locale;
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // Drop the seconds with the separator before them ("HH:mm:ss" -> "HH:mm").
    static const QRegularExpression seconds(QStringLiteral("[^Hhmaps]*s+"));
    format.remove(seconds);
    return locale.toString(dateTime.toLocalTime().time(), format.trimmed());
}

QString TimeText::formatInterval(qint64 minutes)
{
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral(" min");
    const qint64 hours = minutes / 60;
    return hours == 1 ? QStringLiteral("1 hour")
                      : QString::number(hours) + QStringLiteral(" hours");
}
