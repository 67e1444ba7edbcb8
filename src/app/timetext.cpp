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
