#pragma once

#include "providers/imageresult.h"
#include "providers/networkaccess.h"
#include "providers/providererror.h"

#include <QByteArray>
#include <QFuture>
#include <QNetworkRequest>
#include <QString>

#include <chrono>
#include <functional>
#include <variant>

// Sends one JSON request to a web service and reads the reply, for all the service clients: the
// host and its override, the checks made before anything is sent, the time-outs, the size cap,
// the mapping of transport failures and the masking of the key in what comes back.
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

    // `timeout` is for a connection that stays silent; `replyLimit` and `transferLimit` are
    // lowered only by tests.
    ServiceClient(NetworkAccess network, std::chrono::milliseconds timeout,
                  qint64 replyLimit = ServiceClient::maxReplyBytes,
                  std::chrono::milliseconds transferLimit = ServiceClient::maxTransferTime);

    // Everything that can fail before sending: no network, an unusable URL or host override, a
    // key that cannot go into a header. Reads the host override afresh.
    std::variant<QNetworkRequest, ProviderError> prepare(const Target &target) const;

    // Call on the thread of the network manager. `apiKey` is masked in every error text.
    QFuture<ImageResult> post(const QNetworkRequest &request, const QByteArray &body,
                              const QString &apiKey, const Reader &reader) const;
    QFuture<ImageResult> send(const Target &target, const QByteArray &body,
                              const Reader &reader) const;

    QNetworkAccessManager *network() const { return m_network; }

    static QFuture<ImageResult> failed(const ProviderError &error);

private:
    NetworkAccess m_network;
    std::chrono::milliseconds m_timeout;
    qint64 m_maxReplyBytes;
    std::chrono::milliseconds m_transferLimit;
};
