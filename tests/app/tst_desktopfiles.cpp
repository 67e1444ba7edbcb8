// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace {
const QString appId = QStringLiteral(VELMORRA_APP_ID);

struct Result
{
    int exitCode = -1;
    QString output;
};

Result run(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    if (!tool.waitForFinished(120000))
        return {-1, u"did not finish"_s};
    return {tool.exitCode(), QString::fromUtf8(tool.readAll())};
}

// What the target system's own validator says, all of it.
QString desktopFileProblems(const QString &path)
{
    const Result validated = run(u"desktop-file-validate"_s, {path});
    return validated.exitCode == 0 ? validated.output.trimmed()
                                   : u"exit %1: "_s.arg(validated.exitCode) + validated.output;
}

QString desktopKey(const QString &path, const QString &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(key.toUtf8() + '='))
            return QString::fromUtf8(line.mid(key.size() + 1));
    }
    return {};
}
} // namespace

class TestDesktopFiles : public QObject
{
    Q_OBJECT

private slots:
    void desktopEntryIsValid()
    {
        QCOMPARE(desktopFileProblems(QStringLiteral(DESKTOP_FILE)), QString());
        QCOMPARE(QFileInfo(QStringLiteral(DESKTOP_FILE)).fileName(), appId + u".desktop"_s);
        QCOMPARE(desktopKey(QStringLiteral(DESKTOP_FILE), u"Icon"_s), appId);
    }

    void metainfoIsValidAndCurrent()
    {
        const Result validated =
            run(u"appstreamcli"_s, {u"validate"_s, u"--no-net"_s, QStringLiteral(METAINFO_FILE)});
        QVERIFY2(validated.exitCode == 0, qPrintable(validated.output));

        QFile file(QStringLiteral(METAINFO_FILE));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QString id, launchable, projectLicense, newestRelease;
        QStringList screenshots;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QStringView name = xml.name();
            if (name == u"id")
                id = xml.readElementText();
            else if (name == u"launchable")
                launchable = xml.readElementText();
            else if (name == u"project_license")
                projectLicense = xml.readElementText();
            else if (name == u"image")
                screenshots.append(xml.readElementText());
            else if (name == u"release" && newestRelease.isEmpty())
                newestRelease = xml.attributes().value(u"version"_s).toString();
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(id, appId);
        QCOMPARE(launchable, appId + u".desktop"_s);
        QCOMPARE(projectLicense, u"GPL-3.0-or-later"_s);
        // Releases are listed newest first; the version being built has its entry.
        QCOMPARE(newestRelease, QStringLiteral(VELMORRA_VERSION));
        QVERIFY(!screenshots.isEmpty());
        // Each is a committed screenshot, at the address docs/screenshots is published under.
        const QString published = QStringLiteral(SCREENSHOT_URL "/");
        for (const QString &url : std::as_const(screenshots)) {
            QVERIFY2(url.startsWith(published), qPrintable(url));
            const QString name = url.mid(published.size());
            QVERIFY2(!name.isEmpty() && !name.contains(u'/'), qPrintable(url));
            QFile committed(QStringLiteral(SOURCE_DIR "/docs/screenshots/") + name);
            QVERIFY2(committed.open(QIODevice::ReadOnly), qPrintable(committed.fileName()));
            QVERIFY2(committed.read(8) == QByteArray("\x89PNG\r\n\x1a\n", 8),
                     qPrintable(committed.fileName()));
        }
    }

    // The manual page names every option the program takes, and formats without a warning.
    void manPageCoversTheCommandLine()
    {
        const Result help = run(QStringLiteral(VELMORRA_BINARY), {u"--help"_s});
        QCOMPARE(help.exitCode, 0);
        QFile page(QStringLiteral(MAN_PAGE));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString source = QString::fromUtf8(page.readAll());
        QStringList documented;
        static const QRegularExpression manOption(u"\\\\-\\\\-([a-z][a-z-]*)"_s);
        for (const QRegularExpressionMatch &match : manOption.globalMatch(source))
            documented.append(match.captured(1));
        QStringList offered;
        static const QRegularExpression helpOption(u"--([a-z][a-z-]*)"_s);
        for (const QRegularExpressionMatch &match : helpOption.globalMatch(help.output))
            offered.append(match.captured(1));
        QVERIFY(offered.size() >= 4);
        for (const QString &option : std::as_const(offered))
            QVERIFY2(documented.contains(option), qPrintable(u"--"_s + option));
        QVERIFY(source.contains(u".TH VELMORRA 1 "_s) &&
                source.contains(u"\"Velmorra "_s + QStringLiteral(VELMORRA_VERSION) + u'"'));

        const Result formatted = run(u"groff"_s, {u"-man"_s, u"-ww"_s, u"-z"_s, page.fileName()});
        QCOMPARE(formatted.output, QString());
        QCOMPARE(formatted.exitCode, 0);
    }

    // The package's changelog has the version being built first; its licence terms are in
    // Debian's machine-readable form.
    void changelogAndCopyrightAreCurrent()
    {
        const Result version = run(u"dpkg-parsechangelog"_s,
                                   {u"-l"_s, QStringLiteral(CHANGELOG), u"-S"_s, u"Version"_s});
        QCOMPARE(version.exitCode, 0);
        QCOMPARE(version.output.trimmed(), QStringLiteral(VELMORRA_VERSION));

        QFile copyright(QStringLiteral(COPYRIGHT));
        QVERIFY(copyright.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(copyright.readAll());
        QVERIFY(text.startsWith(
            u"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"_s));
        QVERIFY(text.contains(u"\nFiles: *\n"_s));
        QVERIFY(text.contains(u"\nLicense: GPL-3.0-or-later\n This program is free software"_s));
    }

    // What cmake --install puts where desktops look; appstreamcli checks the tree as a whole.
    void installPutsEverythingInPlace()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString prefix = root.filePath(u"usr"_s);
        const Result installed =
            run(u"cmake"_s, {u"--install"_s, QStringLiteral(BUILD_DIR), u"--prefix"_s, prefix});
        QVERIFY2(installed.exitCode == 0, qPrintable(installed.output));

        QStringList files;
        QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next().mid(prefix.size() + 1));
        files.sort();
        QCOMPARE(
            files,
            (QStringList{u"bin/velmorra"_s, u"share/applications/"_s + appId + u".desktop"_s,
                         u"share/doc/velmorra/changelog.gz"_s, u"share/doc/velmorra/copyright"_s,
                         u"share/icons/hicolor/scalable/apps/"_s + appId + u".svg"_s,
                         u"share/icons/hicolor/symbolic/apps/"_s + appId + u"-busy-symbolic.svg"_s,
                         u"share/icons/hicolor/symbolic/apps/"_s + appId + u"-symbolic.svg"_s,
                         u"share/man/man1/velmorra.1.gz"_s,
                         u"share/metainfo/"_s + appId + u".metainfo.xml"_s}));
        QVERIFY(QFileInfo(prefix + u"/bin/velmorra"_s).isExecutable());
        const Result tree =
            run(u"appstreamcli"_s, {u"validate-tree"_s, u"--no-net"_s, root.path()});
        QVERIFY2(tree.exitCode == 0, qPrintable(tree.output));
        QCOMPARE(desktopFileProblems(prefix + u"/share/applications/"_s + appId + u".desktop"_s),
                 QString());
    }
};

QTEST_GUILESS_MAIN(TestDesktopFiles)
#include "tst_desktopfiles.moc"
