// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "providers/imageprovider.h"
#include "providers/imageresult.h"

#include <QDeadlineTimer>
#include <QFuture>
#include <QTest>

#include <memory>
#include <optional>

// Runs the event loop until the future is done; empty when it never finishes or was cancelled.
inline std::optional<ImageResult> waitForResult(QFuture<ImageResult> future, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!future.isFinished() && !deadline.hasExpired())
        QTest::qWait(5);
    if (!future.isFinished() || future.isCanceled() || future.resultCount() == 0)
        return std::nullopt;
    return future.result();
}

// For failure messages: QVERIFY2 evaluates its message even when the check passes.
inline QByteArray describe(const ImageResult &result)
{
    return result.ok() ? QByteArray("ok") : result.error().errorDescription().toUtf8();
}

// A recognisable picture: the PNG signature, "iVBORw0KGgo=" in Base64.
inline QByteArray pngSignature()
{
    return QByteArray::fromHex("89504e470d0a1a0a");
}
