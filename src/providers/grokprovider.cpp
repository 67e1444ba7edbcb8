#include "providers/grokprovider.h"

#include "providers/replyreader.h"

#include <QJsonDocument>
#include <QJsonObject>

GrokProvider::GrokProvider(QNetworkAccessManager *network, std::chrono::milliseconds timeout)
    : m_client(network, timeout)
{}

QString GrokProvider::name() const
{
    return QStringLiteral("Grok");
}

QString GrokProvider::id() const
{
    return QStringLiteral("grok");
}

QList<ModelOption> GrokProvider::models() const
{
    return {{QStringLiteral("grok-imagine-image"), QStringLiteral("Imagine")},
            {QStringLiteral("grok-imagine-image-pro"), QStringLiteral("Imagine Pro")}};
}

QFuture<ImageResult> GrokProvider::generate(const QString &prompt, const QString &apiKey,
                                            const QString &model) const
{
    const QJsonObject body{{QStringLiteral("model"), model},
                           {QStringLiteral("prompt"), prompt},
                           {QStringLiteral("response_format"), QStringLiteral("b64_json")},
                           {QStringLiteral("n"), 1},
                           {QStringLiteral("aspect_ratio"), QStringLiteral("16:9")}};

    const ServiceClient::Target target{id(),
                                       QStringLiteral("https://api.x.ai"),
                                       QStringLiteral("/v1/images/generations"),
                                       QByteArrayLiteral("Authorization"),
                                       QStringLiteral("Bearer "),
                                       apiKey};
    return m_client.send(
        target, QJsonDocument(body).toJson(QJsonDocument::Compact), [](const QByteArray &reply) {
            return ReplyReader::readImageData(reply, true,
                                              QStringLiteral("Failed to decode base64 image"),
                                              QStringLiteral("jpg"));
        });
}
