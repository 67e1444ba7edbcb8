// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/modelchoice.h"

#include "base/statusdetail.h"
#include "engine/providerchoice.h"
#include "engine/servicemodellists.h"
#include "providers/geminiupscaler.h"
#include "providers/imageprovider.h"
#include "providers/modelidrule.h"
#include "providers/modellistreply.h"
#include "providers/modelsuccessors.h"

#include <QLocale>

using namespace Qt::StringLiterals;

ModelChoice::ModelChoice(ProviderChoice *choice, const ImageProvider &provider,
                         ServiceModelLists *lists, QObject *parent)
    : ModelChoice(choice, &provider, lists, parent)
{}

ModelChoice::ModelChoice(ProviderChoice *choice, ServiceModelLists *lists, QObject *parent)
    : ModelChoice(choice, nullptr, lists, parent)
{}

ModelChoice::ModelChoice(ProviderChoice *choice, const ImageProvider *provider,
                         ServiceModelLists *lists, QObject *parent)
    : QObject(parent)
    , m_choice(choice)
    , m_lists(lists)
    , m_provider(provider)
{
    connect(m_choice, &ProviderChoice::changed, this, &ModelChoice::modelIdChanged);
    if (m_lists) {
        connect(m_lists, &ServiceModelLists::changed, this, [this](const QString &service) {
            if (service == listedService()) {
                emit listChanged();
                emit modelIdChanged();
            }
        });
    }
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

QString ModelChoice::listedService() const
{
    return m_provider ? m_provider->id() : u"gemini"_s;
}

QVariantList ModelChoice::pickerChoices() const
{
    const QString service = listedService();
    const auto shutdownText = [](const QDate &date) {
        return QLocale(QLocale::English).toString(date, u"MMM d, yyyy"_s);
    };
    QVariantList list;
    QStringList shown;
    for (const QVariant &option : models()) {
        QVariantMap entry = option.toMap();
        const QString id = entry.value(u"id"_s).toString();
        shown.append(id);
        if (!m_lists)
            continue;
        // The catalogue's label stays; what the service says goes beside it.
        const ServiceModelLists::Availability availability = m_lists->availability(service, id);
        if (availability.state == ServiceModelLists::Availability::State::Gone) {
            entry.insert(u"label"_s,
                         entry.value(u"label"_s).toString() + u" — no longer offered"_s);
        } else if (availability.shutdownDate.isValid()) {
            entry.insert(u"label"_s, entry.value(u"label"_s).toString() + u" — shuts down "_s +
                                         shutdownText(availability.shutdownDate));
        }
        list.append(entry);
    }
    if (m_lists) {
        const std::optional<ModelListCache::Entry> listed = m_lists->entry(service);
        for (const ListedModel &model : listed ? listed->models : QList<ListedModel>()) {
            if (shown.contains(model.id) || m_lists->availability(service, model.id).state !=
                                                ServiceModelLists::Availability::State::Offered)
                continue;
            shown.append(model.id);
            QString label =
                model.label.isEmpty() ? ModelListReply::labelFromId(model.id) : model.label;
            if (model.shutdownDate.isValid())
                label += u" — shuts down "_s + shutdownText(model.shutdownDate);
            list.append(QVariantMap{{u"id"_s, model.id}, {u"label"_s, label}});
        }
    }
    list.append(QVariantMap{{u"id"_s, QString()}, {u"label"_s, u"Other…"_s}});
    return list;
}

QStringList ModelChoice::offeredIds() const
{
    QStringList ids;
    for (const QVariant &option : pickerChoices()) {
        const QString id = option.toMap().value(u"id"_s).toString();
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

QString ModelChoice::listProblem() const
{
    if (!m_lists)
        return {};
    const QString problem = m_lists->problem(listedService());
    return problem.isEmpty() ? QString() : u"The list of models could not be read: "_s + problem;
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
    return !offeredIds().contains(modelId());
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
