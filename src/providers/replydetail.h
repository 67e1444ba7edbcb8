// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "base/statusdetail.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// Words the services' replies hold beside the parts the fixed texts describe, gathered by the
// reply readers as they walk a reply and worded here, in one place per service. The views point
// into the reply (or its parser) and live no longer than it.
class ReplyDetail
{
public:
    // What a Gemini reply says of itself besides the picture.
    struct Gemini
    {
        // promptFeedback: why the prompt was refused before anything was made.
        std::optional<std::string_view> blockReason;
        std::optional<std::string_view> blockReasonMessage;
        // The first candidate: why it stopped.
        std::optional<std::string_view> finishReason;
        std::optional<std::string_view> finishMessage;
        // Its text parts that are no thoughts, in order; see addText().
        std::vector<std::string_view> texts;
        std::size_t textBytes = 0;
        // error.details[]: the RetryInfo's "retryDelay", e.g. "30s" or "2.46s".
        std::optional<std::string_view> retryDelay;

        // Takes text parts until they hold more than a detail can show; the rest is left.
        void addText(std::string_view text);
    };

    // What an image-generations reply says instead of a picture.
    struct ImageData
    {
        // A top-level "error" that is a string (xAI's own form), and the "code" beside it.
        std::optional<std::string_view> error;
        std::optional<std::string_view> code;
        // data[0] carries "respect_moderation": false.
        bool refusedByModeration = false;
        // xAI's top-level "block_reason": why input moderation refused the prompt.
        std::optional<std::string_view> blockReason;
    };

    // Whether an error's "details" entry of this "@type" says when to try again.
    static bool isRetryInfo(std::string_view type);

    // For a Gemini reply without a picture: the refusal and the model's own words.
    static StatusDetail refusal(const Gemini &reply);
    // For a Gemini service error: when to try again.
    static StatusDetail retryHint(const Gemini &reply);
    // For an image-generations reply without a picture.
    static StatusDetail noPicture(const ImageData &reply);
    // For a service that does not know `model` (ProviderError::unknownModel): which model, and
    // the one its docs name instead, with the action that sets it for `target` (a provider id, or
    // StatusDetail::upscaleTarget). `service` is a provider id, `serviceName` its display name.
    static StatusDetail retiredModel(const QString &service, const QString &serviceName,
                                     const QString &target, const QString &model);
    // For a service that did not take the key: where to fix it, with the action that opens the
    // settings at that key. `service` is a provider id.
    static StatusDetail rejectedKey(const QString &service, const QString &serviceName);
    // For a service that takes no more requests for now (HTTP 429): when to try again, from its
    // Retry-After when it sent one.
    static StatusDetail rateLimited(const QString &serviceName, std::optional<double> seconds);
    // Whether `error` says the service did not take the key: HTTP 401 or 403, or words that say
    // so (Gemini answers a bad key with 400).
    static bool saysKeyRejected(int httpStatus, const QString &message);
};
