// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "base/statusdetail.h"
#include "engine/providerchoice.h"

class ServiceModelLists;

// What to tell before a run about the models it would use, from the services' own lists: a
// model no longer offered, or one that shuts down within a month, with the switch to a model the
// service still offers. Empty when all is well or nothing is known. The run is never held back:
// a list may be out of date.
class ModelNotice
{
public:
    static constexpr int warnDays = 30;

    static StatusDetail forSelection(const ProviderChoice::Selection &selection,
                                     const ServiceModelLists &lists);
    // A model of `service` to use instead of `modelId`, one its list offers for longer than
    // warnDays; empty when there is none.
    static QString replacement(const QString &service, const QString &modelId,
                               const ServiceModelLists &lists);

private:
    static StatusDetail about(const QString &service, const QString &serviceName,
                              const QString &target, const QString &what, const QString &modelId,
                              const ServiceModelLists &lists);
};
