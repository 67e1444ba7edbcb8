#pragma once

#include "providers/imageprovider.h"
#include "providers/serviceclient.h"

#include <chrono>

class QNetworkAccessManager;

// xAI's image generations: one 16:9 picture as Base64, bare or as a data URL.
class GrokProvider : public ImageProvider
{
public:
    // Without a network the provider only describes itself; generate() then fails at once.
    explicit GrokProvider(QNetworkAccessManager *network = nullptr,
                          std::chrono::milliseconds timeout = std::chrono::seconds(120));

    QString name() const override;
    QString id() const override;
    QList<ModelOption> models() const override;
    QFuture<ImageResult> generate(const QString &prompt, const QString &apiKey,
                                  const QString &model) const override;

private:
    ServiceClient m_client;
};
