// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/modelnotice.h"

#include "engine/servicemodellists.h"
#include "providers/imageprovider.h"
#include "providers/modelsuccessors.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace {
bool lastsLongEnough(const ServiceModelLists::Availability &availability, const QDate &today)
{
    return availability.state == ServiceModelLists::Availability::State::Offered &&
           (!availability.shutdownDate.isValid() ||
            today.daysTo(availability.shutdownDate) > ModelNotice::warnDays);
}
} // namespace

QString ModelNotice::replacement(const QString &service, const QString &modelId,
                                 const ServiceModelLists &lists)
{
    QStringList candidates;
    if (const std::optional<QString> successor = ModelSuccessors::successor(service, modelId))
        candidates.append(*successor);
    candidates.append(ModelSuccessors::suggestions(service));
    if (const std::optional<ModelListCache::Entry> entry = lists.entry(service)) {
        for (const ListedModel &model : entry->models)
            candidates.append(model.id);
    }
    for (const QString &candidate : std::as_const(candidates)) {
        if (candidate != modelId &&
            lastsLongEnough(lists.availability(service, candidate), lists.today()))
            return candidate;
    }
    return {};
}

StatusDetail ModelNotice::about(const QString &service, const QString &serviceName,
                                const QString &target, const QString &what, const QString &modelId,
                                const ServiceModelLists &lists)
{
    const ServiceModelLists::Availability availability = lists.availability(service, modelId);
    QString problem;
    if (availability.state == ServiceModelLists::Availability::State::Gone) {
        problem = what + modelId + u" is no longer offered by "_s + serviceName;
    } else if (availability.state == ServiceModelLists::Availability::State::Offered &&
               availability.shutdownDate.isValid() &&
               lists.today().daysTo(availability.shutdownDate) <= warnDays) {
        problem = what + modelId + u" shuts down on "_s +
                  QLocale(QLocale::English).toString(availability.shutdownDate, u"MMM d, yyyy"_s);
    } else {
        return {};
    }
    const QString instead = replacement(service, modelId, lists);
    if (instead.isEmpty())
        return StatusDetail(problem + u" — choose another model in Settings."_s);
    return StatusDetail(problem + u" — use "_s + instead)
        .withAction({u"Use "_s + instead, target, instead});
}

StatusDetail ModelNotice::forSelection(const ProviderChoice::Selection &selection,
                                       const ServiceModelLists &lists)
{
    if (!selection.provider)
        return {};
    StatusDetail model = about(selection.provider->id(), selection.provider->name(),
                               selection.provider->id(), QString(), selection.modelId, lists);
    if (!selection.needsUpscale)
        return model;
    const StatusDetail upscale =
        about(u"gemini"_s, u"Gemini"_s, StatusDetail::upscaleTarget.toString(),
              u"The 4K upscale model "_s, selection.upscaleModelId, lists);
    return model.followedBy(upscale);
}
