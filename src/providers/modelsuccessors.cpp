// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "providers/modelsuccessors.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {
struct Retired
{
    QStringView service;
    QStringView model;
    QStringView successor;
};

// Sources, read on ModelSuccessors::readOn:
// - https://ai.google.dev/gemini-api/docs/deprecations (gemini-2.5-flash-image shut down
//   October 2, 2026; gemini-3-pro-image-preview and gemini-3.1-flash-image-preview June 25, 2026,
//   in favour of gemini-3-pro-image and gemini-3.1-flash-image)
// - xAI's image generation guide as relayed by https://docs.comfy.org (grok-imagine-image-pro
//   retired May 15, 2026 for grok-imagine-image-quality, itself retired November 2, 2026 for
//   grok-imagine-image-2.0)
// - https://developers.openai.com/api/docs/deprecations (gpt-image-1 shut down October 23, 2026,
//   gpt-image-1-mini and gpt-image-1.5 December 1, 2026, the latter in favour of
//   gpt-image-2.6-sunburst or gpt-image-2.6-flare; gpt-image-1's own replacement was
//   gpt-image-1.5, so it follows that chain)
// A chain of retirements points straight at its last link.
constexpr std::array retired{
    Retired{u"gemini", u"gemini-2.5-flash-image", u"gemini-3.1-flash-image"},
    Retired{u"gemini", u"gemini-3.1-flash-image-preview", u"gemini-3.1-flash-image"},
    Retired{u"gemini", u"gemini-3-pro-image-preview", u"gemini-3-pro-image"},
    Retired{u"grok", u"grok-imagine-image-pro", u"grok-imagine-image-2.0"},
    Retired{u"grok", u"grok-imagine-image-quality", u"grok-imagine-image-2.0"},
    Retired{u"openai", u"gpt-image-1", u"gpt-image-2.6-sunburst"},
    Retired{u"openai", u"gpt-image-1.5", u"gpt-image-2.6-sunburst"},
    Retired{u"openai", u"gpt-image-1-mini", u"gpt-image-2.6-sunburst"},
};
} // namespace

std::optional<QString> ModelSuccessors::successor(const QString &service, const QString &modelId)
{
    for (const Retired &entry : retired) {
        if (entry.service == service && entry.model == modelId)
            return entry.successor.toString();
    }
    return std::nullopt;
}

std::optional<QString> ModelSuccessors::label(const QString &service, const QString &modelId)
{
    struct Named
    {
        QStringView service;
        QStringView model;
        QStringView label;
    };
    static constexpr std::array named{
        Named{u"gemini", u"gemini-3.1-flash-image", u"3.1 Flash Image"},
        Named{u"gemini", u"gemini-3-pro-image", u"3 Pro Image"},
        Named{u"grok", u"grok-imagine-image-2.0", u"Imagine 2.0"},
        Named{u"openai", u"gpt-image-2.6-sunburst", u"GPT Image 2.6 Sunburst"},
        Named{u"openai", u"gpt-image-2.6-flare", u"GPT Image 2.6 Flare"},
        Named{u"openai", u"gpt-image-2", u"GPT Image 2"},
    };
    for (const Named &entry : named) {
        if (entry.service == service && entry.model == modelId)
            return entry.label.toString();
    }
    return std::nullopt;
}

QStringList ModelSuccessors::suggestions(const QString &service)
{
    if (service == u"gemini")
        return {u"gemini-3.1-flash-image"_s, u"gemini-3-pro-image"_s};
    if (service == u"grok")
        return {u"grok-imagine-image-2.0"_s};
    if (service == u"openai")
        return {u"gpt-image-2.6-sunburst"_s, u"gpt-image-2.6-flare"_s, u"gpt-image-2"_s};
    return {};
}
