// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/autostartentry.h"

#include "base/privatepath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString entryName = QStringLiteral("autostart/" VELMORRA_APP_ID ".desktop");

// The escapes of string values in desktop entries, by the letter after the backslash.
const QHash<QChar, QChar> &escapes()
{
    static const QHash<QChar, QChar> table = {
        {u's', u' '}, {u'n', u'\n'}, {u't', u'\t'}, {u'r', u'\r'}, {u'\\', u'\\'}};
    return table;
}

// A string value as a desktop entry holds it. Only a leading space would need \s.
QString escapeValue(const QString &value)
{
    QString out;
    for (const QChar c : value) {
        const QChar letter = c == u' ' ? QChar() : escapes().key(c);
        if (!letter.isNull())
            out += u'\\';
        out += letter.isNull() ? c : letter;
    }
    return out;
}

QString unescapeValue(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            ++i;
            out += escapes().value(value[i], value[i]);
        } else {
            out += value[i];
        }
    }
    return out;
}

// The keys of the [Desktop Entry] group.
QHash<QString, QString> readEntry(const QString &path)
{
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inEntry && equals > 0 && !line.startsWith(u'#'))
            keys.insert(line.left(equals).trimmed(), unescapeValue(line.mid(equals + 1).trimmed()));
    }
    return keys;
}

bool isRunnable(const QString &program)
{
    if (QDir::isAbsolutePath(program))
        return QFileInfo(program).isExecutable();
    return !QStandardPaths::findExecutable(program).isEmpty();
}
} // namespace

AutostartEntry::AutostartEntry(QObject *parent)
    : QObject(parent)
{}

QString AutostartEntry::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
           entryName;
}

QByteArray AutostartEntry::contents(const QString &program)
{
    QString exec = execArgument(program) + QStringLiteral(" --background");
    // GLib looks for the program before it turns %% back into %: such a path goes through env,
    // which takes it as an argument.
    if (program.contains(u'%'))
        exec.prepend(QStringLiteral("env "));
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Velmorra\n"
                          "Comment=Starts Velmorra in the tray at login\n"
                          "Exec=%1\n"
                          "TryExec=%2\n"
                          "Icon=" VELMORRA_APP_ID "\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(escapeValue(exec), escapeValue(program))
        .toUtf8();
}

QString AutostartEntry::execArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    static const QString escapedInQuotes = QStringLiteral("\"`$\\");
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument)
        needsQuotes = needsQuotes || reserved.contains(c);
    QString out;
    if (needsQuotes) {
        out += u'"';
        for (const QChar c : argument) {
            if (escapedInQuotes.contains(c))
                out += u'\\';
            out += c;
        }
        out += u'"';
    } else {
        out = argument;
    }
    // A lone % would start a field code.
    return out.replace(u'%', QStringLiteral("%%"));
}

bool AutostartEntry::isEnabled() const
{
    // The user's own entry, else one for everybody (XDG_CONFIG_DIRS).
    const QString path = QStandardPaths::locate(QStandardPaths::GenericConfigLocation, entryName);
    if (path.isEmpty())
        return false;
    const QHash<QString, QString> keys = readEntry(path);
    if (keys.value(QStringLiteral("Hidden")) == u"true" ||
        keys.value(QStringLiteral("X-GNOME-Autostart-enabled")) == u"false")
        return false;
    const QString tryExec = keys.value(QStringLiteral("TryExec"));
    return tryExec.isEmpty() || isRunnable(tryExec);
}

void AutostartEntry::setEnabled(bool enabled)
{
    bool done = false;
    if (enabled) {
        done = write(contents(QCoreApplication::applicationFilePath()));
    } else if (QFile file(filePath()); file.exists() && !file.remove()) {
        setError(QStringLiteral("Could not remove %1: %2").arg(filePath(), file.errorString()));
    } else {
        // An entry for everybody still starts it: a hidden entry of the user's own turns it off.
        done = !isEnabled() || write(QByteArrayLiteral("[Desktop Entry]\n"
                                                       "Type=Application\n"
                                                       "Name=Velmorra\n"
                                                       "Hidden=true\n"));
    }
    if (done)
        setError({});
    // Also after a failure: the switch shows what the file says.
    emit enabledChanged();
}

bool AutostartEntry::write(const QByteArray &contents)
{
    const QString path = filePath();
    const QString folder = QFileInfo(path).path();
    if (!PrivatePath::makeFolder(folder, PrivatePath::ownerFolder)) {
        setError(QStringLiteral("Could not create the folder %1").arg(folder));
        return false;
    }
    // A new file renamed into place: an entry someone else could write is replaced, not reused.
    if (const int error = PrivatePath::replaceFile(path, contents, PrivatePath::readableFile)) {
        setError(QStringLiteral("Could not write %1: %2").arg(path, qt_error_string(error)));
        return false;
    }
    return true;
}

bool AutostartEntry::isOpenToOthers()
{
    const QString path = filePath();
    struct stat entry = {};
    if (::lstat(QFile::encodeName(path).constData(), &entry) != 0)
        return false;
    struct stat folder = {};
    const bool folderOpen =
        ::lstat(QFile::encodeName(QFileInfo(path).path()).constData(), &folder) != 0 ||
        !S_ISDIR(folder.st_mode) || folder.st_uid != ::geteuid() ||
        (folder.st_mode & (S_IWGRP | S_IWOTH));
    return folderOpen || !S_ISREG(entry.st_mode) || entry.st_uid != ::geteuid() ||
           (entry.st_mode & (S_IWGRP | S_IWOTH));
}

void AutostartEntry::replaceIfOpenToOthers()
{
    if (!isOpenToOthers())
        return;
    // What it says cannot be trusted: another user may have changed Exec. It is written anew,
    // on or off as it reads now; the folder is closed to others on the way.
    const bool wasEnabled = isEnabled();
    QFile::remove(filePath());
    setEnabled(wasEnabled);
}

void AutostartEntry::setError(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
}
