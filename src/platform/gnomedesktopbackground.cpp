// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/gnomedesktopbackground.h"

#include "platform/picturefile.h"

#include <QUrl>

GnomeDesktopBackground::GnomeDesktopBackground(std::shared_ptr<ProcessRunner> runner,
                                               const QString &gsettings)
    : m_writer(std::move(runner), gsettings, QStringLiteral("GNOME"))
{}

QFuture<DesktopOutcome> GnomeDesktopBackground::setPicture(const QString &filePath, const QString &)
{
    if (const QString problem = PictureFile::problem(filePath); !problem.isEmpty())
        return QtFuture::makeReadyFuture(DesktopOutcome::failure(problem));
    const QString uri =
        QString::fromUtf8(QUrl::fromLocalFile(PictureFile::absolutePath(filePath)).toEncoded());
    const QString schema = QStringLiteral("org.gnome.desktop.background");
    // Without the dark key the picture vanishes in dark mode; desktops before GNOME 42 lack it.
    return m_writer.write({{schema, QStringLiteral("picture-uri"), uri},
                           {schema, QStringLiteral("picture-uri-dark"), uri, true}});
}
