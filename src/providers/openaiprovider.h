// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "providers/imagegenerationsprovider.h"
#include "providers/networkaccess.h"

#include <chrono>

// OpenAI's image generations: one 1536x1024 PNG in high quality.
class OpenAIProvider : public ImageGenerationsProvider
{
public:
    // Without a network the provider only describes itself; generate() then fails at once.
    explicit OpenAIProvider(NetworkAccess network = {},
                            std::chrono::milliseconds timeout = std::chrono::seconds(120));
};
