#include "platform/matedesktopbackground.h"

#include "platform/picturefile.h"

MateDesktopBackground::MateDesktopBackground(std::shared_ptr<ProcessRunner> runner,
                                             const QString &gsettings)
    : m_writer(std::move(runner), gsettings, QStringLiteral("MATE"))
{}

QFuture<DesktopOutcome> MateDesktopBackground::setPicture(const QString &filePath, const QString &)
{
    if (const QString problem = PictureFile::problem(filePath); !problem.isEmpty())
        return QtFuture::makeReadyFuture(DesktopOutcome::failure(problem));
    return m_writer.write(
        {{QStringLiteral("org.mate.background"), QStringLiteral("picture-filename"),
          PictureFile::absolutePath(filePath)}});
}
