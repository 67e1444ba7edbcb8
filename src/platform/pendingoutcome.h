// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/desktopbackground.h"

#include <QPromise>

#include <memory>

// The one outcome a backend promises for one call; finishing it twice keeps the first answer.
class PendingOutcome
{
public:
    PendingOutcome()
        : m_promise(std::make_shared<QPromise<DesktopOutcome>>())
    {
        m_promise->start();
    }

    QFuture<DesktopOutcome> future() const { return m_promise->future(); }

    void finish(const DesktopOutcome &outcome) const
    {
        if (m_promise->future().isFinished())
            return;
        m_promise->addResult(outcome);
        m_promise->finish();
    }
    void succeed(const QString &detail = {}) const { finish(DesktopOutcome::success(detail)); }
    void fail(const QString &description, const QString &detail = {}) const
    {
        finish(DesktopOutcome::failure(description, detail));
    }

private:
    std::shared_ptr<QPromise<DesktopOutcome>> m_promise;
};
