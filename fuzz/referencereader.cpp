// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "referencereader.h"

#include "providers/picturecheck.h"
#include "providers/replydetail.h"
#include "providers/strictbase64.h"

#include <simdjson.h>
#include <string_view>

namespace {
using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::object;

// Parsed, or why not; nothing when the DOM parser cannot tell.
struct Parsed
{
    std::optional<object> root;
    bool undecided = false;
};

Parsed parse(simdjson::dom::parser &parser, const QByteArray &body)
{
    Parsed parsed;
    const auto result = parser.parse(body.constData(), size_t(body.size()));
    if (result.error() == simdjson::NUMBER_ERROR || result.error() == simdjson::DEPTH_ERROR) {
        parsed.undecided = true;
        return parsed;
    }
    if (result.error() != simdjson::SUCCESS)
        return parsed;
    const auto root = result.value_unsafe().get_object();
    if (root.error() == simdjson::SUCCESS)
        parsed.root = root.value_unsafe();
    return parsed;
}

std::optional<QString> serviceError(const object &root)
{
    const auto error = root["error"].get_object();
    if (error.error() != simdjson::SUCCESS)
        return std::nullopt;
    const auto message = error.value_unsafe()["message"].get_string();
    if (message.error() != simdjson::SUCCESS)
        return std::nullopt;
    const std::string_view text = message.value_unsafe();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::optional<std::string_view> stringAt(simdjson::simdjson_result<element> value)
{
    const auto text = value.get_string();
    if (text.error() != simdjson::SUCCESS)
        return std::nullopt;
    return text.value_unsafe();
}

// The first RetryInfo's "retryDelay" among the error object's "details".
std::optional<std::string_view> retryDelay(const object &root)
{
    const auto details = root["error"]["details"].get_array();
    if (details.error() != simdjson::SUCCESS)
        return std::nullopt;
    for (element entry : details.value_unsafe()) {
        if (!entry.is_object())
            continue;
        const auto type = stringAt(entry["@type"]);
        const auto delay = stringAt(entry["retryDelay"]);
        if (type && delay && ReplyDetail::isRetryInfo(*type))
            return delay;
    }
    return std::nullopt;
}

// Bytes whose signature names no known picture format are refused, with what the reply said.
ImageResult picture(const QByteArray &bytes, const QString &ext, const QString &unknownFormat,
                    const StatusDetail &detail)
{
    if (PictureCheck::format(bytes) == PictureCheck::Format::Unknown)
        return ProviderError::invalidResponse(unknownFormat).withDetail(detail);
    return GeneratedImage{bytes, ext};
}

std::optional<array> objectArray(simdjson::simdjson_result<element> value)
{
    const auto items = value.get_array();
    if (items.error() != simdjson::SUCCESS)
        return std::nullopt;
    for (element item : items.value_unsafe()) {
        if (!item.is_object())
            return std::nullopt;
    }
    return items.value_unsafe();
}

std::optional<element> firstObject(simdjson::simdjson_result<element> value)
{
    const std::optional<array> items = objectArray(value);
    if (!items || items->size() == 0)
        return std::nullopt;
    return *items->begin();
}
} // namespace

std::optional<ImageResult> ReferenceReader::readGemini(const QByteArray &body,
                                                       const ReplyReader::GeminiTexts &texts)
{
    simdjson::dom::parser parser;
    const Parsed parsed = parse(parser, body);
    if (parsed.undecided)
        return std::nullopt;
    if (!parsed.root)
        return ImageResult(ProviderError::invalidResponse(texts.parseFailed));
    const object &root = *parsed.root;
    ReplyDetail::Gemini said;
    if (const auto message = serviceError(root)) {
        said.retryDelay = retryDelay(root);
        return ImageResult(ProviderError::apiError(texts.apiErrorPrefix + *message)
                               .withDetail(ReplyDetail::retryHint(said)));
    }

    const auto feedback = root["promptFeedback"].get_object();
    if (feedback.error() == simdjson::SUCCESS) {
        said.blockReason = stringAt(feedback.value_unsafe()["blockReason"]);
        said.blockReasonMessage = stringAt(feedback.value_unsafe()["blockReasonMessage"]);
    }
    const std::optional<element> candidate = firstObject(root["candidates"]);
    std::optional<array> parts;
    if (candidate) {
        said.finishReason = stringAt((*candidate)["finishReason"]);
        said.finishMessage = stringAt((*candidate)["finishMessage"]);
        const auto content = (*candidate)["content"].get_object();
        if (content.error() == simdjson::SUCCESS)
            parts = objectArray(content.value_unsafe()["parts"]);
    }
    // Every part is looked at for its words; only the first picture that is no thought counts.
    std::optional<element> chosen;
    if (parts) {
        for (element part : *parts) {
            const auto thought = part["thought"].get_bool();
            if (thought.error() == simdjson::SUCCESS && thought.value_unsafe())
                continue;
            if (const auto text = stringAt(part["text"]))
                said.addText(*text);
            if (!chosen && part["inlineData"].error() == simdjson::SUCCESS)
                chosen = part;
        }
    }
    const StatusDetail detail = ReplyDetail::refusal(said);
    const ImageResult noImage(ProviderError::invalidResponse(texts.noImage).withDetail(detail));
    if (!chosen)
        return noImage;
    const auto picturePart = (*chosen)["inlineData"].get_object();
    if (picturePart.error() != simdjson::SUCCESS)
        return noImage;
    const auto data = stringAt(picturePart.value_unsafe()["data"]);
    const auto mimeType = stringAt(picturePart.value_unsafe()["mimeType"]);
    if (!data || !mimeType)
        return noImage;
    std::optional<QByteArray> bytes = StrictBase64::decode(*data);
    if (!bytes)
        return noImage;
    const bool png = mimeType->find("png") != std::string_view::npos;
    return picture(*bytes, png ? QStringLiteral("png") : QStringLiteral("jpg"), texts.unknownFormat,
                   detail);
}

std::optional<ImageResult> ReferenceReader::readImageData(const QByteArray &body, bool stripDataUrl,
                                                          const QString &decodeFailed,
                                                          const QString &ext)
{
    simdjson::dom::parser parser;
    const Parsed parsed = parse(parser, body);
    if (parsed.undecided)
        return std::nullopt;
    const QString noImage = QStringLiteral("No image in response");
    if (!parsed.root)
        return ImageResult(
            ProviderError::invalidResponse(QStringLiteral("Failed to parse response")));
    const object &root = *parsed.root;
    if (const auto message = serviceError(root))
        return ImageResult(ProviderError::apiError(*message));
    ReplyDetail::ImageData said;
    said.error = stringAt(root["error"]);
    said.code = stringAt(root["code"]);
    said.blockReason = stringAt(root["block_reason"]);
    const std::optional<element> first = firstObject(root["data"]);
    if (first) {
        const auto moderation = (*first)["respect_moderation"].get_bool();
        said.refusedByModeration =
            moderation.error() == simdjson::SUCCESS && !moderation.value_unsafe();
    }
    const StatusDetail detail = ReplyDetail::noPicture(said);
    if (!first)
        return ImageResult(ProviderError::invalidResponse(noImage).withDetail(detail));
    const auto b64 = stringAt((*first)["b64_json"]);
    if (!b64)
        return ImageResult(ProviderError::invalidResponse(noImage).withDetail(detail));
    std::string_view text = *b64;
    if (stripDataUrl) {
        const auto comma = text.find(',');
        if (comma != std::string_view::npos &&
            text.substr(0, comma).find("base64") != std::string_view::npos)
            text.remove_prefix(comma + 1);
    }
    std::optional<QByteArray> bytes = StrictBase64::decode(text);
    if (!bytes)
        return ImageResult(ProviderError::invalidResponse(decodeFailed).withDetail(detail));
    return picture(*bytes, ext, QStringLiteral("Unknown image format"), detail);
}
