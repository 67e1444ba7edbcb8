// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/readbackpoll.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <memory>

namespace {
void attempt(QObject *context, const std::function<bool()> &check, QDeadlineTimer deadline,
             const std::function<void(bool)> &done)
{
    if (check()) {
        done(true);
        return;
    }
    if (deadline.hasExpired()) {
        done(false);
        return;
    }
    QTimer::singleShot(200, context, [context, check, deadline, done] {
        attempt(context, check, deadline, done);
    });
}
} // namespace

void ReadBackPoll::start(QObject *context, const std::function<bool()> &check,
                         std::chrono::milliseconds limit, const std::function<void(bool)> &done)
{
    attempt(context, check, QDeadlineTimer(limit), done);
}
