// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/desktopbackground.h"

#include <QProcessEnvironment>

#include <memory>

class ProcessRunner;

// Chooses the backend for the running session. Never returns null: with no usable desktop the
// backend fails every call with a description that names what was looked for.
std::unique_ptr<DesktopBackground> createDesktopBackground(
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// The same with the tool lookup and runner given (tests), and whether a session bus is there.
std::unique_ptr<DesktopBackground> createDesktopBackground(const QProcessEnvironment &environment,
                                                           std::shared_ptr<ProcessRunner> runner,
                                                           bool sessionBusConnected);
