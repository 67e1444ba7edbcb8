#include "providers/replyreader.h"

#include "providers/strictbase64.h"

#include <QJsonDocument>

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
        if (parsed.error() == simdjson::NUMBER_ERROR) {
            // Valid JSON can hold numbers simdjson cannot (integers beyond 64 bits, say). Qt
            // reads those as doubles; re-parse its rewrite. Strings come through unchanged.
            QJsonParseError error;
            const QJsonDocument qtDocument = QJsonDocument::fromJson(body, &error);
            if (error.error == QJsonParseError::NoError) {
                m_copy = simdjson::padded_string(
                    qtDocument.toJson(QJsonDocument::Compact).toStdString());
                parsed = m_parser.parse(m_copy);
            }
        }
        if (parsed.error() == simdjson::SUCCESS) {
            auto root = parsed.value_unsafe().get_object();
            if (root.error() == simdjson::SUCCESS)
                m_root.emplace(root.value_unsafe());
        }
    }

    bool ok() const { return m_root.has_value(); }
    const object &root() const { return *m_root; }

    // The service's message when the reply is an "error" object with a string "message".
    std::optional<QString> serviceError() const
    {
        const auto error = (*m_root)["error"].get_object();
        if (error.error() != simdjson::SUCCESS)
            return std::nullopt;
        const auto message = error.value_unsafe()["message"].get_string();
        if (message.error() != simdjson::SUCCESS)
            return std::nullopt;
        const std::string_view text = message.value_unsafe();
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }

private:
    simdjson::dom::parser m_parser;
    simdjson::padded_string m_copy;
    std::optional<object> m_root;
};

// An array whose elements are all objects; anything else does not count.
std::optional<array> objectArray(simdjson::simdjson_result<element> value)
{
    const auto items = value.get_array();
    if (items.error() != simdjson::SUCCESS)
        return std::nullopt;
    const array result = items.value_unsafe();
    for (element item : result) {
        if (!item.is_object())
            return std::nullopt;
    }
    return result;
}

std::optional<element> firstObject(simdjson::simdjson_result<element> value)
{
    const std::optional<array> items = objectArray(value);
    if (!items || items->size() == 0)
        return std::nullopt;
    return *items->begin();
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
    const std::optional<element> candidate = firstObject(document.root()["candidates"]);
    if (!candidate)
        return noImage;
    const auto content = (*candidate)["content"].get_object();
    if (content.error() != simdjson::SUCCESS)
        return noImage;
    const std::optional<array> parts = objectArray(content.value_unsafe()["parts"]);
    if (!parts)
        return noImage;

    // Only the first part that names "inlineData" is looked at, whatever its value.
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

    const std::optional<element> first = firstObject(document.root()["data"]);
    if (!first)
        return ProviderError::invalidResponse(noImageText());
    const auto b64 = (*first)["b64_json"].get_string();
    if (b64.error() != simdjson::SUCCESS)
        return ProviderError::invalidResponse(noImageText());
    std::string_view text = b64.value_unsafe();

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
