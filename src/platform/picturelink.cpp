#include "picturelink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

PictureLink::PictureLink(QString folder)
    : m_folder(std::move(folder))
{
    if (m_folder.isEmpty()) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        m_folder = !runtime.isEmpty() && isPlain(runtime)
                       ? runtime + QStringLiteral("/velmorra")
                       : QStringLiteral("/tmp/velmorra-%1").arg(getuid());
    }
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
    if (!QFileInfo::exists(m_folder)) {
        QDir().mkpath(m_folder);
        QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner);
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
