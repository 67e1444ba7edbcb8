// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "storage/legacycredentialstore.h"

#include <chrono>
#include <memory>

// The legacy items in the Secret Service (gnome-keyring, KWallet), read and deleted through
// QtKeychain. Only items that are already unlocked are touched, so no password prompt ever
// appears; with no Secret Service, a locked collection or a job that does not answer within the
// time limit, a lookup finishes with nothing. Once a call has run out of time, later calls on the
// same store finish at once: a service that hangs costs the start-up one time limit, not one per
// item.
class SecretServiceCredentialStore : public LegacyCredentialStore
{
public:
    explicit SecretServiceCredentialStore(
        std::chrono::milliseconds timeLimit = std::chrono::milliseconds(3000));

    QFuture<std::optional<QByteArray>> read(const QString &account) override;
    QFuture<void> remove(const QString &account) override;

    // The service the items were kept under: the "legacyServiceName" setting, or
    // "com.velmorra.Velmorra".
    static QString serviceName();

private:
    std::chrono::milliseconds m_timeLimit;
    std::shared_ptr<bool> m_unresponsive = std::make_shared<bool>(false);
};
