// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "providers/geminiupscaler.h"

#include "base/cancellation.h"
#include "providers/geminiprovider.h"
#include "providers/replyreader.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QtConcurrent>

namespace {
// Written by hand rather than through QJsonDocument: the picture's Base64 text needs no escaping
// and is by far the largest part, so it is copied once instead of going through UTF-16.
QByteArray upscaleBody(const QByteArray &bytes, const QByteArray &mimeType)
{
    const QByteArray head =
        R"({"contents":[{"parts":[{"text":"Upscale this image to 4K resolution while preserving )"
        R"(all details. Do not change the content."},{"inlineData":{"mimeType":")" +
        mimeType + R"(","data":")";
    const QByteArray tail =
        R"("}}]}],"generationConfig":{"responseModalities":["IMAGE"],"imageConfig":{"imageSize":"4K"}}})";
    const QByteArray base64 = bytes.toBase64();
    QByteArray body;
    body.reserve(head.size() + base64.size() + tail.size());
    body.append(head).append(base64).append(tail);
    return body;
}
} // namespace

GeminiUpscaler::GeminiUpscaler(NetworkAccess network, std::chrono::milliseconds timeout,
                               std::chrono::milliseconds transferLimit)
    : m_client(std::move(network), timeout, ServiceClient::maxReplyBytes, transferLimit)
{}

QString GeminiUpscaler::defaultModel()
{
    return QStringLiteral("gemini-3-pro-image-preview");
}

QFuture<ImageResult> GeminiUpscaler::upscaleImage(const QByteArray &bytes, const QString &ext,
                                                  const QString &geminiApiKey, const QString &model,
                                                  const Cancellation *cancellation) const
{
    const ServiceClient::Target target{QStringLiteral("gemini"),
                                       GeminiProvider::defaultBaseUrl(),
                                       QStringLiteral("/v1beta/models/") + model +
                                           QStringLiteral(":generateContent"),
                                       QByteArrayLiteral("x-goog-api-key"),
                                       QString(),
                                       geminiApiKey};
    auto prepared = m_client.prepare(target);
    if (const auto *error = std::get_if<ProviderError>(&prepared))
        return ServiceClient::failed(*error);

    const QByteArray mimeType =
        ext == u"png" ? QByteArrayLiteral("image/png") : QByteArrayLiteral("image/jpeg");
    const ServiceClient client = m_client;
    const QNetworkRequest request = std::get<QNetworkRequest>(prepared);
    // Called off while the picture was being encoded: it is not sent.
    const bool watched = cancellation != nullptr;
    const QPointer<const Cancellation> guard(cancellation);
    return QtConcurrent::run([bytes, mimeType] { return upscaleBody(bytes, mimeType); })
        .then(client.network(),
              [client, request, geminiApiKey, model, watched, guard](const QByteArray &body) {
                  if (watched && (!guard || guard->isCancelled()))
                      return ServiceClient::cancelled();
                  return client.post(
                      request, body, geminiApiKey,
                      [model](const QByteArray &reply) {
                          return ReplyReader::readGemini(reply, ReplyReader::upscaleTexts(), model);
                      },
                      guard.data());
              })
        .unwrap();
}
