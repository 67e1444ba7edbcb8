// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "providers/grokprovider.h"

GrokProvider::GrokProvider(NetworkAccess network, std::chrono::milliseconds timeout)
    : ImageGenerationsProvider(
          {.name = QStringLiteral("Grok"),
           .id = QStringLiteral("grok"),
           .models = {{QStringLiteral("grok-imagine-image"), QStringLiteral("Imagine")},
                      {QStringLiteral("grok-imagine-image-pro"), QStringLiteral("Imagine Pro")}},
           .defaultBase = QStringLiteral("https://api.x.ai"),
           .fixedMembers = {{QStringLiteral("response_format"), QStringLiteral("b64_json")},
                            {QStringLiteral("n"), 1},
                            {QStringLiteral("aspect_ratio"), QStringLiteral("16:9")}},
           .stripDataUrl = true,
           .decodeFailed = QStringLiteral("Failed to decode base64 image"),
           .ext = QStringLiteral("jpg")},
          std::move(network), timeout)
{}
