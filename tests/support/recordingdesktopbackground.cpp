#include "support/recordingdesktopbackground.h"

#include <QFuture>

QFuture<DesktopOutcome> RecordingDesktopBackground::setPicture(const QString &filePath,
                                                               const QString &screenName)
{
    log->calls.append({filePath, screenName});
    return QtFuture::makeReadyFuture(log->answer);
}
