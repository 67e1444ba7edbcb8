// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Stand-ins for the three image services and the 4K upscale, on 127.0.0.1 only. Point the app at
// it with the "apiBaseUrl_gemini", "apiBaseUrl_grok" and "apiBaseUrl_openai" settings.
//
//   velmorra-fake-services --port 8123 [--fail-with-status 500 --message "Quota exceeded"]
//   velmorra-fake-services --fail-upscale-with-status 429 --message "Quota exceeded"
//   velmorra-fake-services --refuse --message "The picture was filtered out"
//   velmorra-fake-services --retire gemini-2.5-flash-image
//
// The model lists answer too: Gemini's models.list in two pages, OpenAI's /v1/models with a
// shutdown date on the older picture models, xAI's /v1/image-generation-models. A retired model
// is left out of Gemini's list.

#include "support/loopbackserver.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>

namespace {
// A diagonal gradient whose hue moves on with every picture, so a gallery of them is not uniform.
QByteArray gradientPng(int width, int height, int index)
{
    QImage image(width, height, QImage::Format_RGB32);
    const double hue = std::fmod(0.12 + index * 0.17, 1.0);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double t = (double(x) / width + double(y) / height) / 2.0;
            const QColor colour =
                QColor::fromHsvF(float(std::fmod(hue + t * 0.35, 1.0)), 0.55f + float(t) * 0.3f,
                                 0.95f - float(t) * 0.55f);
            line[x] = colour.rgb();
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QByteArray geminiReply(const QByteArray &png)
{
    return R"({"candidates":[{"content":{"parts":[{"text":"Here is your picture."},)"
           R"({"inlineData":{"mimeType":"image/png","data":")" +
           png.toBase64() + R"("}}],"role":"model"},"finishReason":"STOP"}]})";
}

