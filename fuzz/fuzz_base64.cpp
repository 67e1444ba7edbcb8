// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// StrictBase64::decode: every text it accepts is the one canonical encoding of what it yields,
// and the canonical encoding of any bytes is accepted.
#include "providers/strictbase64.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    if (const std::optional<QByteArray> decoded = StrictBase64::decode(text)) {
        if (decoded->toBase64() != QByteArray(text.data(), qsizetype(text.size()))) {
            std::fprintf(stderr, "accepted a text that is not the canonical encoding\n");
            std::abort();
        }
    }
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray encoded = bytes.toBase64();
    const std::optional<QByteArray> back =
        StrictBase64::decode(std::string_view(encoded.constData(), size_t(encoded.size())));
    if (!back || *back != bytes) {
        std::fprintf(stderr, "refused or changed the encoding of %zu bytes\n", size);
        std::abort();
    }
    return 0;
}
