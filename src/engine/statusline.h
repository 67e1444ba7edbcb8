// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "base/statusdetail.h"

#include <QString>

// One message of the status line and whether it reports a failure; empty text means nothing to
// report. `detail` says more beneath the text, which stays as it is. What a run or an apply ends
// with.
struct StatusLine
{
    QString text;
    bool isError = false;
    StatusDetail detail = {};
};
