// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/providerchoice.h"

#include "base/settingsstore.h"
#include "base/statusdetail.h"
#include "base/storeevents.h"
#include "providers/geminiprovider.h"
#include "providers/geminiupscaler.h"
#include "providers/grokprovider.h"
#include "providers/modelidrule.h"
#include "providers/openaiprovider.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QString kOverrideKey = u"providerOverride"_s;
const QString kModelKeyPrefix = u"selectedModel_"_s;
const QString kTypedKeyPrefix = u"customModel_"_s;
const QString kUpscaleKey = u"upscaleModel"_s;

bool lists(const ImageProvider &provider, const QString &modelId)
{
    const QList<ModelOption> options = provider.models();
    return std::any_of(options.cbegin(), options.cend(),
                       [&](const ModelOption &option) { return option.id == modelId; });
}
} // namespace

ProviderChoice::ProviderChoice(const NetworkAccess &network, QObject *parent)
    : QObject(parent)
    , m_upscaler(std::make_unique<GeminiUpscaler>(network))
{
    m_providers.push_back(std::make_unique<GeminiProvider>(network));
    m_providers.push_back(std::make_unique<GrokProvider>(network));
    m_providers.push_back(std::make_unique<OpenAIProvider>(network));

    connect(StoreEvents::instance(), &StoreEvents::settingChanged, this,
            [this](const QString &key) {
                if (key == kOverrideKey || key == kUpscaleKey || key.startsWith(kModelKeyPrefix) ||
                    key.startsWith(kTypedKeyPrefix))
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
    const std::optional<QString> stored = storedModelId(provider.id());
    if (stored && !stored->isEmpty() && !lists(provider, *stored) &&
        *stored == typedModelId(provider.id()))
        return *stored;
    return provider.modelIdOrDefault(stored);
}

std::optional<QString> ProviderChoice::storedModelId(const QString &providerId) const
{
    return SettingsStore::string(kModelKeyPrefix + providerId);
}

void ProviderChoice::setModelId(const QString &providerId, const QString &modelId)
{
    SettingsStore::setValue(kModelKeyPrefix + providerId, modelId);
}

QString ProviderChoice::typedModelId(const QString &providerId) const
{
    const QString typed = SettingsStore::string(kTypedKeyPrefix + providerId).value_or(QString());
    return ModelIdRule::isValid(typed) ? typed : QString();
}

bool ProviderChoice::setTypedModelId(const QString &providerId, const QString &modelId)
{
    if (!ModelIdRule::isValid(modelId))
        return false;
    // The typed id first: the model key must never name an id that reads as stale.
    SettingsStore::setValue(kTypedKeyPrefix + providerId, modelId);
    setModelId(providerId, modelId);
    return true;
}

QString ProviderChoice::upscaleModelId() const
{
    const std::optional<QString> stored = storedUpscaleModelId();
    return stored && ModelIdRule::isValid(*stored) ? *stored : GeminiUpscaler::defaultModel();
}

std::optional<QString> ProviderChoice::storedUpscaleModelId() const
{
    return SettingsStore::string(kUpscaleKey);
}

bool ProviderChoice::setUpscaleModelId(const QString &modelId)
{
    if (!ModelIdRule::isValid(modelId))
        return false;
    SettingsStore::setValue(kUpscaleKey, modelId);
    return true;
}

bool ProviderChoice::chooseModel(const QString &target, const QString &modelId)
{
    if (target == StatusDetail::upscaleTarget)
        return setUpscaleModelId(modelId);
    const ImageProvider *service = provider(target);
    if (!service)
        return false;
    if (lists(*service, modelId)) {
        setModelId(target, modelId);
        return true;
    }
    return setTypedModelId(target, modelId);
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
    const bool needsUpscale = fourKEnabled && chosen.id() != u"gemini";
    return {&chosen, modelId(chosen), needsUpscale, needsUpscale ? upscaleModelId() : QString()};
}
