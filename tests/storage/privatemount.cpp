// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "privatemount.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTest>

namespace PrivateMount {

void run(const Mount &mount, const QByteArray &scenario)
{
    QVERIFY(QDir().mkpath(mount.folder));
    // 77: the mount was refused, so another kind of namespace may do.
    const QString script = QStringLiteral(
        "mount -t \"$1\" -o \"$2\" velmorra-test \"$3\" || exit 77\n"
        "if [ -n \"$4\" ]; then cp -a \"$4\"/. \"$3\"/ || exit 78; fi\n"
        "if [ -n \"$5\" ]; then\n"
        "  mount --bind \"$3\" \"$3\" && mount -o \"remount,bind,$5\" \"$3\" || exit 77\n"
        "fi\n"
        "shift 5; exec \"$@\"");
    const QStringList scriptArgs{QStringLiteral("sh"),
                                 mount.type,
                                 mount.options,
                                 mount.folder,
                                 mount.seed,
                                 mount.remount,
                                 QCoreApplication::applicationFilePath(),
                                 QStringLiteral("--mounted"),
                                 QString::fromLatin1(scenario)};
    for (const QStringList &unshare : {QStringList{QStringLiteral("-m")},
                                       QStringList{QStringLiteral("-r"), QStringLiteral("-m")}}) {
        QProcess child;
        child.start(QStringLiteral("unshare"),
                    unshare +
                        QStringList{QStringLiteral("--"), QStringLiteral("sh"),
                                    QStringLiteral("-c"), script} +
                        scriptArgs);
        QVERIFY(child.waitForFinished(30000));
        if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
            return;
        const QByteArray errors = child.readAllStandardError();
        // 1 with a message from unshare: this kind of namespace cannot be made here.
        if (child.exitStatus() == QProcess::NormalExit &&
            ((child.exitCode() == 1 && errors.startsWith("unshare:")) || child.exitCode() == 77))
            continue;
        QFAIL(qPrintable(QStringLiteral("scenario %1 (exit %2): %3")
                             .arg(QString::fromLatin1(scenario))
                             .arg(child.exitCode())
                             .arg(QString::fromLocal8Bit(errors))));
    }
    QSKIP("no mount namespace can be made here");
}

std::optional<QByteArray> scenario(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--mounted") == 0)
        return QByteArray(argv[2]);
    return std::nullopt;
}

} // namespace PrivateMount
