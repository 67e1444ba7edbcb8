// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <optional>

// The credential store where earlier releases kept API keys, addressed by account name under one
// fixed legacy service name. Only the one-way key migration uses it.
class LegacyCredentialStore
{
public:
    virtual ~LegacyCredentialStore() = default;

    // Finishes with the item's data, or nothing when there is no such item or no reachable store.
    virtual QFuture<std::optional<QByteArray>> read(const QString &account) = 0;
    virtual QFuture<void> remove(const QString &account) = 0;
};
