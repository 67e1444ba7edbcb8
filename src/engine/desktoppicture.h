// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/statusline.h"

#include <QFuture>
#include <QObject>
#include <QUrl>

#include <memory>

class DesktopBackground;

// Makes a stored picture the desktop picture of the primary screen, and words the outcome for
// the status line.
class DesktopPicture : public QObject
{
    Q_OBJECT

public:
    // Without a backend every attempt fails with a plain description.
    explicit DesktopPicture(std::unique_ptr<DesktopBackground> desktop, QObject *parent = nullptr);
    ~DesktopPicture() override;

    // Larger picture files are refused before they are read.
    static constexpr qint64 maxFileBytes = qint64(256) * 1024 * 1024;

    // Call on the main thread; the future finishes there with a status, or is cancelled when
    // this object goes first. `listedAs`, when given, is the gallery's picture that `url` is a
    // copy of: applied() names it.
    QFuture<StatusLine> apply(const QUrl &url, const QUrl &listedAs = {});
    // The same for a file this app may not have made (anything applied from the gallery): it is
    // read and checked on a worker thread first (PictureCheck), and one that cannot be used is
    // refused with a status instead of reaching the desktop.
    QFuture<StatusLine> applyChecked(const QUrl &url);

signals:
    // The desktop now shows this picture.
    void applied(const QUrl &url);

private:
    std::unique_ptr<DesktopBackground> m_desktop;
};
