// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The real main window's gallery at a large picture folder, as a user sees it: the time to the
// first screen with every visible tile showing its thumbnail, blank tiles while 500 wheel
// notches scroll down and back up, a jump to the end, ten width steps of the window, resident
// memory at each point, and the longest time the UI thread was held (1 ms heartbeat).
//
//   bench_gallery_scroll [--count 10000] [--png] [--notches 500] [--notch-ms 32]
//
// The process makes a private HOME in a temporary folder, fills its picture folder and then
// runs the measurement twice, each time in a fresh process of its own on the same folder:
// "cold" with an empty $XDG_CACHE_HOME/thumbnails, "warm" on the thumbnails the cold run left.
// Only the newest two screens are real files (4K PNGs of 5504x3072 with --png, else 1920x1080
// JPEGs); the older pictures are hard links to one JPEG, which costs little disk, yet each is a
// picture of its own to the gallery. The folder is removed at the end.
//
// A tile counts as blank in a painted frame when it is within the view and shows its
// placeholder, or still shows the picture of the tile it was reused from, or has no item yet.
// Frames are sampled when the scene is ready to be drawn (QQuickWindow::afterAnimating).

#include "app/scenegraphchoice.h"
#include "app/thumbnailprovider.h"
#include "app/wallpaperapp.h"
#include "engine/wallpapermanager.h"
#include "platform/unavailabledesktopbackground.h"
#include "storage/imagestore.h"
#include "storage/picturedecoder.h"
#include "storage/thumbnailcache.h"
#include "support/benchpictures.h"
#include "support/heartbeat.h"
#include "support/wmping.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

using namespace BenchPictures;

