// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "providers/serviceclient.h"

#include "base/cancellation.h"
#include "base/pooledthreads.h"
#include "base/settingsstore.h"
#include "providers/picturecheck.h"
#include "providers/replyreader.h"
#include "providers/serviceproxyfactory.h"

#include <QDateTime>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent>

#include <memory>

namespace {
ProviderError invalidUrl()
{
    return ProviderError::invalidResponse(QStringLiteral("Invalid URL"));
}

// The override may point anywhere over https; in clear text only to this machine, so no key
// leaves it unencrypted.
std::optional<QString> baseUrl(const ServiceClient::Target &target)
{
    QString base = target.defaultBase;
    const std::optional<QString> configured =
        SettingsStore::string(QStringLiteral("apiBaseUrl_") + target.providerId);
    if (configured && !configured->trimmed().isEmpty()) {
        base = configured->trimmed();
        const QUrl url(base, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
            return std::nullopt;
        const QString scheme = url.scheme().toLower();
        if (scheme != u"https" &&
            !(scheme == u"http" && ServiceProxyFactory::isLoopbackHost(url.host())))
            return std::nullopt;
    }
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            return true;
    }
    return false;
}

// HTTP error statuses come with a body to read; only a failed transfer is a network error.
bool isTransportFailure(const QNetworkReply *reply)
{
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::NoError)
        return false;
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return true;
    return error < QNetworkReply::ContentAccessDenied ||
           error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

// Qt says only "Insecure redirect"; the user learns where the service wanted the request to go
// (the address only: a path could carry anything).
QString transportFailureText(const QNetworkReply *reply)
{
    switch (reply->error()) {
    case QNetworkReply::OperationCanceledError:
        // Only the two time-outs abort a reply (the cap is handled apart), and Qt would only say
        // "Operation canceled".
        return QStringLiteral("The request timed out");
    case QNetworkReply::InsecureRedirectError: {
        const QUrl target = reply->url().resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
        const QString address = target
                                    .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath |
                                              QUrl::RemoveQuery | QUrl::RemoveFragment)
                                    .toString();
        return address.isEmpty()
                   ? QStringLiteral("the service redirected to another address, which was not "
                                    "followed")
                   : QStringLiteral("the service redirected to another address (%1), which was "
                                    "not followed")
                         .arg(address);
    }
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("the service redirected too many times");
    default:
        return reply->errorString();
    }
}

constexpr qint64 readBufferBytes = qint64(1024) * 1024;

// Retry-After: whole seconds, or an HTTP date.
std::optional<double> retryAfter(const QByteArray &header)
{
    const QByteArray value = header.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 seconds = value.toLongLong(&ok);
    if (ok)
        return seconds >= 0 ? std::optional<double>(double(seconds)) : std::nullopt;
    // HTTP's own date form ("Wed, 21 Oct 2026 07:28:00 GMT"), always in English and GMT.
    QDateTime when = QLocale::c().toDateTime(QString::fromLatin1(value),
                                             QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    if (!when.isValid())
        return std::nullopt;
    when.setTimeSpec(Qt::UTC);
    return std::max<double>(0, double(QDateTime::currentDateTimeUtc().secsTo(when)));
}

ProviderError tooLarge(qint64 limit)
{
    constexpr qint64 mebibyte = qint64(1024) * 1024;
    const QString size = limit % mebibyte == 0 ? QStringLiteral("%1 MiB").arg(limit / mebibyte)
                                               : QStringLiteral("%1 bytes").arg(limit);
    return ProviderError::invalidResponse(
        QStringLiteral("Response too large (more than %1)").arg(size));
}
// A picture that cannot be used is no picture; a model list has none to check.
void checkPicture(ImageResult &result)
{
    if (result.ok()) {
        if (const std::optional<QString> problem = PictureCheck::problem(result.image().bytes))
            result = ProviderError::unusablePicture(*problem);
    }
}

void checkPicture(ModelListResult & /*result*/) {}

// Reads one reply of any request: the size cap, the whole-transfer limit, the mapping of transport
// failures; `reader` parses the body on a worker thread.
template<class Result>
QFuture<Result> transfer(QNetworkReply *reply, qint64 replyLimit,
                         std::chrono::milliseconds transferLimit, const QString &apiKey,
                         const std::function<Result(const QByteArray &)> &reader,
                         const Cancellation *cancellation)
{
    struct State
    {
        QPromise<Result> promise;
        QByteArray received;
        qint64 limit = 0;
        bool overCap = false;
        bool called = false;
        QString apiKey;

        void finish(const Result &result)
        {
            promise.addResult(result.ok() ? result : result.error().maskingSecret(apiKey));
            promise.finish();
        }
        // Straight into `received`: no second copy of what arrived. False past the cap.
        bool take(QNetworkReply *reply)
        {
            const qint64 available = reply->bytesAvailable();
            if (available <= 0)
                return true;
            if (received.size() + available > limit)
                return false;
            const qsizetype old = received.size();
            received.resize(old + qsizetype(available));
            const qint64 read = reply->read(received.data() + old, available);
            received.resize(old + qsizetype(qMax<qint64>(read, 0)));
            return true;
        }
    };
    auto state = std::make_shared<State>();
    state->limit = replyLimit;
    state->apiKey = apiKey;
    state->promise.start();
    QFuture<Result> future = state->promise.future();

    // Qt holds back at most this much before it is read; the rest waits in the socket. Qt's HTTP
    // thread hears of the limit only once the reply has started, which is queued: so is this.
    QMetaObject::invokeMethod(
        reply, [reply] { reply->setReadBufferSize(readBufferBytes); }, Qt::QueuedConnection);
    const auto abandon = [reply, state] {
        state->overCap = true;
        state->received = QByteArray();
        reply->abort();
    };
    // A reply that keeps trickling in never trips the time-out for silence; this ends it. Its
    // abort reads as a time-out below, like the other one.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(transferLimit);
    if (cancellation) {
        QObject::connect(cancellation, &Cancellation::cancelled, reply, [reply, state] {
            state->called = true;
            state->received = QByteArray();
            reply->abort();
        });
    }

    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, state, abandon] {
        bool known = false;
        const qint64 length =
            reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (!known || state->overCap)
            return;
        if (length > state->limit)
            abandon();
        else if (state->received.capacity() < length)
            state->received.reserve(qsizetype(length) + ReplyReader::padding());
    });
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply, state, abandon] {
        if (!state->overCap && !state->take(reply))
            abandon();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, state, reader] {
        reply->deleteLater();
        if (state->called) {
            state->promise.future().cancel();
            state->promise.finish();
            return;
        }
        if (state->overCap) {
            state->finish(tooLarge(state->limit));
            return;
        }
        if (isTransportFailure(reply)) {
            state->finish(ProviderError::networkError(transportFailureText(reply)));
            return;
        }
        if (!state->take(reply)) {
            state->received = QByteArray();
            state->finish(tooLarge(state->limit));
            return;
        }
        // The readers parse in place when the padding they need is there.
        if (state->received.capacity() - state->received.size() < ReplyReader::padding())
            state->received.reserve(state->received.size() + ReplyReader::padding());
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const std::optional<double> wait = retryAfter(reply->rawHeader("Retry-After"));
        auto work = QtConcurrent::run([state, reader, status, wait] {
            Result result = reader(std::exchange(state->received, QByteArray()));
            // With the reply freed: a decode can take more memory than the picture's bytes.
            checkPicture(result);
            state->finish(result.ok() ? result
                                      : Result(result.error().withHttpStatus(status, wait)));
        });
        Q_UNUSED(work);
    });
    return future;
}
} // namespace