QByteArray imagesReply(const QByteArray &b64)
{
    return R"({"created":1700000000,"data":[{"b64_json":")" + b64 + R"("}]})";
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A service error as Gemini words it; a quota error says when to try again.
QByteArray geminiError(int status, const QString &message)
{
    QJsonObject error{{QStringLiteral("code"), status}, {QStringLiteral("message"), message}};
    if (status == 429) {
        error.insert(QStringLiteral("status"), QStringLiteral("RESOURCE_EXHAUSTED"));
        error.insert(
            QStringLiteral("details"),
            QJsonArray{QJsonObject{{QStringLiteral("@type"),
                                    QStringLiteral("type.googleapis.com/google.rpc.RetryInfo")},
                                   {QStringLiteral("retryDelay"), QStringLiteral("30s")}}});
    }
    return json({{QStringLiteral("error"), error}});
}

// A refusal at HTTP 200 as Gemini sends one: a candidate without content, and why.
QByteArray geminiRefusal(const QString &message)
{
    return json(
        {{QStringLiteral("candidates"),
          QJsonArray{QJsonObject{{QStringLiteral("finishReason"), QStringLiteral("IMAGE_SAFETY")},
                                 {QStringLiteral("finishMessage"), message},
                                 {QStringLiteral("index"), 0}}}}});
}

// Gemini's answer for a model it no longer serves.
QByteArray geminiModelNotFound(const QString &model)
{
    return json({{QStringLiteral("error"),
                  QJsonObject{{QStringLiteral("code"), 404},
                              {QStringLiteral("message"),
                               QStringLiteral("models/%1 is not found for API version v1beta, or "
                                              "is not supported for generateContent. Call "
                                              "ListModels to see the list of available models "
                                              "and their supported methods.")
                                   .arg(model)},
                              {QStringLiteral("status"), QStringLiteral("NOT_FOUND")}}}});
}

// Gemini's models.list: the picture models the services offer today (and the catalogue's
// first two unless retired), a text model and a predict-only one, in two pages.
QByteArray geminiModelList(const QByteArray &path, const QString &retired)
{
    const auto model = [](const QString &id, const QString &name, const QStringList &methods) {
        return QJsonObject{
            {QStringLiteral("name"), QStringLiteral("models/") + id},
            {QStringLiteral("displayName"), name},
            {QStringLiteral("supportedGenerationMethods"), QJsonArray::fromStringList(methods)}};
    };
    const QStringList generate{QStringLiteral("generateContent"), QStringLiteral("countTokens")};
    if (path.contains("pageToken=page2")) {
        QJsonArray models{model(QStringLiteral("gemini-3-pro-image"),
                                QStringLiteral("Gemini 3 Pro Image"), generate),
                          model(QStringLiteral("imagen-4.0-generate-001"),
                                QStringLiteral("Imagen 4"), {QStringLiteral("predict")})};
        for (const QString &id : {QStringLiteral("gemini-2.5-flash-image"),
                                  QStringLiteral("gemini-3-pro-image-preview")}) {
            if (id != retired)
                models.append(model(id, id, generate));
        }
        return json({{QStringLiteral("models"), models}});
    }
    return json({{QStringLiteral("models"),
                  QJsonArray{model(QStringLiteral("gemini-2.5-flash"),
                                   QStringLiteral("Gemini 2.5 Flash"), generate),
                             model(QStringLiteral("gemini-3.1-flash-image"),
                                   QStringLiteral("Gemini 3.1 Flash Image"), generate)}},
                 {QStringLiteral("nextPageToken"), QStringLiteral("page2")}});
}

QByteArray openAIModelList()
{
    const auto model = [](const QString &id, const QJsonValue &shutdown) {
        return QJsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("object"), QStringLiteral("model")},
                           {QStringLiteral("created"), 1760000000},
                           {QStringLiteral("owned_by"), QStringLiteral("system")},
                           {QStringLiteral("shutdown_date"), shutdown}};
    };
    return json({{QStringLiteral("object"), QStringLiteral("list")},
                 {QStringLiteral("data"),
                  QJsonArray{model(QStringLiteral("gpt-image-1"), QStringLiteral("2026-10-23")),
                             model(QStringLiteral("gpt-image-1.5"), QStringLiteral("2026-12-01")),
                             model(QStringLiteral("gpt-image-2"), QStringLiteral("2027-02-10")),
                             model(QStringLiteral("gpt-image-2.6-sunburst"), QJsonValue::Null),
                             model(QStringLiteral("gpt-image-2.6-flare"), QJsonValue::Null),
                             model(QStringLiteral("gpt-4.1"), QJsonValue::Null)}}});
}

QByteArray xaiModelList()
{
    const auto model = [](const QString &id, const QStringList &aliases) {
        return QJsonObject{
            {QStringLiteral("id"), id},
            {QStringLiteral("aliases"), QJsonArray::fromStringList(aliases)},
            {QStringLiteral("input_modalities"), QJsonArray{QStringLiteral("text")}},
            {QStringLiteral("output_modalities"), QJsonArray{QStringLiteral("image")}},
            {QStringLiteral("object"), QStringLiteral("model")},
            {QStringLiteral("owned_by"), QStringLiteral("xai")}};
    };
    return json({{QStringLiteral("models"),
                  QJsonArray{model(QStringLiteral("grok-imagine-image"), {}),
                             model(QStringLiteral("grok-imagine-image-2.0"),
                                   {QStringLiteral("grok-imagine-image-latest")})}}});
}

