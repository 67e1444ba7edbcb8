// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <optional>
#include <type_traits>

// Runs `handler` on the context's thread once `future` has finished: with its result (a bool
// for QFuture<void>: true unless cancelled), or with nothing when it was cancelled or failed.
// Call it on the context's thread. Unlike .then(context, ...) in Qt 6.4, which asserts when the
// context is gone first and skips a cancelled future, nothing runs once the context is gone and
// a cancelled future still reaches the handler.
template<typename T, typename Handler>
void whenFinished(const QFuture<T> &future, QObject *context, Handler handler)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, handler = std::move(handler)]() mutable {
                         watcher->deleteLater();
                         const QFuture<T> done = watcher->future();
                         if constexpr (std::is_void_v<T>) {
                             handler(!done.isCanceled());
                         } else {
                             if (done.isCanceled() || done.resultCount() == 0)
                                 handler(std::optional<T>());
                             else
                                 handler(std::optional<T>(done.result()));
                         }
                     });
    watcher->setFuture(future);
}
