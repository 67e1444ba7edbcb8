#include "geminiupscaler.h"

#include <QFuture>

GeminiUpscaler::GeminiUpscaler(QNetworkAccessManager *network, std::chrono::milliseconds timeout)
    : m_network(network)
    , m_timeout(timeout)
{}

QFuture<ImageResult> GeminiUpscaler::upscale(const QByteArray &, const QString &,
                                             const QString &) const
{
    return QtFuture::makeReadyFuture(
        ImageResult(ProviderError::invalidResponse(QStringLiteral("Upscale not available yet"))));
}
