// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "providers/imageprovider.h"

#include <algorithm>

QString ImageProvider::modelIdOrDefault(const std::optional<QString> &stored) const
{
    const QList<ModelOption> options = models();
    // A stored id the service no longer offers (or one written by hand) falls back to the first.
    if (stored && std::any_of(options.cbegin(), options.cend(),
                              [&](const ModelOption &option) { return option.id == *stored; }))
        return *stored;
    return options.isEmpty() ? QString() : options.constFirst().id;
}
