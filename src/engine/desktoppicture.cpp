#include "engine/desktoppicture.h"

#include "base/whenfinished.h"
#include "platform/desktopbackground.h"

#include <QGuiApplication>
#include <QPromise>
#include <QScreen>

using namespace Qt::StringLiterals;

DesktopPicture::DesktopPicture(std::unique_ptr<DesktopBackground> desktop, QObject *parent)
    : QObject(parent)
    , m_desktop(std::move(desktop))
{}

DesktopPicture::~DesktopPicture() = default;

QFuture<StatusLine> DesktopPicture::apply(const QUrl &url, const QUrl &listedAs)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QtFuture::makeReadyFuture(StatusLine{u"No screen found"_s, true});
    if (!m_desktop)
        return QtFuture::makeReadyFuture(
            StatusLine{u"Failed: no desktop to set the picture on"_s, true});

    auto promise = std::make_shared<QPromise<StatusLine>>();
    promise->start();
    QFuture<StatusLine> done = promise->future();
    whenFinished(
        m_desktop->setPicture(url.toLocalFile(), screen->name()), this,
        [this, promise, shown = listedAs.isEmpty() ? url : listedAs](
            const std::optional<DesktopOutcome> &outcome) {
            // What the desktop says beyond its one line (what it fell back to, all it looked
            // for) goes beneath the status.
            if (outcome && outcome->ok) {
                emit applied(shown);
                promise->addResult(
                    StatusLine{u"Wallpaper set!"_s, false, StatusDetail(outcome->detail)});
            } else if (outcome)
                promise->addResult(StatusLine{u"Failed: "_s + outcome->description, true,
                                              StatusDetail(outcome->detail)});
            else
                promise->addResult(StatusLine{u"Failed: the desktop did not answer"_s, true});
            promise->finish();
        });
    return done;
}
