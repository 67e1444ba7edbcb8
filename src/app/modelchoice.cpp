#include "app/modelchoice.h"

#include "base/statusdetail.h"
#include "engine/providerchoice.h"
#include "providers/geminiupscaler.h"
#include "providers/imageprovider.h"
#include "providers/modelidrule.h"
#include "providers/modelsuccessors.h"

#include <algorithm>

using namespace Qt::StringLiterals;

ModelChoice::ModelChoice(ProviderChoice *choice, const ImageProvider &provider, QObject *parent)
    : QObject(parent)
    , m_choice(choice)
    , m_provider(&provider)
{
    connect(m_choice, &ProviderChoice::changed, this, &ModelChoice::modelIdChanged);
}

ModelChoice::ModelChoice(ProviderChoice *choice, QObject *parent)
    : QObject(parent)
    , m_choice(choice)
    , m_provider(nullptr)
{
    connect(m_choice, &ProviderChoice::changed, this, &ModelChoice::modelIdChanged);
}

QString ModelChoice::providerId() const
{
    return m_provider ? m_provider->id() : StatusDetail::upscaleTarget.toString();
}

QString ModelChoice::providerName() const
{
    return m_provider ? m_provider->name() : u"Gemini"_s;
}

QString ModelChoice::title() const
{
    return m_provider ? m_provider->name() + u" Model"_s : u"4K Upscale Model"_s;
}

QVariantList ModelChoice::models() const
{
    const QList<ModelOption> options =
        m_provider ? m_provider->models()
                   : QList<ModelOption>{{GeminiUpscaler::defaultModel(), u"3 Pro Image"_s}};
    QVariantList list;
    for (const ModelOption &option : options)
        list.append(QVariantMap{{u"id"_s, option.id}, {u"label"_s, option.label}});
    const QString current = modelId();
    const bool listed =
        std::any_of(options.cbegin(), options.cend(),
                    [&](const ModelOption &option) { return option.id == current; });
    if (!listed) {
        const QString service = m_provider ? m_provider->id() : u"gemini"_s;
        if (const std::optional<QString> label = ModelSuccessors::label(service, current))
            list.append(QVariantMap{{u"id"_s, current}, {u"label"_s, *label}});
    }
    return list;
}

QVariantList ModelChoice::pickerChoices() const
{
    QVariantList list = models();
    list.append(QVariantMap{{u"id"_s, QString()}, {u"label"_s, u"Other…"_s}});
    return list;
}

QStringList ModelChoice::suggestions() const
{
    return ModelSuccessors::suggestions(m_provider ? m_provider->id() : u"gemini"_s);
}

QString ModelChoice::modelId() const
{
    return m_provider ? m_choice->modelId(*m_provider) : m_choice->upscaleModelId();
}

void ModelChoice::setModelId(const QString &modelId)
{
    // Only a change is stored: the shown model is what the engine uses already.
    if (modelId != this->modelId())
        m_choice->chooseModel(providerId(), modelId);
}

bool ModelChoice::isTyped() const
{
    const QString current = modelId();
    const QVariantList listed = models();
    return std::none_of(listed.cbegin(), listed.cend(), [&](const QVariant &option) {
        return option.toMap().value(u"id"_s).toString() == current;
    });
}

QString ModelChoice::typedModelId() const
{
    if (m_provider)
        return m_choice->typedModelId(m_provider->id());
    return isTyped() ? modelId() : QString();
}

QString ModelChoice::problemWith(const QString &modelId) const
{
    return ModelIdRule::problem(modelId);
}

bool ModelChoice::chooseTyped(const QString &modelId)
{
    return m_choice->chooseModel(providerId(), modelId);
}

void ModelChoice::storeShownModel()
{
    if (!m_provider)
        return;
    const QString shown = modelId();
    if (!shown.isEmpty() && m_choice->storedModelId(m_provider->id()) != shown)
        m_choice->setModelId(m_provider->id(), shown);
}
