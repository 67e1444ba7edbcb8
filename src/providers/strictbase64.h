// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>

#include <optional>
#include <string_view>

// Standard Base64 (RFC 4648, section 4) with "=" padding and nothing else: whitespace, line
// breaks, the URL-safe alphabet, missing or misplaced padding, and non-zero bits before the
// padding all fail.
class StrictBase64
{
public:
    static std::optional<QByteArray> decode(std::string_view text);
};