// xAI's own form of a failure: a top-level string "error" beside a string "code".
QByteArray xaiError(const QString &message)
{
    return json({{QStringLiteral("code"), QStringLiteral("Client specified an invalid argument")},
                 {QStringLiteral("error"), message}});
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Fake Gemini, Grok and OpenAI image services on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on."),
                                        QStringLiteral("port"), QStringLiteral("8123"));
    const QCommandLineOption statusOption(QStringLiteral("fail-with-status"),
                                          QStringLiteral("Answer every request with this status "
                                                         "and a service error."),
                                          QStringLiteral("status"));
    const QCommandLineOption messageOption(
        QStringLiteral("message"), QStringLiteral("The service error's message."),
        QStringLiteral("text"), QStringLiteral("The service is unavailable"));
    const QCommandLineOption upscaleStatusOption(
        QStringLiteral("fail-upscale-with-status"),
        QStringLiteral("Answer only the 4K upscale with this status and a service error (a 429 "
                       "says when to try again)."),
        QStringLiteral("status"));
    const QCommandLineOption refuseOption(
        QStringLiteral("refuse"),
        QStringLiteral("Refuse every picture as the services do: Gemini with a safety finish "
                       "reason, the image-generations endpoints with xAI's string error."));
    const QCommandLineOption retireOption(
        QStringLiteral("retire"),
        QStringLiteral("Answer Gemini requests naming this model as Gemini does for a model it "
                       "no longer offers."),
        QStringLiteral("model"));
    parser.addOptions(
        {portOption, statusOption, messageOption, upscaleStatusOption, refuseOption, retireOption});
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "velmorra-fake-services: invalid port %s\n",
                     qPrintable(parser.value(portOption)));
        return 2;
    }

    LoopbackServer server(nullptr, quint16(port));
    if (!server.isListening()) {
        std::fprintf(stderr, "velmorra-fake-services: cannot listen on port %u: %s\n", port,
                     qPrintable(server.errorString()));
        return 1;
    }
    server.setRecording(false);

    if (parser.isSet(statusOption)) {
        const int status = parser.value(statusOption).toInt();
        const QByteArray body =
            QJsonDocument(
                QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), status},
                                                                  {QStringLiteral("message"),
                                                                   parser.value(messageOption)}}}})
                .toJson(QJsonDocument::Compact);
        server.setHandler([status, body](const LoopbackServer::Request &) {
            return LoopbackServer::Response::json(status, body);
        });
    } else {
        const int upscaleStatus =
            parser.isSet(upscaleStatusOption) ? parser.value(upscaleStatusOption).toInt() : 0;
        const bool refuse = parser.isSet(refuseOption);
        const QString message = parser.value(messageOption);
        const QString retired = parser.value(retireOption);
        server.setHandler([pictures = 0, upscaleStatus, refuse, message,
                           retired](const LoopbackServer::Request &request) mutable {
            if (request.method == "GET") {
                if (request.path.startsWith("/v1beta/models?"))
                    return LoopbackServer::Response::json(200,
                                                          geminiModelList(request.path, retired));
                if (request.path == "/v1/models")
                    return LoopbackServer::Response::json(200, openAIModelList());
                if (request.path == "/v1/image-generation-models")
                    return LoopbackServer::Response::json(200, xaiModelList());
            }
            const int index = pictures++;
            if (!retired.isEmpty() &&
                request.path.contains("/models/" + retired.toUtf8() + ":generateContent"))
                return LoopbackServer::Response::json(404, geminiModelNotFound(retired));
            if (request.path.endsWith(":generateContent")) {
                // The upscale sends the picture along; everything else is a prompt.
                const bool upscale = request.body.contains("\"inlineData\"");
                if (upscale && upscaleStatus != 0)
                    return LoopbackServer::Response::json(upscaleStatus,
                                                          geminiError(upscaleStatus, message));
                if (!upscale && refuse)
                    return LoopbackServer::Response::json(200, geminiRefusal(message));
                const QByteArray png =
                    upscale ? gradientPng(3840, 2160, index) : gradientPng(1920, 1080, index);
                return LoopbackServer::Response::json(200, geminiReply(png));
            }
            if (request.path == "/v1/images/generations") {
                if (refuse)
                    return LoopbackServer::Response::json(400, xaiError(message));
                const QString model =
                    QJsonDocument::fromJson(request.body).object()[u"model"].toString();
                const QByteArray b64 = gradientPng(1920, 1080, index).toBase64();
                // Grok may wrap its picture as a data URL; OpenAI sends bare Base64.
                return LoopbackServer::Response::json(
                    200,
                    imagesReply(model.startsWith(u"grok") ? "data:image/png;base64," + b64 : b64));
            }
            return LoopbackServer::Response::json(
                404, R"({"error":{"code":404,"message":"Unknown path"}})");
        });
    }

    std::printf("listening on %s\n", qPrintable(server.baseUrl()));
    std::fflush(stdout);
    return app.exec();
}
