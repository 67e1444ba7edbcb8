// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "providers/imagegenerationsprovider.h"
#include "providers/networkaccess.h"

#include <chrono>

// xAI's image generations: one 16:9 picture as Base64, bare or as a data URL, stored as "jpg".
class GrokProvider : public ImageGenerationsProvider
{
public:
    // Without a network the provider only describes itself; generate() then fails at once.
    explicit GrokProvider(NetworkAccess network = {},
                          std::chrono::milliseconds timeout = std::chrono::seconds(120));
};
