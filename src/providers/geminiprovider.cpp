// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "providers/geminiprovider.h"

#include "providers/replyreader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

GeminiProvider::GeminiProvider(NetworkAccess network, std::chrono::milliseconds timeout)
    : m_client(std::move(network), timeout)
{}

QString GeminiProvider::defaultBaseUrl()
{
    return QStringLiteral("https://generativelanguage.googleapis.com");
}

QString GeminiProvider::name() const
{
    return QStringLiteral("Gemini");
}

QString GeminiProvider::id() const
{
    return QStringLiteral("gemini");
}

QList<ModelOption> GeminiProvider::models() const
{
    return {{QStringLiteral("gemini-2.5-flash-image"), QStringLiteral("2.5 Flash Image")},
            {QStringLiteral("gemini-3-pro-image-preview"), QStringLiteral("3 Pro Image")}};
}

QFuture<ImageResult> GeminiProvider::generate(const QString &prompt, const QString &apiKey,
                                              const QString &model,
                                              const Cancellation *cancellation) const
{
    const QJsonObject body{
        {QStringLiteral("contents"),
         QJsonArray{QJsonObject{{QStringLiteral("parts"),
                                 QJsonArray{QJsonObject{{QStringLiteral("text"), prompt}}}}}}},
        {QStringLiteral("generationConfig"),
         QJsonObject{{QStringLiteral("responseModalities"), QJsonArray{QStringLiteral("IMAGE")}},
                     {QStringLiteral("imageConfig"),
                      QJsonObject{{QStringLiteral("imageSize"), QStringLiteral("4K")},
                                  {QStringLiteral("aspectRatio"), QStringLiteral("16:9")}}}}}};

    const ServiceClient::Target target{id(),
                                       defaultBaseUrl(),
                                       QStringLiteral("/v1beta/models/") + model +
                                           QStringLiteral(":generateContent"),
                                       QByteArrayLiteral("x-goog-api-key"),
                                       QString(),
                                       apiKey};
    return m_client.send(
        target, QJsonDocument(body).toJson(QJsonDocument::Compact),
        [model](const QByteArray &reply) {
            return ReplyReader::readGemini(reply, ReplyReader::providerTexts(), model);
        },
        cancellation);
}
