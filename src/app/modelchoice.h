#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class ImageProvider;
class ProviderChoice;

// One service's model, as its picker in the Advanced tab shows and edits it.
class ModelChoice : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by AdvancedSettings")

    Q_PROPERTY(QString providerId READ providerId CONSTANT)
    Q_PROPERTY(QString providerName READ providerName CONSTANT)
    // [{id, label}] of the service's models, in order.
    Q_PROPERTY(QVariantList models READ models CONSTANT)
    // The stored model when the service offers it, else its first model. Assigning another
    // model stores it.
    Q_PROPERTY(QString modelId READ modelId WRITE setModelId NOTIFY modelIdChanged)

public:
    ModelChoice(ProviderChoice *choice, const ImageProvider &provider, QObject *parent);

    QString providerId() const;
    QString providerName() const;
    QVariantList models() const;
    QString modelId() const;
    void setModelId(const QString &modelId);
    // Stores the shown model when the stored one is absent or no longer offered, so the key
    // names what the engine sends; writes nothing while the stored id is valid.
    void storeShownModel();

signals:
    void modelIdChanged();

private:
    ProviderChoice *m_choice;
    const ImageProvider &m_provider;
};
