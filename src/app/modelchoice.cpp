#include "app/modelchoice.h"

#include "engine/providerchoice.h"
#include "providers/imageprovider.h"

ModelChoice::ModelChoice(ProviderChoice *choice, const ImageProvider &provider, QObject *parent)
    : QObject(parent)
    , m_choice(choice)
    , m_provider(provider)
{
    connect(m_choice, &ProviderChoice::changed, this, &ModelChoice::modelIdChanged);
}

QString ModelChoice::providerId() const
{
    return m_provider.id();
}

QString ModelChoice::providerName() const
{
    return m_provider.name();
}

QVariantList ModelChoice::models() const
{
    QVariantList list;
    for (const ModelOption &option : m_provider.models())
        list.append(QVariantMap{{QStringLiteral("id"), option.id},
                                {QStringLiteral("label"), option.label}});
    return list;
}

QString ModelChoice::modelId() const
{
    return m_choice->modelId(m_provider);
}

void ModelChoice::setModelId(const QString &modelId)
{
    // Only a change is stored: the shown model is what the engine uses already.
    if (modelId != this->modelId())
        m_choice->setModelId(m_provider.id(), modelId);
}

void ModelChoice::storeShownModel()
{
    const QString shown = modelId();
    if (!shown.isEmpty() && m_choice->storedModelId(m_provider.id()) != shown)
        m_choice->setModelId(m_provider.id(), shown);
}
