// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Failures that only a real file system shows (read-only, full) without being able to take
// root's permissions away: the test program runs again as a child, with a fresh file system
// mounted over a folder inside a private mount namespace (a user namespace when not root).
namespace PrivateMount {

struct Mount
{
    QString folder;
    QString type;         // "tmpfs", "ramfs"
    QString options;      // mount options, e.g. "size=64k,mode=0700"
    QString seed = {};    // a folder whose content is copied in after mounting
    QString remount = {}; // options applied afterwards, e.g. "ro"
};

// Runs `<this program> --mounted <scenario>` in the mounted folder; the child's main() hands the
// scenario to its runner, which exits 0 when every check passed. Fails the calling test with
// the child's messages otherwise, and skips it where no namespace can be made. Call it last.
void run(const Mount &mount, const QByteArray &scenario);

// In main(): the scenario this process was started for, if any.
std::optional<QByteArray> scenario(int argc, char **argv);

} // namespace PrivateMount

// For a scenario runner: report the failed condition and exit with 3.
#define SCENARIO_CHECK(condition)                                                                  \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition);                        \
            return 3;                                                                              \
        }                                                                                          \
    } while (false)
