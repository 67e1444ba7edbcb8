#include "providers/modellister.h"

#include "providers/geminimodellistreader.h"
#include "providers/geminiprovider.h"
#include "providers/modellistreply.h"
#include "providers/openaimodellistreader.h"
#include "providers/xaimodellistreader.h"

#include <QNetworkAccessManager>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
// Each page asks for the next until the service says there is none.
QFuture<ModelListResult> geminiPages(ServiceClient client, const QString &apiKey,
                                     const QString &pageToken, QList<ListedModel> before,
                                     int pagesLeft)
{
    QString path = u"/v1beta/models?pageSize="_s + QString::number(GeminiModelListReader::pageSize);
    if (!pageToken.isEmpty())
        path += u"&pageToken="_s + QString::fromLatin1(QUrl::toPercentEncoding(pageToken));
    const ServiceClient::Target target{u"gemini"_s, GeminiProvider::defaultBaseUrl(),
                                       path,        QByteArrayLiteral("x-goog-api-key"),
                                       QString(),   apiKey};
    QObject *context = client.network();
    return client.get(target, &GeminiModelListReader::read)
        .then(context,
              [client, apiKey, before = std::move(before),
               pagesLeft](const ModelListResult &result) mutable -> QFuture<ModelListResult> {
                  if (!result.ok())
                      return QtFuture::makeReadyFuture(result);
                  before.append(result.page().models);
                  const QString next = result.page().nextPageToken;
                  if (next.isEmpty() || pagesLeft <= 1 ||
                      before.size() >= ModelListReply::maxModels)
                      return QtFuture::makeReadyFuture(
                          ModelListResult(ModelListResult::Page{before, QString()}));
                  return geminiPages(client, apiKey, next, before, pagesLeft - 1);
              })
        .unwrap();
}
} // namespace

ModelLister::ModelLister(QNetworkAccessManager *network, std::chrono::milliseconds timeout,
                         qint64 replyLimit)
    : m_client(network, timeout, replyLimit)
{}

QFuture<ModelListResult> ModelLister::list(const QString &service, const QString &apiKey) const
{
    if (service == u"gemini")
        return geminiPages(m_client, apiKey, QString(), {}, maxPages);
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
