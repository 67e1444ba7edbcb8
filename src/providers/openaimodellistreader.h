// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "providers/modellistresult.h"

#include <QByteArray>

// OpenAI's GET /v1/models reply: {"object": "list", "data": [{"id", "created", "owned_by",
// "shutdown_date": "YYYY-MM-DD" or null}]}. Picture models are the "gpt-image" family, the ones
// the images/generations request is made for. The list also names models past their shutdown.
class OpenAIModelListReader
{
public:
    static ModelListResult read(const QByteArray &body);
};
