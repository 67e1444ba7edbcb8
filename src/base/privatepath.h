#pragma once

#include <QString>

// Folders and files only their owner may open, whatever the umask: what they hold (API keys, the
// service hosts the keys are sent to) must not be read or changed by other local users.
class PrivatePath
{
public:
    // Like mkdir -p, but every folder it creates is 0700 from its first moment (QDir::mkpath
    // would create them 0777 & ~umask). The last folder, when it is the user's but open to
    // others (an older release, a hand-made one), is closed to 0700.
    static void makeFolder(const QString &path);
    // Creates an empty file 0600 when there is none; a regular file of the user's open to others
    // is closed to 0600. Writers that keep the mode of the file they replace then keep it too.
    static void makeFile(const QString &path);
};
