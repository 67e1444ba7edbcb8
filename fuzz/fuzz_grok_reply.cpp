// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// ReplyReader::readImageData as the Grok provider calls it, held to the reference reader.
#include "providers/replyreader.h"
#include "referencereader.h"
#include "replycheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString decodeFailed = QStringLiteral("Failed to decode base64 image");
    static const QString ext = QStringLiteral("jpg");
    const bool padded = size > 0 && (data[size - 1] & 1);
    const QByteArray body = ReplyCheck::body(data, size, padded);
    ReplyCheck::check(ReplyReader::readImageData(body, true, decodeFailed, ext),
                      ReferenceReader::readImageData(body, true, decodeFailed, ext));
    return 0;
}
