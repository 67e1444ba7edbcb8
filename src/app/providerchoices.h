#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class ImageProvider;

// The provider override and the model per service, as the Advanced tab reads and writes them.
// Its providers are its own, without a network: only their ids and models are read.
class ProviderChoices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ProviderChoices(QObject *parent = nullptr);
    ~ProviderChoices() override;

    // The stored "providerOverride", or "auto" when none is stored.
    Q_INVOKABLE QString storedOverride() const;
    // "auto" removes the key: it is never written.
    Q_INVOKABLE void setOverride(const QString &value);
    // [{id, label}] of the provider's models, in order.
    Q_INVOKABLE QVariantList models(const QString &providerId) const;
    // The stored model when the provider offers it, else its first model, else empty.
    Q_INVOKABLE QString chosenModel(const QString &providerId) const;
    Q_INVOKABLE void setModel(const QString &providerId, const QString &modelId);

private:
    const ImageProvider *provider(const QString &id) const;

    std::vector<std::unique_ptr<ImageProvider>> m_providers;
};
