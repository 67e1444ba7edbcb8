#include "app/providerchoices.h"

#include "base/settingsstore.h"
#include "providers/geminiprovider.h"
#include "providers/grokprovider.h"
#include "providers/openaiprovider.h"

namespace {
const QString overrideKey = QStringLiteral("providerOverride");

QString modelKey(const QString &providerId)
{
    return QStringLiteral("selectedModel_") + providerId;
}
} // namespace

ProviderChoices::ProviderChoices(QObject *parent)
    : QObject(parent)
{
    m_providers.push_back(std::make_unique<GeminiProvider>());
    m_providers.push_back(std::make_unique<GrokProvider>());
    m_providers.push_back(std::make_unique<OpenAIProvider>());
}

ProviderChoices::~ProviderChoices() = default;

QString ProviderChoices::storedOverride() const
{
    return SettingsStore::string(overrideKey).value_or(QStringLiteral("auto"));
}

void ProviderChoices::setOverride(const QString &value)
{
    if (value == QStringLiteral("auto"))
        SettingsStore::remove(overrideKey);
    else
        SettingsStore::setValue(overrideKey, value);
}

QVariantList ProviderChoices::models(const QString &providerId) const
{
    QVariantList list;
    if (const ImageProvider *p = provider(providerId)) {
        for (const ModelOption &option : p->models())
            list.append(QVariantMap{{QStringLiteral("id"), option.id},
                                    {QStringLiteral("label"), option.label}});
    }
    return list;
}

QString ProviderChoices::chosenModel(const QString &providerId) const
{
    const ImageProvider *p = provider(providerId);
    return p ? p->modelIdOrDefault(SettingsStore::string(modelKey(providerId))) : QString();
}

void ProviderChoices::setModel(const QString &providerId, const QString &modelId)
{
    SettingsStore::setValue(modelKey(providerId), modelId);
}

const ImageProvider *ProviderChoices::provider(const QString &id) const
{
    for (const auto &p : m_providers) {
        if (p->id() == id)
            return p.get();
    }
    return nullptr;
}
