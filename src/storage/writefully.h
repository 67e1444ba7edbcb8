#pragma once

#include <QByteArray>

// Writes all of `bytes` to the file descriptor, resuming after short writes and interruptions.
bool writeFully(int fd, const QByteArray &bytes);
