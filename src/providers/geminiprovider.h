// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "providers/imageprovider.h"
#include "providers/networkaccess.h"
#include "providers/serviceclient.h"

#include <chrono>

// Gemini's "generateContent": always asks for a 4K picture in 16:9.
class GeminiProvider : public ImageProvider
{
public:
    // Without a network the provider only describes itself; generate() then fails at once.
    explicit GeminiProvider(NetworkAccess network = {},
                            std::chrono::milliseconds timeout = std::chrono::seconds(120));

    // The service's host when no "apiBaseUrl_gemini" override is stored; the upscaler's too.
    static QString defaultBaseUrl();

    QString name() const override;
    QString id() const override;
    QList<ModelOption> models() const override;
    QFuture<ImageResult> generate(const QString &prompt, const QString &apiKey,
                                  const QString &model,
                                  const Cancellation *cancellation = nullptr) const override;

private:
    ServiceClient m_client;
};
