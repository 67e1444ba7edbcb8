// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/desktopbackground.h"

#include <QList>
#include <QString>

// A desktop that records what it was asked to show, and answers with a chosen outcome.
class RecordingDesktopBackground final : public DesktopBackground
{
public:
    struct Call
    {
        QString filePath;
        QString screenName;
    };

    QString name() const override { return QStringLiteral("recording"); }
    QFuture<DesktopOutcome> setPicture(const QString &filePath, const QString &screenName) override;

    // Shared so a test keeps seeing the calls after the manager took ownership of the backend.
    struct Log
    {
        QList<Call> calls;
        DesktopOutcome answer = DesktopOutcome::success();
    };
    std::shared_ptr<Log> log = std::make_shared<Log>();
};
