#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Times of day as the tray and the main window show them.
class TimeText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit TimeText(QObject *parent = nullptr);

    // The locale's short time, hours and minutes only: some locales' short form carries seconds.
    Q_INVOKABLE static QString shortTime(const QDateTime &dateTime);
};
