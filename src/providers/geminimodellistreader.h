// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "providers/modellistresult.h"

#include <QByteArray>

// A page of Gemini's models.list reply: {"models": [{"name": "models/<id>", "displayName",
// "supportedGenerationMethods": [...]}], "nextPageToken"}. Picture models are those that take
// generateContent and whose id names them an image model ("-image"), as Gemini names them.
class GeminiModelListReader
{
public:
    static constexpr int pageSize = 1000;
    static ModelListResult read(const QByteArray &body);
    // Whether a model of this id and these methods makes pictures through generateContent.
    static bool makesPictures(const QString &id, const QStringList &methods);
};
