// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "providers/imageresult.h"

#include <QByteArray>
#include <QString>

// Takes the one picture out of a service's reply body. Safe to call on any thread.
//
// The body is read in place, so the picture's Base64 text goes straight from the reply bytes to
// the decoded bytes, and a reply takes little more memory than itself and its picture. Bodies
// with at least padding() bytes of spare capacity are not copied. Bytes whose signature names no
// image format known here are refused, so nothing that is no picture is ever stored. A reply
// without a picture hands on what the service said instead, as the error's detail.
class ReplyReader
{
public:
    // The failure texts differ between the Gemini provider and the upscale request.
    struct GeminiTexts
    {
        QString parseFailed;
        QString apiErrorPrefix;
        QString noImage;
        // Bytes that decode but are no picture in a format known here.
        QString unknownFormat;
    };
    static GeminiTexts providerTexts();
    // The same reply read for the 4K upscale.
    static GeminiTexts upscaleTexts();

    // "generateContent": candidates[0].content.parts -> the first part with "inlineData" that is
    // not marked "thought": true (Gemini 3 sends drafts of its thinking phase so).
    // `model` is the id the request named: a reply saying the service does not know it marks the
    // error with it (ProviderError::unknownModel).
    static ImageResult readGemini(const QByteArray &body, const GeminiTexts &texts,
                                  const QString &model = {});

    // Image-generation endpoints: data[0].b64_json. `stripDataUrl` drops a "...base64," prefix;
    // `decodeFailed` is the text for Base64 that does not decode.
    static ImageResult readImageData(const QByteArray &body, bool stripDataUrl,
                                     const QString &decodeFailed, const QString &ext,
                                     const QString &model = {});

    static qsizetype padding();
};
