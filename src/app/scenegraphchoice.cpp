// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/scenegraphchoice.h"

#include <QDir>
#include <QQuickWindow>

bool SceneGraphChoice::hasGpu(const QString &deviceFolder)
{
    const QDir dev(deviceFolder);
    const auto any = [](const QDir &folder, const QString &pattern) {
        return !folder.entryList({pattern}, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                    .isEmpty();
    };
    return any(QDir(dev.filePath(QStringLiteral("dri"))), QStringLiteral("renderD*")) ||
           any(dev, QStringLiteral("nvidia[0-9]*"));
}

bool SceneGraphChoice::wantsSoftware(const QString &deviceFolder)
{
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") ||
        !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        return false;
    return !hasGpu(deviceFolder);
}

void SceneGraphChoice::applyForThisMachine(const QString &deviceFolder)
{
    if (wantsSoftware(deviceFolder))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}
