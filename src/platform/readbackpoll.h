// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

#include <chrono>
#include <functional>

// Some desktops apply a new picture a moment after the tool that asked for it has exited; this
// checks again every few hundred milliseconds until the check holds or the time is up.
class ReadBackPoll
{
public:
    static void start(QObject *context, const std::function<bool()> &check,
                      std::chrono::milliseconds limit, const std::function<void(bool kept)> &done);
};
