#include "providers/openaiprovider.h"

#include "providers/replyreader.h"

#include <QJsonDocument>
#include <QJsonObject>

OpenAIProvider::OpenAIProvider(QNetworkAccessManager *network, std::chrono::milliseconds timeout)
    : m_client(network, timeout)
{}

QString OpenAIProvider::name() const
{
    return QStringLiteral("OpenAI");
}

QString OpenAIProvider::id() const
{
    return QStringLiteral("openai");
}

QList<ModelOption> OpenAIProvider::models() const
{
    return {{QStringLiteral("gpt-image-1"), QStringLiteral("GPT Image 1")},
            {QStringLiteral("gpt-image-1.5"), QStringLiteral("GPT Image 1.5")},
            {QStringLiteral("gpt-image-1-mini"), QStringLiteral("GPT Image 1 Mini")}};
}

QFuture<ImageResult> OpenAIProvider::generate(const QString &prompt, const QString &apiKey,
                                              const QString &model) const
{
    const QJsonObject body{{QStringLiteral("model"), model},
                           {QStringLiteral("prompt"), prompt},
                           {QStringLiteral("size"), QStringLiteral("1536x1024")},
                           {QStringLiteral("quality"), QStringLiteral("high")},
                           {QStringLiteral("output_format"), QStringLiteral("png")},
                           {QStringLiteral("background"), QStringLiteral("opaque")},
                           {QStringLiteral("moderation"), QStringLiteral("low")}};

    const ServiceClient::Target target{id(),
                                       QStringLiteral("https://api.openai.com"),
                                       QStringLiteral("/v1/images/generations"),
                                       QByteArrayLiteral("Authorization"),
                                       QStringLiteral("Bearer "),
                                       apiKey};
    // Undecodable text here is simply no picture; there is no data-URL prefix to strip.
    return m_client.send(
        target, QJsonDocument(body).toJson(QJsonDocument::Compact), [](const QByteArray &reply) {
            return ReplyReader::readImageData(reply, false, QStringLiteral("No image in response"),
                                              QStringLiteral("png"));
        });
}