namespace {

// The newest pictures that are real files: two screens of the default window (two columns,
// four rows in view).
constexpr int realPictures = 16;

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds (checked every millisecond) or the time is up.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(1, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

double residentMiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The gallery sorts by birth time, newest first, and hard links share their source's: the links
// go first, the real files after them, the newest last.
bool makeGallery(const QString &home, const QString &folder, int count, bool pngFirst)
{
    std::fprintf(stderr, "generating %d pictures in %s...\n", count, qPrintable(folder));
    const QByteArray jpeg = encoded(photoLike({1920, 1080}, 1), "JPG", 90);
    const QByteArray png = pngFirst ? encoded(photoLike({5504, 3072}, 2), "PNG") : QByteArray();
    const QString source = home + u"/source.jpg"_s;
    if (!writeFile(source, jpeg))
        return false;
    const QByteArray sourceName = QFile::encodeName(source);
    const int real = std::min(count, realPictures);
    for (int i = count; i > real; --i) {
        const QString path = folder + u"/wallpaper_%1.jpg"_s.arg(i, 5, 10, QChar(u'0'));
        if (::link(sourceName.constData(), QFile::encodeName(path).constData()) != 0)
            return false;
    }
    for (int i = real; i >= 1; --i) {
        const QString path =
            folder +
            u"/wallpaper_%1.%2"_s.arg(i, 5, 10, QChar(u'0')).arg(pngFirst ? u"png"_s : u"jpg"_s);
        if (!writeFile(path, pngFirst ? png : jpeg))
            return false;
        QThread::usleep(200); // birth times a little apart
    }
    std::fprintf(stderr, "  newest %d: %s, %.1f MiB each\n", real,
                 pngFirst ? "4K PNG 5504x3072" : "JPEG 1920x1080",
                 double(pngFirst ? png.size() : jpeg.size()) / 1048576.0);
    return true;
}

QQuickItem *findItem(QQuickItem *parent, const QString &objectName)
{
    for (QQuickItem *c : parent->childItems()) {
        if (c->objectName() == objectName)
            return c;
        if (QQuickItem *deeper = findItem(c, objectName))
            return deeper;
    }
    return nullptr;
}

// What one stage of the run saw, frame by frame.
struct Stage
{
    double blankTileMs = 0; // sum over frames: tiles in view not showing their picture x time
    double placeholderTileMs = 0;
    double staleTileMs = 0; // a reused tile still showing its previous picture
    double viewTileMs = 0;  // sum over frames: tiles in view x time
    double anyBlankMs = 0;  // wall time with at least one tile blank
    double longestBlankJpegMs = 0;
    double longestBlankPngMs = 0;
    int frames = 0;
    double longestFrameGapMs = 0;
    QSet<QString> seen;
    int passedBlank = 0; // left the view without ever showing its picture
    int lostPicture = 0; // showed its picture, then in a later frame in view did not
};

// Samples the tiles in view at every frame.
class TileWatch
{
public:
    explicit TileWatch(QQuickWindow *window)
        : m_window(window)
    {
        m_clock.start();
        m_connection = QObject::connect(
            window, &QQuickWindow::afterAnimating, window, [this] { sample(); },
            Qt::DirectConnection);
    }
    ~TileWatch() { QObject::disconnect(m_connection); }
    TileWatch(const TileWatch &) = delete;
    TileWatch &operator=(const TileWatch &) = delete;

    QQuickItem *grid()
    {
        if (!m_grid)
            m_grid = findItem(m_window->contentItem(), u"galleryGrid"_s);
        return m_grid;
    }
    qint64 now() const { return m_clock.nsecsElapsed(); }

    void begin()
    {
        m_stage = Stage();
        m_blankSince.clear();
        m_stageStart = now();
    }
    Stage end()
    {
        const qint64 t = now();
        account(t);
        for (auto it = m_blankSince.cbegin(); it != m_blankSince.cend(); ++it)
            closeBlank(it.key(), t - it.value());
        m_blankSince.clear();
        return m_stage;
    }

    // The last frame came after `since` and showed every tile in view with its picture.
    bool allShowingSince(qint64 since) const
    {
        return m_lastSample > since && m_inView > 0 && m_notShowing == 0;
    }
    int inView() const { return m_inView; }
    qint64 lastSample() const { return m_lastSample; }
    // Tiles whose thumbnail failed: they show their placeholder for good.
    int failed() const { return int(m_failed.size()); }
    qint64 firstFrame() const { return m_firstFrame; }
    // The pixel size of the tiles' thumbnails.
    QSize tilePixels() const { return m_tilePixels; }

private:
    enum class Look { Showing, Placeholder, Stale, Failed };
    static constexpr int imageError = 3; // Image.Error

    Look look(QQuickItem *tile)
    {
        // Tiles come and go: a kept pointer counts only while it is still this tile's.
        QPointer<QQuickItem> &thumbnail = m_thumbnails[tile];
        if (!thumbnail || !thumbnail->parentItem() || thumbnail->parentItem()->parentItem() != tile)
            thumbnail = findItem(tile, u"thumbnail"_s);
        if (!thumbnail)
            return Look::Placeholder;
        if (thumbnail->property("status").toInt() == imageError)
            return Look::Failed;
        if (!tile->property("hasThumbnail").toBool())
            return Look::Placeholder;
        m_tilePixels = thumbnail->property("sourceSize").toSize();
        const auto *shown = thumbnail->property("shown").value<QObject *>();
        const QUrl wanted(thumbnail->property("source").toString());
        return shown && shown->property("source").toUrl() == wanted ? Look::Showing : Look::Stale;
    }

    // The previous frame's tiles stayed as they were until `t`.
    void account(qint64 t)
    {
        if (m_lastSample == 0 || m_lastSample < m_stageStart)
            return;
        const double ms = double(t - m_lastSample) / 1e6;
        m_stage.blankTileMs += ms * m_notShowing;
        m_stage.placeholderTileMs += ms * m_placeholders;
        m_stage.staleTileMs += ms * (m_notShowing - m_placeholders);
        m_stage.viewTileMs += ms * m_inView;
        if (m_notShowing > 0)
            m_stage.anyBlankMs += ms;
    }

    void closeBlank(const QString &path, qint64 ns)
    {
        double &longest =
            path.endsWith(u".png"_s) ? m_stage.longestBlankPngMs : m_stage.longestBlankJpegMs;
        longest = std::max(longest, double(ns) / 1e6);
    }

    void sample()
    {
        QQuickItem *view = grid();
        if (!view)
            return;
        const qint64 t = now();
        if (m_firstFrame == 0)
            m_firstFrame = t;
        account(t);
        if (m_lastSample >= m_stageStart) {
            ++m_stage.frames;
            if (m_lastSample > 0)
                m_stage.longestFrameGapMs =
                    std::max(m_stage.longestFrameGapMs, double(t - m_lastSample) / 1e6);
        }
        m_lastSample = t;

        const qreal top = view->property("contentY").toReal();
        const qreal bottom = top + view->height();
        const qreal cellHeight = view->property("cellHeight").toReal();
        const int columns = std::max(1, view->property("columns").toInt());
        const int count = view->property("count").toInt();
        m_inView = m_notShowing = m_placeholders = 0;
        QHash<QString, bool> nowInView;
        if (cellHeight <= 0)
            return;
        // The picture part of a tile is its top 130 pixels.
        const int firstRow = std::max(0, int((top - 130) / cellHeight));
        for (int row = firstRow; row * cellHeight < bottom; ++row) {
            if (row * cellHeight + 130 <= top)
                continue;
            for (int column = 0; column < columns; ++column) {
                const int index = row * columns + column;
                if (index >= count)
                    break;
                QQuickItem *tile = nullptr;
                QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, tile),
                                          Q_ARG(int, index));
                const QString path = tile ? tile->property("path").toString() : QString();
                const Look seen = tile ? look(tile) : Look::Placeholder;
                ++m_inView;
                const QString key = path.isEmpty() ? u"#"_s + QString::number(index) : path;
                m_stage.seen.insert(key);
                nowInView.insert(key, true);
                if (seen == Look::Failed) {
                    m_failed.insert(key);
                    continue;
                }
                if (seen == Look::Showing) {
                    if (const auto open = m_blankSince.constFind(key);
                        open != m_blankSince.cend()) {
                        closeBlank(key, t - open.value());
                        m_blankSince.erase(open);
                    }
                    m_shown.insert(key);
                    continue;
                }
                ++m_notShowing;
                if (seen == Look::Placeholder)
                    ++m_placeholders;
                if (!m_blankSince.contains(key)) {
                    m_blankSince.insert(key, t);
                    if (m_shown.contains(key))
                        ++m_stage.lostPicture;
                }
            }
        }
        // Gone from view while still blank.
        for (auto it = m_blankSince.begin(); it != m_blankSince.end();) {
            if (nowInView.contains(it.key())) {
                ++it;
                continue;
            }
            closeBlank(it.key(), t - it.value());
            if (!m_shown.contains(it.key()))
                ++m_stage.passedBlank;
            it = m_blankSince.erase(it);
        }
        // Only the tiles in view now count as having shown: a tile that leaves the view and
        // comes back blank has lost its picture.
        for (auto it = m_shown.begin(); it != m_shown.end();)
            it = nowInView.contains(*it) ? std::next(it) : m_shown.erase(it);
    }

