// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "providers/imageprovider.h"
#include "providers/networkaccess.h"
#include "providers/serviceclient.h"

#include <QJsonObject>

#include <chrono>

// A service with an images/generations endpoint: a JSON body of the model, the prompt and the
// service's own fixed members, a Bearer key, and the picture as Base64 in data[0].b64_json.
// Each service keeps its own members, texts and rules in its Service description.
class ImageGenerationsProvider : public ImageProvider
{
public:
    struct Service
    {
        QString name;
        QString id;
        QList<ModelOption> models;
        QString defaultBase;       // e.g. "https://api.x.ai"
        QJsonObject fixedMembers;  // sent beside "model" and "prompt"
        bool stripDataUrl = false; // drop a "...base64," prefix before decoding
        QString decodeFailed;      // the text for Base64 that does not decode
        QString ext;               // the extension every picture is stored under
    };

    ImageGenerationsProvider(Service service, NetworkAccess network,
                             std::chrono::milliseconds timeout);

    QString name() const override;
    QString id() const override;
    QList<ModelOption> models() const override;
    QFuture<ImageResult> generate(const QString &prompt, const QString &apiKey,
                                  const QString &model,
                                  const Cancellation *cancellation = nullptr) const override;

private:
    Service m_service;
    ServiceClient m_client;
};
