// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Whether bytes are a picture a desktop can be given: in a format told by its signature (not by
// whichever Qt image plugins are installed), within a size any desktop copes with, all of its
// data there, and decoding. A picture that passes decodes in at most the memory its bounds
// allow; one that claims 100000 × 100000 pixels is refused before anything is allocated.
//
// Safe on any thread, and as slow as a full decode: never call it on the UI thread.
class PictureCheck
{
public:
    // Well above 8K; the desktops' own setters take gigabytes for the 20000 × 20000 kind.
    static constexpr int maxSide = 16384;
    static constexpr qint64 maxPixels = 150'000'000;

    enum class Format { Unknown, Png, Jpeg, Webp, Gif, Bmp };

    // The format the first bytes name.
    static Format format(const QByteArray &bytes);

    // Why the picture cannot be used, in words that follow "cannot be used: "; nothing when it
    // can.
    static std::optional<QString> problem(const QByteArray &bytes);
};
