// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "providers/geminimodellistreader.h"

#include "providers/modelidrule.h"
#include "providers/modellistreply.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

bool GeminiModelListReader::makesPictures(const QString &id, const QStringList &methods)
{
    // "imagen-…" models take predict, not generateContent; Gemini's picture models are "-image".
    return methods.contains(u"generateContent"_s) &&
           (id.endsWith(u"-image"_s) || id.contains(u"-image-"_s));
}

ModelListResult GeminiModelListReader::read(const QByteArray &body)
{
    auto parsed = ModelListReply::object(body);
    if (auto *error = std::get_if<ProviderError>(&parsed))
        return *error;
    const QJsonObject root = std::get<QJsonObject>(parsed);
    const QJsonValue models = root.value("models"_L1);
    // A page with no models omits the member.
    if (!models.isUndefined() && !models.isArray())
        return ProviderError::invalidResponse(u"No model list in response"_s);

    ModelListResult::Page page;
    const QJsonArray list = models.toArray();
    for (qsizetype i = 0; i < list.size() && i < ModelListReply::maxModels; ++i) {
        const QJsonObject model = list.at(i).toObject();
        QString id = model.value("name"_L1).toString();
        if (id.startsWith(u"models/"_s))
            id.remove(0, 7);
        QStringList methods;
        for (const QJsonValue method : model.value("supportedGenerationMethods"_L1).toArray())
            methods.append(method.toString());
        if (!ModelIdRule::isValid(id) || !makesPictures(id, methods))
            continue;
        page.models.append(
            {id, ModelListReply::cleanLabel(model.value("displayName"_L1).toString()), {}, {}});
    }
    const QJsonValue token = root.value("nextPageToken"_L1);
    if (token.isString() && token.toString().size() <= 1024)
        page.nextPageToken = token.toString();
    return page;
}
