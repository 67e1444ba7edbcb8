// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// Texts that reach the user from outside (a service's message, a tool's output): kept short
// enough to read and to hold, and never showing a secret they happen to contain.
namespace ShownText {

// `text` cut to `maxLength` characters followed by "…", never inside a surrogate pair.
QString capped(const QString &text, qsizetype maxLength);

// `text` with `secret` (an API key a proxy echoed, say) masked wherever it appears, also where a
// cut by capped() ended it early. Secrets shorter than four characters cannot be told from
// ordinary words and are left alone.
QString masked(const QString &text, const QString &secret);

} // namespace ShownText
