// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// KeyFile::parse: never more than it was given, and what it keeps survives being written back.
#include "storage/keyfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const KeyFile file = KeyFile::parse(bytes);
    if (file.damaged && !file.keys.isEmpty()) {
        std::fprintf(stderr, "a damaged file yielded keys\n");
        std::abort();
    }
    if (bytes.isEmpty() && file.damaged) {
        std::fprintf(stderr, "an empty file counted as damaged\n");
        std::abort();
    }
    const KeyFile again = KeyFile::parse(KeyFile::serialize(file.keys));
    if (again.damaged || again.keys != file.keys) {
        std::fprintf(stderr, "the keys did not survive a rewrite\n");
        std::abort();
    }
    return 0;
}
