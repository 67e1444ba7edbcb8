// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/recordingdesktopbackground.h"

#include <QFuture>

QFuture<DesktopOutcome> RecordingDesktopBackground::setPicture(const QString &filePath,
                                                               const QString &screenName)
{
    log->calls.append({filePath, screenName});
    return QtFuture::makeReadyFuture(log->answer);
}
