#include "engine/providerchoice.h"

#include "base/settingsstore.h"
#include "base/storeevents.h"
#include "providers/geminiprovider.h"
#include "providers/geminiupscaler.h"
#include "providers/grokprovider.h"
#include "providers/openaiprovider.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QString kOverrideKey = u"providerOverride"_s;
const QString kModelKeyPrefix = u"selectedModel_"_s;
} // namespace

ProviderChoice::ProviderChoice(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_upscaler(std::make_unique<GeminiUpscaler>(network))
{
    m_providers.push_back(std::make_unique<GeminiProvider>(network));
    m_providers.push_back(std::make_unique<GrokProvider>(network));
    m_providers.push_back(std::make_unique<OpenAIProvider>(network));

    connect(StoreEvents::instance(), &StoreEvents::settingChanged, this,
            [this](const QString &key) {
                if (key == kOverrideKey || key.startsWith(kModelKeyPrefix))
                    emit changed();
            });
}

ProviderChoice::~ProviderChoice() = default;

const std::vector<std::unique_ptr<ImageProvider>> &ProviderChoice::providers() const
{
    return m_providers;
}

const ImageProvider *ProviderChoice::provider(const QString &id) const
{
    const auto it = std::find_if(m_providers.begin(), m_providers.end(),
                                 [&](const auto &provider) { return provider->id() == id; });
    return it == m_providers.end() ? nullptr : it->get();
}

const GeminiUpscaler &ProviderChoice::upscaler() const
{
    return *m_upscaler;
}

std::optional<QString> ProviderChoice::storedOverride() const
{
    return SettingsStore::string(kOverrideKey);
}

void ProviderChoice::setOverride(const QString &value)
{
    if (value == u"auto")
        SettingsStore::remove(kOverrideKey);
    else
        SettingsStore::setValue(kOverrideKey, value);
}

bool ProviderChoice::isOpenAIOverride() const
{
    return storedOverride() == u"openai"_s;
}

QString ProviderChoice::modelId(const ImageProvider &provider) const
{
    return provider.modelIdOrDefault(storedModelId(provider.id()));
}

std::optional<QString> ProviderChoice::storedModelId(const QString &providerId) const
{
    return SettingsStore::string(kModelKeyPrefix + providerId);
}

void ProviderChoice::setModelId(const QString &providerId, const QString &modelId)
{
    SettingsStore::setValue(kModelKeyPrefix + providerId, modelId);
}

const ImageProvider &ProviderChoice::resolvedProvider(bool nsfwEnabled) const
{
    const QString wanted = isOpenAIOverride() ? u"openai"_s : nsfwEnabled ? u"grok"_s : u"gemini"_s;
    // All three are always there.
    return *provider(wanted);
}

ProviderChoice::Selection ProviderChoice::select(bool nsfwEnabled, bool fourKEnabled) const
{
    const ImageProvider &chosen = resolvedProvider(nsfwEnabled);
    // Gemini is asked for 4K by itself; the others are enlarged through it.
    return {&chosen, modelId(chosen), fourKEnabled && chosen.id() != u"gemini"};
}