    QQuickWindow *m_window;
    QMetaObject::Connection m_connection;
    QQuickItem *m_grid = nullptr;
    QHash<QQuickItem *, QPointer<QQuickItem>> m_thumbnails;
    QElapsedTimer m_clock;
    qint64 m_stageStart = 0;
    qint64 m_lastSample = 0;
    qint64 m_firstFrame = 0;
    int m_inView = 0;
    int m_notShowing = 0;
    int m_placeholders = 0;
    QSize m_tilePixels;
    QHash<QString, qint64> m_blankSince;
    QSet<QString> m_shown;
    QSet<QString> m_failed;
    Stage m_stage;
};

// One figure for the parent's table.
void report(const char *key, const QString &value)
{
    std::printf("%s\t%s\n", key, qPrintable(value));
    std::fflush(stdout);
}
void report(const char *key, double value, int decimals = 1)
{
    report(key, QString::number(value, 'f', decimals));
}

void wheel(QQuickWindow *window, QQuickItem *over, int notches)
{
    const QPointF at = over->mapToScene(QPointF(over->width() / 2, over->height() / 2));
    QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Flickable takes the wheel's speed from the events' times, as a real device gives them.
    static QElapsedTimer uptime;
    if (!uptime.isValid())
        uptime.start();
    event.setTimestamp(quint64(uptime.elapsed()) + 1000);
    QCoreApplication::sendEvent(window, &event);
}

ThumbnailProvider::Counts countsOf(WallpaperApp *shell)
{
    auto *provider =
        shell->engine()
            ? dynamic_cast<ThumbnailProvider *>(shell->engine()->imageProvider(u"thumbnail"_s))
            : nullptr;
    return provider ? provider->counts() : ThumbnailProvider::Counts{};
}

