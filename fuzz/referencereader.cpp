#include "referencereader.h"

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
    if (const auto message = serviceError(*parsed.root))
        return ImageResult(ProviderError::apiError(texts.apiErrorPrefix + *message));

    const ImageResult noImage(ProviderError::invalidResponse(texts.noImage));
    const std::optional<element> candidate = firstObject((*parsed.root)["candidates"]);
    if (!candidate)
        return noImage;
    const auto content = (*candidate)["content"].get_object();
    if (content.error() != simdjson::SUCCESS)
        return noImage;
    const std::optional<array> parts = objectArray(content.value_unsafe()["parts"]);
    if (!parts)
        return noImage;
    for (element part : *parts) {
        const auto inlineData = part["inlineData"];
        if (inlineData.error() != simdjson::SUCCESS)
            continue;
        const auto picture = inlineData.get_object();
        if (picture.error() != simdjson::SUCCESS)
            return noImage;
        const auto data = picture.value_unsafe()["data"].get_string();
        const auto mimeType = picture.value_unsafe()["mimeType"].get_string();
        if (data.error() != simdjson::SUCCESS || mimeType.error() != simdjson::SUCCESS)
            return noImage;
        std::optional<QByteArray> bytes = StrictBase64::decode(data.value_unsafe());
        if (!bytes)
            return noImage;
        const bool png = mimeType.value_unsafe().find("png") != std::string_view::npos;
        return ImageResult(
            GeneratedImage{*bytes, png ? QStringLiteral("png") : QStringLiteral("jpg")});
    }
    return noImage;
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
    if (const auto message = serviceError(*parsed.root))
        return ImageResult(ProviderError::apiError(*message));
    const std::optional<element> first = firstObject((*parsed.root)["data"]);
    if (!first)
        return ImageResult(ProviderError::invalidResponse(noImage));
    const auto b64 = (*first)["b64_json"].get_string();
    if (b64.error() != simdjson::SUCCESS)
        return ImageResult(ProviderError::invalidResponse(noImage));
    std::string_view text = b64.value_unsafe();
    if (stripDataUrl) {
        const auto comma = text.find(',');
        if (comma != std::string_view::npos &&
            text.substr(0, comma).find("base64") != std::string_view::npos)
            text.remove_prefix(comma + 1);
    }
    std::optional<QByteArray> bytes = StrictBase64::decode(text);
    if (!bytes)
        return ImageResult(ProviderError::invalidResponse(decodeFailed));
    return ImageResult(GeneratedImage{*bytes, ext});
}
