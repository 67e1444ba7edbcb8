// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// What a model id typed by the user may hold. It goes into the request as typed (into the URL
// path for Gemini), so only the characters the services' ids use are let through: ASCII letters
// and digits, then also '.', '-', '_', ':' and '@'.
class ModelIdRule
{
public:
    static constexpr qsizetype maxLength = 128;

    static bool isValid(const QString &id) { return problem(id).isEmpty(); }
    // Why `id` is refused, worded for the field it was typed in; empty when it is fine.
    static QString problem(const QString &id);
};
