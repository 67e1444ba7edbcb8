// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "providers/modellistresult.h"

#include <QByteArray>

// xAI's GET /v1/image-generation-models reply: {"models": [{"id", "aliases": [...],
// "output_modalities": ["image"], ...}]}. Every entry is an image model; one whose modalities
// are given and name no image is left out.
class XaiModelListReader
{
public:
    static ModelListResult read(const QByteArray &body);
};
