// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/matedesktopbackground.h"

#include "platform/desktopdrawer.h"
#include "platform/picturefile.h"
#include "platform/processrunner.h"

MateDesktopBackground::MateDesktopBackground(std::shared_ptr<ProcessRunner> runner,
                                             const QString &gsettings)
    : m_runner(runner)
    , m_writer(std::move(runner), gsettings, QStringLiteral("MATE"))
{}

QFuture<DesktopOutcome> MateDesktopBackground::setPicture(const QString &filePath, const QString &)
{
    if (const QString problem = PictureFile::problem(filePath); !problem.isEmpty())
        return QtFuture::makeReadyFuture(DesktopOutcome::failure(problem));
    return m_writer
        .write({{QStringLiteral("org.mate.background"), QStringLiteral("picture-filename"),
                 PictureFile::absolutePath(filePath)}})
        .then([runner = m_runner](DesktopOutcome outcome) {
            if (outcome.ok)
                outcome.detail = DesktopDrawer::joined(
                    outcome.detail, DesktopDrawer(QStringLiteral("caja"), QStringLiteral("MATE"))
                                        .absenceDetail(*runner));
            return outcome;
        });
}
