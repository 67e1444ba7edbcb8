// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "providers/imagegenerationsprovider.h"

#include "providers/replyreader.h"

#include <QJsonDocument>

ImageGenerationsProvider::ImageGenerationsProvider(Service service, NetworkAccess network,
                                                   std::chrono::milliseconds timeout)
    : m_service(std::move(service))
    , m_client(std::move(network), timeout)
{}

QString ImageGenerationsProvider::name() const
{
    return m_service.name;
}

QString ImageGenerationsProvider::id() const
{
    return m_service.id;
}

QList<ModelOption> ImageGenerationsProvider::models() const
{
    return m_service.models;
}

QFuture<ImageResult> ImageGenerationsProvider::generate(const QString &prompt,
                                                        const QString &apiKey, const QString &model,
                                                        const Cancellation *cancellation) const
{
    QJsonObject body = m_service.fixedMembers;
    body.insert(QStringLiteral("model"), model);
    body.insert(QStringLiteral("prompt"), prompt);

    const ServiceClient::Target target{m_service.id,
                                       m_service.defaultBase,
                                       QStringLiteral("/v1/images/generations"),
                                       QByteArrayLiteral("Authorization"),
                                       QStringLiteral("Bearer "),
                                       apiKey};
    return m_client.send(
        target, QJsonDocument(body).toJson(QJsonDocument::Compact),
        [strip = m_service.stripDataUrl, decodeFailed = m_service.decodeFailed, ext = m_service.ext,
         model](const QByteArray &reply) {
            return ReplyReader::readImageData(reply, strip, decodeFailed, ext, model);
        },
        cancellation);
}