// The first screen's cached thumbnails read and decoded one after the other with Qt, as a
// program showing them at the least must; `paths` are the tiles in view.
double decodeOneByOne(const QStringList &paths, ThumbnailCache::Size step)
{
    QElapsedTimer clock;
    clock.start();
    for (const QString &path : paths) {
        QImage thumbnail(ThumbnailCache::pathOf(path, step));
        if (thumbnail.isNull())
            std::fprintf(stderr, "no cached thumbnail for %s\n", qPrintable(path));
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

int measure(bool cold, bool firstScreenOnly, int count, int notches, int notchMs)
{
    if (cold && QDir(ThumbnailCache::directory()).exists()) {
        std::fprintf(stderr, "the thumbnail cache is not empty for a cold run\n");
        return 1;
    }
    SceneGraphChoice::applyForThisMachine();
    Heartbeat heartbeat;
    auto shell = std::make_unique<WallpaperApp>(
        std::make_unique<UnavailableDesktopBackground>(u"none"_s), nullptr);
    settle(300);

    // Opening: from the call until every tile in view shows its picture.
    heartbeat.reset();
    QElapsedTimer opening;
    opening.start();
    shell->openMainWindow();
    QQuickWindow *window = shell->mainWindow();
    if (!window) {
        std::fprintf(stderr, "no main window\n");
        return 1;
    }
    TileWatch watch(window);
    const qint64 opened = watch.now();
    watch.begin();
    if (!waitUntil([&] {
            return shell->manager()->history().size() == count && watch.allShowingSince(opened);
        })) {
        std::fprintf(stderr, "the first screen did not show\n");
        return 1;
    }
    const double firstScreen = double(opening.nsecsElapsed()) / 1e6;
    const double fromFirstFrame = double(watch.lastSample() - watch.firstFrame()) / 1e6;
    const int tilesInView = watch.inView();
    watch.end();
    const double openStall = heartbeat.longestMs();
    const QSGRendererInterface::GraphicsApi api = window->rendererInterface()->graphicsApi();
    report("scene graph", api == QSGRendererInterface::Software ? u"software"_s
                          : api == QSGRendererInterface::OpenGL ? u"OpenGL"_s
                                                                : u"other"_s);
    report("platform", QGuiApplication::platformName());
    QQuickItem *grid = watch.grid();
    report("view's cache buffer (px)", grid->property("cacheBuffer").toDouble(), 0);
    report("window; columns; tiles in view", u"%1x%2; %3; %4"_s.arg(window->width())
                                                 .arg(window->height())
                                                 .arg(grid->property("columns").toInt())
                                                 .arg(watch.inView()));
    const QSize tilePixels = watch.tilePixels();
    const ThumbnailCache::Size step = ThumbnailCache::sizeCovering(tilePixels);
    report("tile pixels -> thumbnail size",
           u"%1x%2 -> %3"_s.arg(tilePixels.width()).arg(tilePixels.height()).arg(int(step)));
    report("open: first frame (ms)", double(watch.firstFrame() - opened) / 1e6);
    report("open: first screen, every tile showing (ms)", firstScreen);
    report("open: first frame -> every tile showing (ms)", fromFirstFrame);
    report("open: longest UI stall, incl. the QML build (ms)", openStall);
    report("open: RSS (MiB)", residentMiB());
    // On a real X server: the round trips a window manager's pings see, beside the heartbeat.
    std::unique_ptr<WmPing> pinger;
    if (QGuiApplication::platformName() == u"xcb")
        pinger = std::make_unique<WmPing>(quint32(window->winId()));
    if (firstScreenOnly) {
        QStringList inView;
        for (const QUrl &url : shell->manager()->history().mid(0, tilesInView))
            inView << url.toLocalFile();
        shell.reset();
        settle(200);
        // Files in the cache, as the window read them.
        decodeOneByOne(inView, step);
        report("reference: the screen's cached thumbnails decoded on one thread (ms)",
               decodeOneByOne(inView, step));
        return 0;
    }
    settle(500);

    struct Scroll
    {
        Stage stage;
        double wallMs = 0;
        double settleMs = 0;
        double stallMs = 0;
        std::vector<double> pings;
        ThumbnailProvider::Counts counts;
    };
    const auto scroll = [&](int direction) {
        Scroll result;
        const ThumbnailProvider::Counts before = countsOf(shell.get());
        heartbeat.reset();
        if (pinger)
            pinger->reset();
        watch.begin();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < notches; ++i) {
            wheel(window, grid, direction);
            settle(notchMs);
        }
        result.wallMs = double(clock.nsecsElapsed()) / 1e6;
        const qint64 last = watch.now();
        waitUntil([&] { return watch.allShowingSince(last); }, 30000);
        result.settleMs = double(watch.now() - last) / 1e6;
        result.stage = watch.end();
        result.stallMs = heartbeat.longestMs();
        if (pinger)
            result.pings = pinger->roundTrips();
        const ThumbnailProvider::Counts after = countsOf(shell.get());
        result.counts = {after.fromMemory - before.fromMemory,
                         after.fromThumbnailCache - before.fromThumbnailCache,
                         after.fromPicture - before.fromPicture};
        return result;
    };
    const auto reportScroll = [](const char *name, const Scroll &s) {
        const auto key = [name](const char *what) {
            static QByteArray text;
            text = QByteArray(name) + ": " + what;
            return text.constData();
        };
        report(key("wall time (ms)"), s.wallMs);
        report(key("tiles passed"), double(s.stage.seen.size()), 0);
        report(key("blank tile-time (ms)"), s.stage.blankTileMs);
        report(key("  of which placeholder / previous picture (ms)"),
               u"%1 / %2"_s.arg(s.stage.placeholderTileMs, 0, 'f', 1)
                   .arg(s.stage.staleTileMs, 0, 'f', 1));
        report(key("blank share of tile-time in view (%)"),
               s.stage.viewTileMs > 0 ? 100.0 * s.stage.blankTileMs / s.stage.viewTileMs : 0.0);
        report(key("wall time with any tile blank (ms)"), s.stage.anyBlankMs);
        report(key("longest single blank, JPEG tile (ms)"), s.stage.longestBlankJpegMs);
        report(key("longest single blank, PNG tile (ms)"), s.stage.longestBlankPngMs);
        report(key("tiles passed without showing"), double(s.stage.passedBlank), 0);
        report(key("tiles that lost their picture in view"), double(s.stage.lostPicture), 0);
        report(key("until all shown after the last notch (ms)"), s.settleMs);
        report(key("tiles from memory / thumbnail cache / picture"),
               u"%1 / %2 / %3"_s.arg(s.counts.fromMemory)
                   .arg(s.counts.fromThumbnailCache)
                   .arg(s.counts.fromPicture));
        report(key("frames; longest frame gap (ms)"),
               u"%1; %2"_s.arg(s.stage.frames).arg(s.stage.longestFrameGapMs, 0, 'f', 1));
        report(key("longest UI stall (ms)"), s.stallMs);
        if (!s.pings.empty()) {
            const auto over =
                std::count_if(s.pings.begin(), s.pings.end(), [](double ms) { return ms > 16; });
            report(key("_NET_WM_PING round trips: count; median / longest (ms); over 16 ms"),
                   u"%1; %2 / %3; %4"_s.arg(s.pings.size())
                       .arg(median(s.pings), 0, 'f', 1)
                       .arg(*std::max_element(s.pings.begin(), s.pings.end()), 0, 'f', 1)
                       .arg(over));
        }
    };

    double longestStall = 0;
    const Scroll down = scroll(-1);
    reportScroll("down", down);
    report("down: RSS (MiB)", residentMiB());
    longestStall = std::max(longestStall, down.stallMs);
    settle(300);
    const Scroll up = scroll(+1);
    reportScroll("back up", up);
    report("back up: RSS (MiB)", residentMiB());
    longestStall = std::max(longestStall, up.stallMs);
    settle(300);

    // To the end at once: a screen no tile of which was ever seen.
    {
        heartbeat.reset();
        watch.begin();
        const qint64 jumped = watch.now();
        QMetaObject::invokeMethod(grid, "positionViewAtEnd");
        waitUntil([&] { return watch.allShowingSince(jumped); }, 30000);
        const double ms = double(watch.now() - jumped) / 1e6;
        watch.end();
        const double stall = heartbeat.longestMs();
        longestStall = std::max(longestStall, stall);
        report("end: screen shown after the jump (ms)", ms);
        report("end: longest UI stall (ms)", stall);
        report("end: RSS (MiB)", residentMiB());
    }
    settle(300);

    // Back at the top, ten width steps of 24 pixels with a frame or two between them.
    {
        QMetaObject::invokeMethod(grid, "positionViewAtBeginning");
        const qint64 moved = watch.now();
        waitUntil([&] { return watch.allShowingSince(moved); }, 30000);
        settle(300);
        const int columnsBefore = grid->property("columns").toInt();
        heartbeat.reset();
        watch.begin();
        const int from = window->width();
        for (int w = from + 24; w <= from + 240; w += 24) {
            window->resize(w, window->height());
            settle(30);
        }
        const qint64 resized = watch.now();
        waitUntil([&] { return watch.allShowingSince(resized); }, 30000);
        const Stage stage = watch.end();
        const double stall = heartbeat.longestMs();
        longestStall = std::max(longestStall, stall);
        report("resize: columns",
               u"%1 -> %2"_s.arg(columnsBefore).arg(grid->property("columns").toInt()));
        report("resize: tiles that lost their picture", double(stage.lostPicture), 0);
        report("resize: blank tile-time (ms)", stage.blankTileMs);
        report("resize: longest UI stall (ms)", stall);
    }
    report("longest UI stall after opening (ms)", longestStall);
    report("tiles whose thumbnail failed", double(watch.failed()), 0);

    // The references, in this process: one tile's picture decoded at the tile's thumbnail size,
    // as the provider does, and one cached thumbnail read back.
    const QList<QUrl> pictures = shell->manager()->history();
    shell.reset();
    settle(200);
    const QString newest = pictures.first().toLocalFile();
    const QString older = pictures.last().toLocalFile();
    const int edge = int(step);
    const auto timeIt = [](int runs, const std::function<void()> &what) {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer clock;
            clock.start();
            what();
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        return median(times);
    };
    const double jpegDecode = timeIt(7, [&] {
        PictureDecoder::readFile(older, {edge, edge}, Qt::KeepAspectRatio);
    });
    report("reference: one JPEG decode at the thumbnail size (ms)", jpegDecode);
    double pngDecode = 0;
    if (newest.endsWith(u".png"_s)) {
        pngDecode = timeIt(3, [&] {
            PictureDecoder::readFile(newest, {edge, edge}, Qt::KeepAspectRatio);
        });
        report("reference: one 4K PNG decode at the thumbnail size (ms)", pngDecode);
    }
    const qint64 mtime = ThumbnailCache::modificationTime(older).value_or(0);
    const double cachedRead = timeIt(7, [&] { ThumbnailCache::load(older, step, mtime); });
    report("reference: one cached thumbnail read + decode (ms)", cachedRead);
    report("down: longest JPEG blank / one JPEG decode (x)",
           jpegDecode > 0 ? down.stage.longestBlankJpegMs / jpegDecode : 0.0, 2);
    report("back up: longest JPEG blank / one JPEG decode (x)",
           jpegDecode > 0 ? up.stage.longestBlankJpegMs / jpegDecode : 0.0, 2);
    if (pngDecode > 0) {
        report("down: longest PNG blank / one PNG decode (x)",
               down.stage.longestBlankPngMs / pngDecode, 2);
        report("back up: longest PNG blank / one PNG decode (x)",
               up.stage.longestBlankPngMs / pngDecode, 2);
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A measuring run is a process of its own, started by the one that made the folder.
    const bool child = qEnvironmentVariableIsSet("VELMORRA_SCROLL_BENCH_PHASE");
    std::unique_ptr<QTemporaryDir> home;
    if (!child) {
        home = std::make_unique<QTemporaryDir>();
        if (!home->isValid()) {
            std::fprintf(stderr, "cannot make a temporary folder\n");
            return 1;
        }
        // Everything the app reads and writes stays in it; the measuring runs inherit it.
        for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            qputenv(variable, QFile::encodeName(home->path() + u'/' + QLatin1String(variable)));
        qputenv("HOME", QFile::encodeName(home->path()));
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("XDG_PICTURES_DIR");
    }

    QApplication app(argc, argv);
    QApplication::setOrganizationName(u"Velmorra"_s);
    QApplication::setApplicationName(u"Velmorra"_s);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"The gallery of the real main window: first screen, scrolling, resize, memory."_s);
    parser.addHelpOption();
    parser.addOption({u"count"_s, u"Pictures in the folder."_s, u"n"_s, u"10000"_s});
    parser.addOption({u"png"_s, u"The newest two screens are 4K PNGs (else JPEGs)."_s});
    parser.addOption({u"notches"_s, u"Wheel notches down, then back up."_s, u"n"_s, u"500"_s});
    parser.addOption({u"notch-ms"_s, u"Time between two wheel notches."_s, u"ms"_s, u"32"_s});
    parser.addOption({u"first-screen-runs"_s,
                      u"After the cold and warm runs, this many more warm processes that only "
                      "open the window, each beside the reference (the screen's cached "
                      "thumbnails decoded on one thread)."_s,
                      u"n"_s, u"0"_s});
    parser.process(app);
    const int count = std::max(realPictures, parser.value(u"count"_s).toInt());
    const int notches = std::max(1, parser.value(u"notches"_s).toInt());
    const int notchMs = std::max(1, parser.value(u"notch-ms"_s).toInt());
    const bool pngFirst = parser.isSet(u"png"_s);
    const int firstScreenRuns = std::max(0, parser.value(u"first-screen-runs"_s).toInt());

    if (child) {
        const QByteArray phase = qgetenv("VELMORRA_SCROLL_BENCH_PHASE");
        return measure(phase == "cold", phase == "first", count, notches, notchMs);
    }

    if (!makeGallery(home->path(), ImageStore::directory(), count, pngFirst)) {
        std::fprintf(stderr, "cannot write the pictures\n");
        return 1;
    }

    std::vector<QString> keys;
    std::map<QString, std::map<QString, QString>> figures;
    QStringList phases{u"cold"_s, u"warm"_s};
    for (int i = 1; i <= firstScreenRuns; ++i)
        phases << u"first %1"_s.arg(i);
    for (const QString &phase : std::as_const(phases)) {
        std::fprintf(stderr, "%s run...\n", qPrintable(phase));
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"VELMORRA_SCROLL_BENCH_PHASE"_s,
                           phase.startsWith(u"first"_s) ? u"first"_s : phase);
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(QCoreApplication::applicationFilePath(), app.arguments().mid(1));
        if (!run.waitForFinished(15 * 60 * 1000)) {
            run.kill();
            run.waitForFinished();
        }
        const QByteArray output = run.readAllStandardOutput();
        for (const QByteArray &line : output.split('\n')) {
            const qsizetype tab = line.indexOf('\t');
            if (tab < 0)
                continue;
            const QString key = QString::fromUtf8(line.left(tab));
            if (std::find(keys.begin(), keys.end(), key) == keys.end())
                keys.push_back(key);
            figures[key][phase] = QString::fromUtf8(line.mid(tab + 1));
        }
        if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
            std::fprintf(stderr, "the %s run failed\n", qPrintable(phase));
            return 1;
        }
    }

    std::printf("gallery of the main window: %d pictures, newest %d %s, older ones JPEG "
                "1920x1080; %d wheel notches down and back up, one every %d ms; %d cores\n",
                count, std::min(count, realPictures),
                pngFirst ? "4K PNG 5504x3072" : "JPEG 1920x1080", notches, notchMs,
                QThread::idealThreadCount());
    std::printf("%-58s %18s %18s\n", "figure", "cold", "warm");
    for (const QString &key : keys)
        std::printf("%-58s %18s %18s\n", qPrintable(key), qPrintable(figures[key][u"cold"_s]),
                    qPrintable(figures[key][u"warm"_s]));
    if (firstScreenRuns == 0)
        return 0;

    // The warm first screen from the window's first frame, against the reference measured in
    // the same process right after, median of the runs.
    const QString shownKey = u"open: first frame -> every tile showing (ms)"_s;
    const QString referenceKey =
        u"reference: the screen's cached thumbnails decoded on one thread (ms)"_s;
    std::vector<double> shown;
    std::vector<double> reference;
    std::printf("\nwarm first screen, %d runs (first frame -> every tile showing; reference):",
                firstScreenRuns);
    for (int i = 1; i <= firstScreenRuns; ++i) {
        const QString phase = u"first %1"_s.arg(i);
        shown.push_back(figures[shownKey][phase].toDouble());
        reference.push_back(figures[referenceKey][phase].toDouble());
        std::printf(" %.1f/%.1f", shown.back(), reference.back());
    }
    const double a = median(shown);
    const double b = median(reference);
    std::printf("\nmedian: %.1f ms; reference %.1f ms; ratio %.2fx; tiles in view: %s\n", a, b,
                b > 0 ? a / b : 0.0,
                qPrintable(figures[u"window; columns; tiles in view"_s][u"warm"_s]));
    return 0;
}
