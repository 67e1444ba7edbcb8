// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// ReplyReader::readGemini with the texts of the Gemini provider, held to the reference reader.
#include "providers/replyreader.h"
#include "referencereader.h"
#include "replycheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const ReplyReader::GeminiTexts texts = ReplyReader::providerTexts();
    // The last byte, when there is one, picks the buffer: padded in place or copied.
    const bool padded = size > 0 && (data[size - 1] & 1);
    const QByteArray body = ReplyCheck::body(data, size, padded);
    ReplyCheck::check(ReplyReader::readGemini(body, texts),
                      ReferenceReader::readGemini(body, texts));
    return 0;
}
