// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "providers/replyreader.h"

#include "providers/picturecheck.h"
#include "providers/replydetail.h"
#include "providers/strictbase64.h"

#include <array>
#include <optional>
#include <simdjson.h>
#include <string_view>

namespace {
namespace od = simdjson::ondemand;

// As deep as simdjson's own parsers go by default.
constexpr int maxDepth = 1024;

QString parseFailedText()
{
    return QStringLiteral("Failed to parse response");
}

QString noImageText()
{
    return QStringLiteral("No image in response");
}

// The whole reply is checked against the JSON grammar, but nothing is copied that need not be:
// a string without escapes (the picture's Base64 text above all) is read where it lies in the
// reply, and numbers are checked for their form only, so integers beyond 64 bits are fine too.
// Every value must be walked through one of these, or the document is not fully checked.
bool skip(od::value &value, int depth);

std::string_view trimmedToken(od::value &value)
{
    std::string_view token = value.raw_json_token();
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' ||
                              token.back() == '\r'))
        token.remove_suffix(1);
    return token;
}

// The text of a string value; nothing when the value is no string or its escapes are broken.
// `failed` is set when the document itself is broken.
std::optional<std::string_view> stringText(od::value &value, int depth, bool &failed)
{
    const auto type = value.type();
    if (type.error() != simdjson::SUCCESS) {
        failed = true;
        return std::nullopt;
    }
    if (type.value_unsafe() != od::json_type::string) {
        failed = !skip(value, depth);
        return std::nullopt;
    }
    const std::string_view token = trimmedToken(value);
    // The first stage has already checked the UTF-8 and that no control character is raw. The
    // string is taken all the same: one left for simdjson to skip would let a ':' after it pass
    // as if the string were a key.
    if (token.size() >= 2 && token.front() == '"' && token.back() == '"' &&
        token.find('\\') == std::string_view::npos) {
        od::raw_json_string raw;
        if (value.get_raw_json_string().get(raw) != simdjson::SUCCESS) {
            failed = true;
            return std::nullopt;
        }
        return token.substr(1, token.size() - 2);
    }
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) {
        failed = true;
        return std::nullopt;
    }
    return text;
}

