// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "providers/imageresult.h"
#include "providers/picturecheck.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

// Shared by the reply fuzzers: what a reader gave must be what the reference gave, and whatever
// it gave must be something the app can show.
namespace ReplyCheck {

inline void fail(const char *what, const ImageResult &actual)
{
    std::fprintf(stderr, "reply check failed: %s (reader said: %s)\n", what,
                 actual.ok() ? "a picture" : qPrintable(actual.error().errorDescription()));
    std::abort();
}

inline bool knownFormat(const QByteArray &bytes)
{
    return PictureCheck::format(bytes) != PictureCheck::Format::Unknown;
}

// The reply as the app receives it: with room for the parser's padding, as ServiceClient gives
// it, or without, as a copy would be.
inline QByteArray body(const uint8_t *data, size_t size, bool padded)
{
    QByteArray bytes;
    if (padded)
        bytes.reserve(qsizetype(size) + 64);
    bytes.append(reinterpret_cast<const char *>(data), qsizetype(size));
    return bytes;
}

inline void check(const ImageResult &actual, const std::optional<ImageResult> &expected)
{
    if (actual.ok()) {
        if (actual.image().bytes.isEmpty() || !knownFormat(actual.image().bytes))
            fail("a picture in no known format was let through", actual);
        if (actual.image().ext != u"png" && actual.image().ext != u"jpg")
            fail("an extension other than png or jpg", actual);
    } else {
        if (actual.error().kind() == ProviderError::Kind::NetworkError)
            fail("a network error from reading", actual);
        if (actual.error().message().size() > ProviderError::maxMessageLength + 1)
            fail("a message longer than the cap", actual);
        if (actual.error().detail().text().size() > StatusDetail::maxLength + 1)
            fail("a detail longer than the cap", actual);
    }
    if (!expected)
        return;
    if (expected->ok()) {
        if (!actual.ok() || actual.image().bytes != expected->image().bytes ||
            actual.image().ext != expected->image().ext)
            fail("not the reference's picture", actual);
        return;
    }
    if (actual.ok() || !(actual.error() == expected->error())) {
        std::fprintf(stderr, "reference said: %s\n",
                     qPrintable(expected->error().errorDescription()));
        fail("not the reference's error", actual);
    }
}

} // namespace ReplyCheck
