// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "providers/imageresult.h"
#include "providers/replyreader.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The reply rules once more, read with simdjson's DOM parser, which checks a document its own way
// and copies every string out: the fuzzers hold ReplyReader to it. Nothing where the DOM parser
// cannot judge (numbers it cannot hold, nesting past its depth). What a reply says beside the
// picture is gathered here too and worded by ReplyDetail, so the details are held to it as well.
class ReferenceReader
{
public:
    static std::optional<ImageResult> readGemini(const QByteArray &body,
                                                 const ReplyReader::GeminiTexts &texts);
    static std::optional<ImageResult> readImageData(const QByteArray &body, bool stripDataUrl,
                                                    const QString &decodeFailed,
                                                    const QString &ext);
};
