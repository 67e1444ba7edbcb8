// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/desktoppicture.h"

#include "base/whenfinished.h"
#include "platform/desktopbackground.h"
#include "providers/picturecheck.h"
#include "storage/picturedecoder.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPromise>
#include <QScreen>
#include <QtConcurrent>

#include <optional>

using namespace Qt::StringLiterals;

DesktopPicture::DesktopPicture(std::unique_ptr<DesktopBackground> desktop, QObject *parent)
    : QObject(parent)
    , m_desktop(std::move(desktop))
{}

DesktopPicture::~DesktopPicture() = default;

namespace {
// Why the file cannot be used; nothing when it can, or when it cannot be read at all (missing,
// no regular file): the desktop then says so in its own words, as for any other file.
std::optional<QString> problemOf(const QString &path)
{
    if (QFileInfo(path).size() > DesktopPicture::maxFileBytes)
        return u"the file is larger than %1 MiB"_s.arg(DesktopPicture::maxFileBytes >> 20);
    const std::optional<QByteArray> bytes =
        PictureDecoder::readBytes(path, DesktopPicture::maxFileBytes);
    if (!bytes)
        return std::nullopt;
    return PictureCheck::problem(*bytes);
}
} // namespace

QFuture<StatusLine> DesktopPicture::applyChecked(const QUrl &url)
{
    auto promise = std::make_shared<QPromise<StatusLine>>();
    promise->start();
    QFuture<StatusLine> done = promise->future();
    whenFinished(
        QtConcurrent::run([path = url.toLocalFile()] { return problemOf(path); }), this,
        [this, promise, url](const std::optional<std::optional<QString>> &problem) {
            if (problem && *problem) {
                promise->addResult(
                    StatusLine{u"Failed: the picture cannot be used: "_s + **problem, true});
                promise->finish();
                return;
            }
            whenFinished(apply(url), this, [promise](const std::optional<StatusLine> &applied) {
                promise->addResult(
                    applied.value_or(StatusLine{u"Failed: the desktop did not answer"_s, true}));
                promise->finish();
            });
        });
    return done;
}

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
