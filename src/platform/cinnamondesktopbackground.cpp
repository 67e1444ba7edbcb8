// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/cinnamondesktopbackground.h"

#include "platform/picturefile.h"

#include <QUrl>

CinnamonDesktopBackground::CinnamonDesktopBackground(std::shared_ptr<ProcessRunner> runner,
                                                     const QString &gsettings)
    : m_writer(std::move(runner), gsettings, QStringLiteral("Cinnamon"))
{}

QFuture<DesktopOutcome> CinnamonDesktopBackground::setPicture(const QString &filePath,
                                                              const QString &)
{
    if (const QString problem = PictureFile::problem(filePath); !problem.isEmpty())
        return QtFuture::makeReadyFuture(DesktopOutcome::failure(problem));
    const QString uri =
        QString::fromUtf8(QUrl::fromLocalFile(PictureFile::absolutePath(filePath)).toEncoded());
    return m_writer.write(
        {{QStringLiteral("org.cinnamon.desktop.background"), QStringLiteral("picture-uri"), uri}});
}
