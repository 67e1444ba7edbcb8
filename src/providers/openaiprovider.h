#pragma once

#include "providers/imageprovider.h"
#include "providers/serviceclient.h"

#include <chrono>

class QNetworkAccessManager;

// OpenAI's image generations: one 1536x1024 PNG in high quality.
class OpenAIProvider : public ImageProvider
{
public:
    // Without a network the provider only describes itself; generate() then fails at once.
    explicit OpenAIProvider(QNetworkAccessManager *network = nullptr,
                            std::chrono::milliseconds timeout = std::chrono::seconds(120));

    QString name() const override;
    QString id() const override;
    QList<ModelOption> models() const override;
    QFuture<ImageResult> generate(const QString &prompt, const QString &apiKey,
                                  const QString &model) const override;

private:
    ServiceClient m_client;
};
