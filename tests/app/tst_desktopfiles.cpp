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
