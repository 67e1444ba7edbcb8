// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

// Renames `from` to `to` unless something of that name exists already. Returns 0, or the errno
// of the failure (EEXIST: that name is taken).
int renameWithoutReplacing(const QByteArray &from, const QByteArray &to);

// Deletes the entries of `folder` matching the wildcard `pattern` (hidden ones included) that are
// regular files of the user's; links and anything of another user's stay.
void removeOwnFiles(const QString &folder, const QString &pattern);
