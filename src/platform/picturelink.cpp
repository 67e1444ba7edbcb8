// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/picturelink.h"

#include "base/privatepath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

PictureLink::PictureLink(QString folder)
    : m_folder(std::move(folder))
{
    if (!m_folder.isEmpty())
        return;
    m_ownFolder = true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPlain(runtime)) {
        m_folder = runtime + QStringLiteral("/velmorra");
        return;
    }
    const QString temp = QDir::tempPath();
    m_folder = QStringLiteral("%1/velmorra-%2")
                   .arg(isPlain(temp) ? temp : QStringLiteral("/tmp"))
                   .arg(getuid());
}

QString PictureLink::folderProblem() const
{
    if (!m_ownFolder) {
        // Made if missing; one that is there is the caller's and stays as it is.
        if (!QFileInfo::exists(m_folder))
            PrivatePath::makeFolder(m_folder, PrivatePath::ownerFolder);
        return {};
    }
    // A shared folder such as /tmp lets anyone create this name first.
    const QByteArray path = QFile::encodeName(m_folder);
    if (::mkdir(path.constData(), PrivatePath::ownerFolder) != 0 && errno != EEXIST)
        return QStringLiteral("could not create the folder %1 for the picture link").arg(m_folder);
    struct stat info = {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a folder").arg(m_folder);
    if (info.st_uid != getuid())
        return QStringLiteral("the folder %1 belongs to another user").arg(m_folder);
    if ((info.st_mode & 077) != 0)
        return QStringLiteral("the folder %1 is open to other users").arg(m_folder);
    return {};
}

bool PictureLink::isPlain(const QString &path)
{
    static const QRegularExpression plain(QStringLiteral("^/[A-Za-z0-9/._+-]*$"));
    return plain.match(path).hasMatch() && !path.contains(QStringLiteral("/-"));
}

QString PictureLink::create(const QString &target, QString *error)
{
    if (!isPlain(m_folder)) {
        *error = QStringLiteral("no folder with a plain name for the picture link");
        return {};
    }
    if (const QString problem = folderProblem(); !problem.isEmpty()) {
        *error = problem;
        return {};
    }
    QString suffix = QFileInfo(target).suffix().toLower();
    if (!isPlain(QLatin1Char('/') + suffix) || suffix.isEmpty())
        suffix = QStringLiteral("img");
    const QString link = QStringLiteral("%1/wallpaper-%2-%3.%4")
                             .arg(m_folder)
                             .arg(QCoreApplication::applicationPid())
                             .arg(++m_counter)
                             .arg(suffix);
    QFile::remove(link);
    if (!QFile::link(QFileInfo(target).absoluteFilePath(), link)) {
        *error = QStringLiteral("could not make a link to the picture");
        return {};
    }
    m_links.append(link);
    return link;
}

void PictureLink::removeAllBut(const QString &keep)
{
    QStringList kept;
    for (const QString &link : std::as_const(m_links)) {
        if (link == keep)
            kept.append(link);
        else
            QFile::remove(link);
    }
    m_links = kept;
}

void PictureLink::discard(const QString &link)
{
    if (m_links.removeAll(link) > 0)
        QFile::remove(link);
}