bool isNumber(std::string_view token)
{
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < token.size() && token[i] >= '0' && token[i] <= '9')
            ++i;
        return i > start;
    };
    if (i < token.size() && token[i] == '-')
        ++i;
    if (i < token.size() && token[i] == '0')
        ++i;
    else if (!digits())
        return false;
    if (i < token.size() && token[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == token.size();
}

// Calls `onField(key, value)` for each member; it returns false when the document is broken.
template<typename OnField> bool forEachField(od::value &value, int depth, OnField onField)
{
    od::object object;
    if (depth > maxDepth || value.get_object().get(object) != simdjson::SUCCESS)
        return false;
    for (auto field : object) {
        std::string_view key;
        if (field.error() != simdjson::SUCCESS ||
            field.value_unsafe().unescaped_key().get(key) != simdjson::SUCCESS)
            return false;
        if (!onField(key, field.value_unsafe().value()))
            return false;
    }
    return true;
}

// Calls `onElement(index, value)` for each element.
template<typename OnElement> bool forEachElement(od::value &value, int depth, OnElement onElement)
{
    od::array array;
    if (depth > maxDepth || value.get_array().get(array) != simdjson::SUCCESS)
        return false;
    std::size_t index = 0;
    for (auto element : array) {
        if (element.error() != simdjson::SUCCESS || !onElement(index++, element.value_unsafe()))
            return false;
    }
    return true;
}

bool skip(od::value &value, int depth)
{
    const auto type = value.type();
    if (type.error() != simdjson::SUCCESS)
        return false;
    switch (type.value_unsafe()) {
    case od::json_type::object:
        return forEachField(value, depth, [depth](std::string_view, od::value item) {
            return skip(item, depth + 1);
        });
    case od::json_type::array:
        return forEachElement(
            value, depth, [depth](std::size_t, od::value item) { return skip(item, depth + 1); });
    case od::json_type::string: {
        bool failed = false;
        return stringText(value, depth, failed).has_value() && !failed;
    }
    case od::json_type::number:
        return isNumber(trimmedToken(value));
    case od::json_type::boolean: {
        const std::string_view token = trimmedToken(value);
        return token == "true" || token == "false";
    }
    case od::json_type::null:
        return trimmedToken(value) == "null";
    }
    return false;
}

bool isType(od::value &value, od::json_type wanted, bool &failed)
{
    const auto type = value.type();
    if (type.error() != simdjson::SUCCESS) {
        failed = true;
        return false;
    }
    return type.value_unsafe() == wanted;
}

// An array whose elements are all objects, handing the first to `onFirst`; anything else does
// not count. Returns false when the document is broken; `usable` says whether it counted.
template<typename OnFirst>
bool objectArray(od::value &value, int depth, bool &usable, OnFirst onFirst)
{
    bool failed = false;
    usable = false;
    if (!isType(value, od::json_type::array, failed))
        return !failed && skip(value, depth);
    bool allObjects = true;
    std::size_t count = 0;
    const bool ok = forEachElement(value, depth, [&](std::size_t index, od::value item) {
        ++count;
        bool itemFailed = false;
        if (!isType(item, od::json_type::object, itemFailed)) {
            allObjects = false;
            return !itemFailed && skip(item, depth + 1);
        }
        return index == 0 ? onFirst(item) : skip(item, depth + 1);
    });
    usable = ok && allObjects && count > 0;
    return ok;
}

// The first member of each of `names` goes to `onMember(index, value)`, where index is the
// name's place in `names`; the others are walked past. A value that is no object is walked past.
template<std::size_t N, typename OnMember>
bool members(od::value &object, int depth, const std::array<std::string_view, N> &names,
             OnMember onMember)
{
    bool failed = false;
    if (!isType(object, od::json_type::object, failed))
        return !failed && skip(object, depth);
    std::array<bool, N> seen{};
    return forEachField(object, depth, [&](std::string_view key, od::value item) {
        for (std::size_t i = 0; i < N; ++i) {
            if (key == names[i] && !seen[i]) {
                seen[i] = true;
                return onMember(i, item);
            }
        }
        return skip(item, depth + 1);
    });
}

// Takes a string value's text into `text`; nothing when the value is no string.
bool readText(od::value &value, int depth, std::optional<std::string_view> &text)
{
    bool failed = false;
    text = stringText(value, depth, failed);
    return !failed;
}

// Sets `flag` when the value is the boolean `wanted`; any other value is walked past.
bool readFlag(od::value &value, int depth, bool wanted, bool &flag)
{
    bool failed = false;
    if (!isType(value, od::json_type::boolean, failed))
        return !failed && skip(value, depth);
    const std::string_view token = trimmedToken(value);
    if (token != "true" && token != "false")
        return false;
    flag = (token == "true") == wanted;
    return true;
}

struct Root
{
    bool parsed = false;
    // The service's message, from an "error" object with a string "message".
    std::optional<std::string_view> message;
    // An "error" that is a string.
    std::optional<std::string_view> errorText;
    // The "retryDelay" of the first RetryInfo among the "error" object's "details".
    std::optional<std::string_view> retryDelay;
    // The "error" object's "status" (Gemini: "NOT_FOUND") and string "code" (OpenAI:
    // "model_not_found").
    std::optional<std::string_view> status;
    std::optional<std::string_view> code;
};

bool readErrorDetails(od::value &details, int depth, Root &root)
{
    bool failed = false;
    if (!isType(details, od::json_type::array, failed))
        return !failed && skip(details, depth);
    return forEachElement(details, depth, [&](std::size_t, od::value entry) {
        std::optional<std::string_view> type;
        std::optional<std::string_view> delay;
        const bool ok = members<2>(entry, depth + 1, {"@type", "retryDelay"},
                                   [&](std::size_t which, od::value item) {
                                       return readText(item, depth + 2, which == 0 ? type : delay);
                                   });
        if (ok && !root.retryDelay && type && delay && ReplyDetail::isRetryInfo(*type))
            root.retryDelay = delay;
        return ok;
    });
}

bool readError(od::value &error, Root &root)
{
    bool failed = false;
    if (isType(error, od::json_type::string, failed))
        return readText(error, 2, root.errorText);
    if (failed)
        return false;
    return members<4>(error, 2, {"message", "details", "status", "code"},
                      [&](std::size_t which, od::value item) {
                          switch (which) {
                          case 0:
                              return readText(item, 3, root.message);
                          case 1:
                              return readErrorDetails(item, 3, root);
                          case 2:
                              return readText(item, 3, root.status);
                          default:
                              return readText(item, 3, root.code);
                          }
                      });
}

// The reply's own top level: the first "error" is read here, every other member goes to
// `onMember(key, value)`, which walks it.
template<typename OnMember> Root readRoot(od::document &document, OnMember onMember)
{
    Root root;
    od::value top;
    if (document.get_value().get(top) != simdjson::SUCCESS)
        return root;
    bool failed = false;
    if (!isType(top, od::json_type::object, failed))
        return root;
    bool seenError = false;
    const bool ok = forEachField(top, 1, [&](std::string_view key, od::value item) {
        if (key == "error" && !seenError) {
            seenError = true;
            return readError(item, root);
        }
        return onMember(key, item);
    });
    // Nothing may follow the object.
    root.parsed = ok && document.current_location().error() == simdjson::OUT_OF_BOUNDS;
    return root;
}

// Keeps the parser's padding: simdjson reads up to SIMDJSON_PADDING bytes past the end, so a body
// without that much spare capacity is copied into a padded buffer first.
class Reply
{
public:
    explicit Reply(const QByteArray &body)
    {
        // Room for the children of the deepest value the walk accepts.
        if (m_parser.allocate(size_t(body.size()), maxDepth + 2) != simdjson::SUCCESS)
            return;
        const auto spare = body.capacity() - body.size();
        if (spare >= qsizetype(simdjson::SIMDJSON_PADDING) && !body.isNull()) {
            m_document =
                m_parser.iterate(body.constData(), size_t(body.size()), size_t(body.capacity()));
        } else {
            m_copy = simdjson::padded_string(body.constData(), size_t(body.size()));
            m_document = m_parser.iterate(m_copy);
        }
    }

    // Nothing when the reply cannot be read at all.
    od::document *document()
    {
        return m_document.error() == simdjson::SUCCESS ? &m_document.value_unsafe() : nullptr;
    }

private:
    od::parser m_parser;
    simdjson::padded_string m_copy;
    simdjson::simdjson_result<od::document> m_document = simdjson::MEMALLOC;
};

// The service's message, cut short long before it could take much memory; ProviderError caps
// what is shown.
QString messageText(std::string_view text)
{
    constexpr std::size_t maxBytes = std::size_t(64) * 1024;
    if (text.size() > maxBytes) {
        std::size_t end = maxBytes;
        // Not inside a UTF-8 sequence.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        text = text.substr(0, end);
    }
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// Whether the service's words say it does not know `model`: Gemini's 404 NOT_FOUND error, OpenAI's
// "model_not_found" ("The model `x` does not exist…"), xAI's "The model x does not exist…". The
// words must name the model, so a missing file or the like is never taken for it.
bool saysUnknownModel(const QString &model, std::optional<std::string_view> words,
                      std::optional<std::string_view> status, std::optional<std::string_view> code)
{
    if (model.isEmpty() || !words)
        return false;
    const QByteArray id = model.toUtf8();
    if (!contains(*words, std::string_view(id.constData(), std::size_t(id.size()))))
        return false;
    return status == "NOT_FOUND" || code == "model_not_found" ||
           contains(*words, "does not exist") || contains(*words, "not found") ||
           contains(*words, "no longer available");
}

// The one place a reply becomes a picture: bytes whose signature names no picture format known
// here are refused before anything is stored. Whether the picture decodes is checked once the
// reply is gone (ServiceClient).
ImageResult picture(QByteArray bytes, const QString &ext, const QString &unknownFormat,
                    const StatusDetail &detail)
{
    if (PictureCheck::format(bytes) == PictureCheck::Format::Unknown)
        return ProviderError::invalidResponse(unknownFormat).withDetail(detail);
    return GeneratedImage{std::move(bytes), ext};
}
} // namespace

ReplyReader::GeminiTexts ReplyReader::providerTexts()
{
    return {parseFailedText(), QString(), noImageText(), QStringLiteral("Unknown image format")};
}

ReplyReader::GeminiTexts ReplyReader::upscaleTexts()
{
    return {QStringLiteral("Failed to parse upscale response"), QStringLiteral("Upscale failed: "),
            QStringLiteral("No image in upscale response"),
            QStringLiteral("Unknown image format in upscale response")};
}

qsizetype ReplyReader::padding()
{
    return simdjson::SIMDJSON_PADDING;
}

ImageResult ReplyReader::readGemini(const QByteArray &body, const GeminiTexts &texts,
                                    const QString &model)
{
    const ProviderError parseFailed = ProviderError::invalidResponse(texts.parseFailed);
    Reply reply(body);
    od::document *document = reply.document();
    if (!document)
        return parseFailed;

    // candidates[0].content.parts -> the first part with "inlineData", whatever its value, that
    // is not marked as a thought (a draft of the thinking phase).
    bool candidatesUsable = false;
    bool partsUsable = false;
    bool partFound = false;
    std::optional<std::string_view> data;
    std::optional<std::string_view> mimeType;
    ReplyDetail::Gemini said;
    const auto readPart = [&](od::value part) {
        bool hasPicture = false;
        bool thought = false;
        std::optional<std::string_view> partData;
        std::optional<std::string_view> partMime;
        std::optional<std::string_view> text;
        const bool ok = members<3>(
            part, 5, {"inlineData", "thought", "text"}, [&](std::size_t which, od::value item) {
                if (which == 1)
                    return readFlag(item, 6, true, thought);
                if (which == 2)
                    return readText(item, 6, text);
                hasPicture = true;
                return members<2>(item, 6, {"data", "mimeType"},
                                  [&](std::size_t field, od::value member) {
                                      return readText(member, 7, field == 0 ? partData : partMime);
                                  });
            });
        if (!ok || thought)
            return ok;
        if (text)
            said.addText(*text);
        if (hasPicture && !partFound) {
            partFound = true;
            data = partData;
            mimeType = partMime;
        }
        return true;
    };
    const auto readParts = [&](od::value parts) {
        bool failed = false;
        if (!isType(parts, od::json_type::array, failed))
            return !failed && skip(parts, 4);
        bool allObjects = true;
        const bool ok = forEachElement(parts, 4, [&](std::size_t, od::value part) {
            bool partFailed = false;
            if (!isType(part, od::json_type::object, partFailed)) {
                allObjects = false;
                return !partFailed && skip(part, 5);
            }
            return readPart(part);
        });
        partsUsable = ok && allObjects;
        return ok;
    };
    const auto readCandidate = [&](od::value candidate) {
        return members<3>(candidate, 3, {"content", "finishReason", "finishMessage"},
                          [&](std::size_t which, od::value item) {
                              if (which == 1)
                                  return readText(item, 4, said.finishReason);
                              if (which == 2)
                                  return readText(item, 4, said.finishMessage);
                              return members<1>(
                                  item, 4, {"parts"},
                                  [&](std::size_t, od::value parts) { return readParts(parts); });
                          });
    };
    bool seenCandidates = false;
    bool seenFeedback = false;
    const auto root = readRoot(*document, [&](std::string_view key, od::value item) {
        if (key == "candidates" && !seenCandidates) {
            seenCandidates = true;
            return objectArray(item, 2, candidatesUsable, readCandidate);
        }
        if (key == "promptFeedback" && !seenFeedback) {
            seenFeedback = true;
            return members<2>(item, 2, {"blockReason", "blockReasonMessage"},
                              [&](std::size_t which, od::value member) {
                                  return readText(member, 3,
                                                  which == 0 ? said.blockReason
                                                             : said.blockReasonMessage);
                              });
        }
        return skip(item, 2);
    });

    if (!root.parsed)
        return parseFailed;
    // Only a list of candidates, and of parts, that counts as one speaks for the reply.
    if (!candidatesUsable) {
        said.finishReason.reset();
        said.finishMessage.reset();
    }
    if (!candidatesUsable || !partsUsable) {
        said.texts.clear();
        said.textBytes = 0;
    }
    if (root.message) {
        said.retryDelay = root.retryDelay;
        ProviderError error =
            ProviderError::apiError(texts.apiErrorPrefix + messageText(*root.message))
                .withDetail(ReplyDetail::retryHint(said));
        if (saysUnknownModel(model, root.message, root.status, root.code))
            error = error.withUnknownModel(model);
        return error;
    }
    const StatusDetail detail = ReplyDetail::refusal(said);
    const ProviderError noImage = ProviderError::invalidResponse(texts.noImage).withDetail(detail);
    if (!candidatesUsable || !partsUsable || !data || !mimeType)
        return noImage;
    std::optional<QByteArray> bytes = StrictBase64::decode(*data);
    if (!bytes)
        return noImage;
    const bool png = mimeType->find("png") != std::string_view::npos;
    return picture(std::move(*bytes), png ? QStringLiteral("png") : QStringLiteral("jpg"),
                   texts.unknownFormat, detail);
}

ImageResult ReplyReader::readImageData(const QByteArray &body, bool stripDataUrl,
                                       const QString &decodeFailed, const QString &ext,
                                       const QString &model)
{
    Reply reply(body);
    od::document *document = reply.document();
    if (!document)
        return ProviderError::invalidResponse(parseFailedText());

    // data[0].b64_json
    bool dataUsable = false;
    std::optional<std::string_view> text;
    ReplyDetail::ImageData said;
    bool seenData = false;
    bool seenCode = false;
    bool seenBlockReason = false;
    const auto root = readRoot(*document, [&](std::string_view key, od::value item) {
        if (key == "data" && !seenData) {
            seenData = true;
            return objectArray(item, 2, dataUsable, [&](od::value first) {
                return members<2>(first, 3, {"b64_json", "respect_moderation"},
                                  [&](std::size_t which, od::value member) {
                                      return which == 0 ? readText(member, 4, text)
                                                        : readFlag(member, 4, false,
                                                                   said.refusedByModeration);
                                  });
            });
        }
        if (key == "code" && !seenCode) {
            seenCode = true;
            return readText(item, 2, said.code);
        }
        if (key == "block_reason" && !seenBlockReason) {
            seenBlockReason = true;
            return readText(item, 2, said.blockReason);
        }
        return skip(item, 2);
    });

    if (!root.parsed)
        return ProviderError::invalidResponse(parseFailedText());
    if (root.message) {
        const ProviderError error = ProviderError::apiError(messageText(*root.message));
        return saysUnknownModel(model, root.message, root.status, root.code)
                   ? error.withUnknownModel(model)
                   : error;
    }
    said.error = root.errorText;
    said.refusedByModeration = said.refusedByModeration && dataUsable;
    const StatusDetail detail = ReplyDetail::noPicture(said);
    if (!dataUsable || !text) {
        const ProviderError error =
            ProviderError::invalidResponse(noImageText()).withDetail(detail);
        return saysUnknownModel(model, root.errorText, std::nullopt, said.code)
                   ? error.withUnknownModel(model)
                   : error;
    }

    std::string_view base64 = *text;
    if (stripDataUrl) {
        const auto comma = base64.find(',');
        if (comma != std::string_view::npos &&
            base64.substr(0, comma).find("base64") != std::string_view::npos)
            base64.remove_prefix(comma + 1);
    }
    std::optional<QByteArray> bytes = StrictBase64::decode(base64);
    if (!bytes)
        return ProviderError::invalidResponse(decodeFailed).withDetail(detail);
    return picture(std::move(*bytes), ext, QStringLiteral("Unknown image format"), detail);
}
