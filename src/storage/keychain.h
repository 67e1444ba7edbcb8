// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

class LegacyCredentialStore;

// The API keys, one per provider id, in a JSON file readable by its owner only.
// All operations but the migration are synchronous and run on the main thread. Only a regular
// file is read: anything else in its place (a FIFO, a folder) counts as damaged.
// A file that reads as empty because it is damaged is moved to keys.json.damaged (then
// .damaged-2, -3, ...) before a save or remove replaces it, so no typed key is lost.
class Keychain
{
public:
    // Both are empty when the file was written; else why not, in the system's words ("Read-only
    // file system"). The file is then unchanged.
    static QString save(const QString &key, const QString &providerId);
    static QString remove(const QString &providerId);
    static std::optional<QString> load(const QString &providerId);
    static QString filePath();
    // Deletes what killed writes left behind (each holds every key). Call only while no other
    // instance of the app can be writing.
    static void removeStaleTemporaries();

    // Moves keys out of legacy credential-store items into the key file. Never blocks: the future
    // finishes on the main thread once every item was looked at.
    static QFuture<void> migrateLegacyKey(std::shared_ptr<LegacyCredentialStore> store);
};
