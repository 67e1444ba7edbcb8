#include "replyreader.h"

#include "strictbase64.h"

#include <optional>
#include <simdjson.h>
#include <string_view>

namespace {
using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::object;

QString parseFailedText()
{
    return QStringLiteral("Failed to parse response");
}

QString noImageText()
{
    return QStringLiteral("No image in response");
}

// Parses `body` as a JSON object. simdjson reads up to SIMDJSON_PADDING bytes past the end, so a
// body without that much spare capacity is copied into a padded buffer first.
class Document
{
public:
    explicit Document(const QByteArray &body)
    {
        const auto spare = body.capacity() - body.size();
        simdjson::simdjson_result<element> parsed;
        if (spare >= qsizetype(simdjson::SIMDJSON_PADDING) && !body.isNull()) {
            parsed = m_parser.parse(reinterpret_cast<const uint8_t *>(body.constData()),
                                    size_t(body.size()), false);
        } else {
            m_copy = simdjson::padded_string(body.constData(), size_t(body.size()));
            parsed = m_parser.parse(m_copy);
        }
        element root;
        if (parsed.get(root) == simdjson::SUCCESS &&
            root.get_object().get(m_root) == simdjson::SUCCESS)
            m_ok = true;
    }

    bool ok() const { return m_ok; }
    object root() const { return m_root; }

    // The service's message when the reply is an "error" object with a string "message".
    std::optional<QString> serviceError() const
    {
        object error;
        std::string_view message;
        if (m_root["error"].get_object().get(error) != simdjson::SUCCESS)
            return std::nullopt;
        if (error["message"].get_string().get(message) != simdjson::SUCCESS)
            return std::nullopt;
        return QString::fromUtf8(message.data(), qsizetype(message.size()));
    }

private:
    simdjson::dom::parser m_parser;
    simdjson::padded_string m_copy;
    object m_root;
    bool m_ok = false;
};

// An array whose elements are all objects; anything else does not count.
std::optional<array> objectArray(simdjson::simdjson_result<element> value)
{
    array result;
    if (value.get_array().get(result) != simdjson::SUCCESS)
        return std::nullopt;
    for (element item : result) {
        if (!item.is_object())
            return std::nullopt;
    }
    return result;
}

std::optional<object> firstObject(simdjson::simdjson_result<element> value)
{
    const std::optional<array> items = objectArray(value);
    if (!items || items->size() == 0)
        return std::nullopt;
    return object((*items->begin()).get_object().value_unsafe());
}
} // namespace

ReplyReader::GeminiTexts ReplyReader::providerTexts()
{
    return {parseFailedText(), QString(), noImageText()};
}

qsizetype ReplyReader::padding()
{
    return simdjson::SIMDJSON_PADDING;
}

ImageResult ReplyReader::readGemini(const QByteArray &body, const GeminiTexts &texts)
{
    const Document document(body);
    if (!document.ok())
        return ProviderError::invalidResponse(texts.parseFailed);
    if (const auto message = document.serviceError())
        return ProviderError::apiError(texts.apiErrorPrefix + *message);

    const ProviderError noImage = ProviderError::invalidResponse(texts.noImage);
    const std::optional<object> candidate = firstObject(document.root()["candidates"]);
    if (!candidate)
        return noImage;
    object content;
    if ((*candidate)["content"].get_object().get(content) != simdjson::SUCCESS)
        return noImage;
    const std::optional<array> parts = objectArray(content["parts"]);
    if (!parts)
        return noImage;

    // Only the first part that names "inlineData" is looked at, whatever its value.
    for (element part : *parts) {
        element inlineData;
        if (part.get_object().value_unsafe()["inlineData"].get(inlineData) != simdjson::SUCCESS)
            continue;
        object picture;
        std::string_view data;
        std::string_view mimeType;
        if (inlineData.get_object().get(picture) != simdjson::SUCCESS ||
            picture["data"].get_string().get(data) != simdjson::SUCCESS ||
            picture["mimeType"].get_string().get(mimeType) != simdjson::SUCCESS)
            return noImage;
        std::optional<QByteArray> bytes = StrictBase64::decode(data);
        if (!bytes)
            return noImage;
        const bool png = mimeType.find("png") != std::string_view::npos;
        return GeneratedImage{std::move(*bytes),
                              png ? QStringLiteral("png") : QStringLiteral("jpg")};
    }
    return noImage;
}

ImageResult ReplyReader::readImageData(const QByteArray &body, bool stripDataUrl,
                                       const QString &decodeFailed, const QString &ext)
{
    const Document document(body);
    if (!document.ok())
        return ProviderError::invalidResponse(parseFailedText());
    if (const auto message = document.serviceError())
        return ProviderError::apiError(*message);

    const std::optional<object> first = firstObject(document.root()["data"]);
    std::string_view text;
    if (!first || (*first)["b64_json"].get_string().get(text) != simdjson::SUCCESS)
        return ProviderError::invalidResponse(noImageText());

    if (stripDataUrl) {
        const auto comma = text.find(',');
        if (comma != std::string_view::npos &&
            text.substr(0, comma).find("base64") != std::string_view::npos)
            text.remove_prefix(comma + 1);
    }
    std::optional<QByteArray> bytes = StrictBase64::decode(text);
    if (!bytes)
        return ProviderError::invalidResponse(decodeFailed);
    return GeneratedImage{std::move(*bytes), ext};
}
