// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "providers/modellister.h"

#include "base/whenfinished.h"
#include "providers/geminimodellistreader.h"
#include "providers/geminiprovider.h"
#include "providers/modellistreply.h"
#include "providers/openaimodellistreader.h"
#include "providers/xaimodellistreader.h"

#include <QNetworkAccessManager>
#include <QPromise>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// Each page asks for the next until the service says there is none; the whole list, or the
// first failure, goes to `promise`.
void geminiPages(const ServiceClient &client, const QString &apiKey, const QString &pageToken,
                 QList<ListedModel> before, int pagesLeft,
                 const std::shared_ptr<QPromise<ModelListResult>> &promise)
{
    QString path = u"/v1beta/models?pageSize="_s + QString::number(GeminiModelListReader::pageSize);
    if (!pageToken.isEmpty())
        path += u"&pageToken="_s + QString::fromLatin1(QUrl::toPercentEncoding(pageToken));
    const ServiceClient::Target target{u"gemini"_s, GeminiProvider::defaultBaseUrl(),
                                       path,        QByteArrayLiteral("x-goog-api-key"),
                                       QString(),   apiKey};
    QObject *context = client.network();
    whenFinished(client.get(target, &GeminiModelListReader::read), context,
                 [client, apiKey, before = std::move(before), pagesLeft,
                  promise](const std::optional<ModelListResult> &result) mutable {
                     if (!result) {
                         promise->finish();
                         return;
                     }
                     if (!result->ok()) {
                         promise->addResult(*result);
                         promise->finish();
                         return;
                     }
                     before.append(result->page().models);
                     const QString next = result->page().nextPageToken;
                     if (next.isEmpty() || pagesLeft <= 1 ||
                         before.size() >= ModelListReply::maxModels) {
                         promise->addResult(ModelListResult(ModelListResult::Page{before, {}}));
                         promise->finish();
                         return;
                     }
                     geminiPages(client, apiKey, next, before, pagesLeft - 1, promise);
                 });
}
} // namespace

ModelLister::ModelLister(NetworkAccess network, std::chrono::milliseconds timeout,
                         qint64 replyLimit)
    : m_client(std::move(network), timeout, replyLimit)
{}

QFuture<ModelListResult> ModelLister::list(const QString &service, const QString &apiKey) const
{
    if (service == u"gemini") {
        auto promise = std::make_shared<QPromise<ModelListResult>>();
        promise->start();
        if (!m_client.network()) {
            promise->addResult(
                ModelListResult(ProviderError::invalidResponse(u"No network access"_s)));
            promise->finish();
            return promise->future();
        }
        geminiPages(m_client, apiKey, QString(), {}, maxPages, promise);
        return promise->future();
    }
    if (service == u"openai") {
        return m_client.get({service, u"https://api.openai.com"_s, u"/v1/models"_s,
                             QByteArrayLiteral("Authorization"), u"Bearer "_s, apiKey},
                            &OpenAIModelListReader::read);
    }
    if (service == u"grok") {
        return m_client.get({service, u"https://api.x.ai"_s, u"/v1/image-generation-models"_s,
                             QByteArrayLiteral("Authorization"), u"Bearer "_s, apiKey},
                            &XaiModelListReader::read);
    }
    return QtFuture::makeReadyFuture(
        ModelListResult(ProviderError::invalidResponse(u"Unknown service"_s)));
}
