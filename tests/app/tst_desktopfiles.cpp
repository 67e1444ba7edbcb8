#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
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

// desktop-file-utils 0.26 (Debian 12) predates the SingleMainWindow key of the Desktop Entry
// format 1.5: that complaint aside, the validator has nothing to say.
QString desktopFileProblems(const QString &path)
{
    QStringList problems = run(u"desktop-file-validate"_s, {path}).output.split(u'\n');
    problems.removeIf([](const QString &line) {
        return line.isEmpty() || line.contains(u"key \"SingleMainWindow\" in group"_s);
    });
    return problems.join(u'\n');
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
        QString id, launchable, newestRelease;
        QStringList screenshots;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QStringView name = xml.name();
            if (name == u"id")
                id = xml.readElementText();
            else if (name == u"launchable")
                launchable = xml.readElementText();
            else if (name == u"image")
                screenshots.append(xml.readElementText());
            else if (name == u"release" && newestRelease.isEmpty())
                newestRelease = xml.attributes().value(u"version"_s).toString();
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(id, appId);
        QCOMPARE(launchable, appId + u".desktop"_s);
        // Releases are listed newest first; the version being built has its entry.
        QCOMPARE(newestRelease, QStringLiteral(VELMORRA_VERSION));
        QVERIFY(!screenshots.isEmpty());
        for (const QString &url : std::as_const(screenshots)) {
            const QString committed =
                QStringLiteral(SOURCE_DIR "/docs/screenshots/") + QUrl(url).fileName();
            QVERIFY2(QFile::exists(committed), qPrintable(committed));
        }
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
                         u"share/icons/hicolor/scalable/apps/"_s + appId + u".svg"_s,
                         u"share/icons/hicolor/symbolic/apps/"_s + appId + u"-busy-symbolic.svg"_s,
                         u"share/icons/hicolor/symbolic/apps/"_s + appId + u"-symbolic.svg"_s,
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
