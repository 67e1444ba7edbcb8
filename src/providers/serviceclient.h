#pragma once

#include "providers/imageresult.h"
#include "providers/providererror.h"

#include <QByteArray>
#include <QFuture>
#include <QNetworkRequest>
#include <QString>

#include <chrono>
#include <functional>
#include <variant>

class QNetworkAccessManager;

// Sends one JSON request to a web service and reads the reply, for all the service clients: the
// host and its override, the checks made before anything is sent, the time-out, the size cap and
// the mapping of transport failures.
class ServiceClient
{
public:
    static constexpr qint64 maxReplyBytes = qint64(256) * 1024 * 1024;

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

    // `replyLimit` is lowered only by tests.
    ServiceClient(QNetworkAccessManager *network, std::chrono::milliseconds timeout,
                  qint64 replyLimit = ServiceClient::maxReplyBytes);

    // Everything that can fail before sending: no network, an unusable URL or host override, a
    // key that cannot go into a header. Reads the host override afresh.
    std::variant<QNetworkRequest, ProviderError> prepare(const Target &target) const;

    // Call on the thread of the network manager.
    QFuture<ImageResult> post(const QNetworkRequest &request, const QByteArray &body,
                              const Reader &reader) const;
    QFuture<ImageResult> send(const Target &target, const QByteArray &body,
                              const Reader &reader) const;

    QNetworkAccessManager *network() const { return m_network; }

    static QFuture<ImageResult> failed(const ProviderError &error);

private:
    QNetworkAccessManager *m_network;
    std::chrono::milliseconds m_timeout;
    qint64 m_maxReplyBytes;
};