ServiceClient::ServiceClient(NetworkAccess network, std::chrono::milliseconds timeout,
                             qint64 replyLimit, std::chrono::milliseconds transferLimit)
    : m_network(std::move(network))
    , m_timeout(timeout)
    , m_maxReplyBytes(replyLimit)
    , m_transferLimit(transferLimit)
{
    // Replies are read, and upscale requests written, on the global pool.
    PooledThreads::endAtExit(QThreadPool::globalInstance());
}

QFuture<ImageResult> ServiceClient::failed(const ProviderError &error)
{
    return QtFuture::makeReadyFuture(ImageResult(error));
}

QFuture<ImageResult> ServiceClient::cancelled()
{
    QFutureInterface<ImageResult> called;
    called.reportStarted();
    called.reportCanceled();
    called.reportFinished();
    return called.future();
}

std::variant<QNetworkRequest, ProviderError> ServiceClient::prepare(const Target &target) const
{
    if (!m_network)
        return ProviderError::invalidResponse(QStringLiteral("No network access"));
    const std::optional<QString> base = baseUrl(target);
    if (!base)
        return invalidUrl();
    const QUrl url(*base + target.path, QUrl::StrictMode);
    if (!url.isValid())
        return invalidUrl();
    if (hasControlCharacter(target.apiKey)) {
        return ProviderError::invalidResponse(
            QStringLiteral("The API key contains a line break or another control character"));
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(target.keyHeader, (target.keyPrefix + target.apiKey).toUtf8());
    request.setTransferTimeout(int(m_timeout.count()));
    // The key header travels with redirects; keep it with the host it was meant for: same
    // scheme, host and port. "No less safe" would let it follow https to any other host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

QFuture<ImageResult> ServiceClient::send(const Target &target, const QByteArray &body,
                                         const Reader &reader,
                                         const Cancellation *cancellation) const
{
    auto prepared = prepare(target);
    if (auto *error = std::get_if<ProviderError>(&prepared))
        return failed(*error);
    return post(std::get<QNetworkRequest>(prepared), body, target.apiKey, reader, cancellation);
}

QFuture<ImageResult> ServiceClient::post(const QNetworkRequest &request, const QByteArray &body,
                                         const QString &apiKey, const Reader &reader,
                                         const Cancellation *cancellation) const
{
    if (!m_network)
        return failed(ProviderError::invalidResponse(QStringLiteral("No network access")));
    if (cancellation && cancellation->isCancelled())
        return cancelled();
    return transfer<ImageResult>(m_network->post(request, body), m_maxReplyBytes, m_transferLimit,
                                 apiKey, reader, cancellation);
}

QFuture<ModelListResult> ServiceClient::get(const Target &target, const ListReader &reader) const
{
    auto prepared = prepare(target);
    if (auto *error = std::get_if<ProviderError>(&prepared))
        return QtFuture::makeReadyFuture(ModelListResult(*error));
    return transfer<ModelListResult>(m_network->get(std::get<QNetworkRequest>(prepared)),
                                     m_maxReplyBytes, m_transferLimit, target.apiKey, reader,
                                     nullptr);
}
