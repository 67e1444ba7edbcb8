// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "providers/imageresult.h"
#include "providers/networkaccess.h"
#include "providers/serviceclient.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <chrono>

class Cancellation;

// Sends a picture to Gemini to be enlarged to 4K without changing its content. Uses the same
// host (and "apiBaseUrl_gemini" override) as GeminiProvider, with a model of its own.
class GeminiUpscaler
{
public:
    explicit GeminiUpscaler(
        NetworkAccess network, std::chrono::milliseconds timeout = std::chrono::seconds(120),
        std::chrono::milliseconds transferLimit = ServiceClient::maxTransferTime);

    // Call on the main thread. Encoding the picture and reading the reply happen on a worker
    // thread; continue on the main thread with whenFinished() (whenfinished.h). Once
    // `cancellation` (when given) is cancelled, or gone, nothing more is sent, a request under
    // way is aborted and the future ends cancelled.
    QFuture<ImageResult> upscaleImage(const QByteArray &bytes, const QString &ext,
                                      const QString &geminiApiKey,
                                      const QString &model = defaultModel(),
                                      const Cancellation *cancellation = nullptr) const;

    // Used unless the user chose another.
    static QString defaultModel();

private:
    ServiceClient m_client;
};
