#pragma once

#include <QByteArray>

// Writes all of `bytes` to the file descriptor, resuming after short writes and interruptions.
bool writeFully(int fd, const QByteArray &bytes);

// Renames `from` to `to` unless something of that name exists already. Returns 0, or the errno
// of the failure (EEXIST: that name is taken).
int renameWithoutReplacing(const QByteArray &from, const QByteArray &to);
