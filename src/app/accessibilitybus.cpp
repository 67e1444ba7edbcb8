#include "app/accessibilitybus.h"

#include <QByteArray>
#include <QtGlobal>

void AccessibilityBus::joinWheneverPresent()
{
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", QByteArrayLiteral("1"));
}
