// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "providers/imageresult.h"
#include "providers/modellistresult.h"
#include "providers/networkaccess.h"
#include "providers/providererror.h"

#include <QByteArray>
#include <QFuture>
#include <QNetworkRequest>
#include <QString>

#include <chrono>
#include <functional>
#include <variant>

class Cancellation;

// Sends one JSON request to a web service and reads the reply, for all the service clients: the
// host and its override, the checks made before anything is sent, the time-outs, the size cap,
// the redirects it follows (same origin only), the mapping of transport failures, the check that
// the picture can be used (PictureCheck) and the masking of the key in what comes back.
class ServiceClient
{
public:
    static constexpr qint64 maxReplyBytes = qint64(256) * 1024 * 1024;
    // The whole transfer, beside the time-out for a silent connection: long enough for a 4K
    // picture over a slow line, short enough that a reply trickling in byte by byte ends.
    static constexpr std::chrono::milliseconds maxTransferTime = std::chrono::minutes(10);

    struct Target
    {
        QString providerId;  // selects the "apiBaseUrl_" + id override
        QString defaultBase; // e.g. "https://api.x.ai"
        QString path;        // appended as it is, unescaped
        QByteArray keyHeader;
        QString keyPrefix; // put before the key in keyHeader, e.g. "Bearer "
        QString apiKey;
    };

    // Parses a reply body on a worker thread.
    using Reader = std::function<ImageResult(const QByteArray &body)>;
    using ListReader = std::function<ModelListResult(const QByteArray &body)>;

    // `timeout` is for a connection that stays silent; `replyLimit` and `transferLimit` are
    // lowered only by tests.
    ServiceClient(NetworkAccess network, std::chrono::milliseconds timeout,
                  qint64 replyLimit = ServiceClient::maxReplyBytes,
                  std::chrono::milliseconds transferLimit = ServiceClient::maxTransferTime);

    // Everything that can fail before sending: no network, an unusable URL or host override, a
    // key that cannot go into a header. Reads the host override afresh.
    std::variant<QNetworkRequest, ProviderError> prepare(const Target &target) const;

    // Call on the thread of the network manager. `apiKey` is masked in every error text. Once
    // `cancellation` (when given) is cancelled, the reply is aborted and the future ends
    // cancelled; nothing is sent when it is cancelled already.
    QFuture<ImageResult> post(const QNetworkRequest &request, const QByteArray &body,
                              const QString &apiKey, const Reader &reader,
                              const Cancellation *cancellation = nullptr) const;
    QFuture<ImageResult> send(const Target &target, const QByteArray &body, const Reader &reader,
                              const Cancellation *cancellation = nullptr) const;
    // A GET of the target, as for a model list; the same checks, limits and masking.
    QFuture<ModelListResult> get(const Target &target, const ListReader &reader) const;

    QNetworkAccessManager *network() const { return m_network; }

    static QFuture<ImageResult> failed(const ProviderError &error);
    // A future that ended cancelled, with no result.
    static QFuture<ImageResult> cancelled();

private:
    NetworkAccess m_network;
    std::chrono::milliseconds m_timeout;
    qint64 m_maxReplyBytes;
    std::chrono::milliseconds m_transferLimit;
};
