// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QHashFunctions>
#include <QString>

// One model a service offers: the id sent to the service and the label shown to the user.
struct ModelOption
{
    QString id;
    QString label;

    friend bool operator==(const ModelOption &, const ModelOption &) = default;
};

inline size_t qHash(const ModelOption &option, size_t seed = 0)
{
    return qHashMulti(seed, option.id, option.label);
}
