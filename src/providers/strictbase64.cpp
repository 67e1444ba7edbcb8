// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "providers/strictbase64.h"

#include <array>
#include <cstdint>

namespace {
constexpr std::uint32_t Invalid = 0xFFFFFFFFu;

// One table per position in a quad, each holding the sextet already shifted into place, so a
// quad decodes with four loads and one OR; any invalid character sets the top byte.
struct Tables
{
    std::array<std::array<std::uint32_t, 256>, 4> shifted;
};

constexpr Tables makeTables()
{
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Tables tables{};
    for (auto &table : tables.shifted)
        table.fill(Invalid);
    for (std::uint32_t i = 0; i < alphabet.size(); ++i) {
        const auto c = static_cast<unsigned char>(alphabet[i]);
        tables.shifted[0][c] = i << 18;
        tables.shifted[1][c] = i << 12;
        tables.shifted[2][c] = i << 6;
        tables.shifted[3][c] = i;
    }
    return tables;
}

constexpr Tables tables = makeTables();

inline std::uint32_t quad(const unsigned char *p)
{
    return tables.shifted[0][p[0]] | tables.shifted[1][p[1]] | tables.shifted[2][p[2]] |
           tables.shifted[3][p[3]];
}
} // namespace

std::optional<QByteArray> StrictBase64::decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    if (text.empty())
        return QByteArray();

    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t quads = text.size() / 4;
    std::size_t padding = 0;
    if (in[text.size() - 1] == '=')
        padding = in[text.size() - 2] == '=' ? 2 : 1;

    QByteArray out(static_cast<qsizetype>(quads * 3 - padding), Qt::Uninitialized);
    auto *dst = reinterpret_cast<unsigned char *>(out.data());

    // Full quads; the last one is handled below because it may carry padding.
    std::uint32_t invalid = 0;
    for (std::size_t q = 0; q + 1 < quads; ++q) {
        const std::uint32_t v = quad(in + q * 4);
        invalid |= v;
        dst[0] = static_cast<unsigned char>(v >> 16);
        dst[1] = static_cast<unsigned char>(v >> 8);
        dst[2] = static_cast<unsigned char>(v);
        dst += 3;
    }
    if (invalid & 0xFF000000u)
        return std::nullopt;

    const unsigned char *last = in + (quads - 1) * 4;
    unsigned char tail[4] = {last[0], last[1], last[2], last[3]};
    // Padding stands in for "A" (zero bits); "=" anywhere else stays invalid.
    for (std::size_t i = 4 - padding; i < 4; ++i)
        tail[i] = 'A';
    const std::uint32_t v = quad(tail);
    if (v & 0xFF000000u)
        return std::nullopt;
    // The bits after the last whole byte must be zero: "AB==" and "Zm9=" name no byte string,
    // and accepting them would let several texts stand for the same bytes.
    const std::uint32_t leftOver = padding == 2 ? 0xFFFFu : padding == 1 ? 0xFFu : 0u;
    if (v & leftOver)
        return std::nullopt;
    dst[0] = static_cast<unsigned char>(v >> 16);
    if (padding < 2)
        dst[1] = static_cast<unsigned char>(v >> 8);
    if (padding < 1)
        dst[2] = static_cast<unsigned char>(v);
    return out;
}
