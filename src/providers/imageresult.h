// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "providers/providererror.h"

#include <QByteArray>
#include <QString>

#include <variant>

// A picture exactly as a service delivered it, and the extension to store it under ("png", "jpg").
struct GeneratedImage
{
    QByteArray bytes;
    QString ext;
};

// The outcome of one request for a picture: the picture, or why there is none.
class ImageResult
{
public:
    ImageResult(GeneratedImage image)
        : m_value(std::move(image))
    {}
    ImageResult(ProviderError error)
        : m_value(std::move(error))
    {}

    bool ok() const { return std::holds_alternative<GeneratedImage>(m_value); }
    const GeneratedImage &image() const { return std::get<GeneratedImage>(m_value); }
    const ProviderError &error() const { return std::get<ProviderError>(m_value); }

private:
    std::variant<GeneratedImage, ProviderError> m_value;
};
