// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "providers/openaiprovider.h"

OpenAIProvider::OpenAIProvider(NetworkAccess network, std::chrono::milliseconds timeout)
    : ImageGenerationsProvider(
          {.name = QStringLiteral("OpenAI"),
           .id = QStringLiteral("openai"),
           .models = {{QStringLiteral("gpt-image-1"), QStringLiteral("GPT Image 1")},
                      {QStringLiteral("gpt-image-1.5"), QStringLiteral("GPT Image 1.5")},
                      {QStringLiteral("gpt-image-1-mini"), QStringLiteral("GPT Image 1 Mini")}},
           .defaultBase = QStringLiteral("https://api.openai.com"),
           .fixedMembers = {{QStringLiteral("size"), QStringLiteral("1536x1024")},
                            {QStringLiteral("quality"), QStringLiteral("high")},
                            {QStringLiteral("output_format"), QStringLiteral("png")},
                            {QStringLiteral("background"), QStringLiteral("opaque")},
                            {QStringLiteral("moderation"), QStringLiteral("low")}},
           // Undecodable text here is simply no picture; no data-URL prefix is stripped.
           .stripDataUrl = false,
           .decodeFailed = QStringLiteral("No image in response"),
           .ext = QStringLiteral("png")},
          std::move(network), timeout)
{}
