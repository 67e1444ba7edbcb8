// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "providers/openaimodellistreader.h"

#include "providers/modelidrule.h"
#include "providers/modellistreply.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

ModelListResult OpenAIModelListReader::read(const QByteArray &body)
{
    auto parsed = ModelListReply::object(body);
    if (auto *error = std::get_if<ProviderError>(&parsed))
        return *error;
    const QJsonValue data = std::get<QJsonObject>(parsed).value("data"_L1);
    if (!data.isArray())
        return ProviderError::invalidResponse(u"No model list in response"_s);

    ModelListResult::Page page;
    const QJsonArray list = data.toArray();
    for (qsizetype i = 0; i < list.size() && i < ModelListReply::maxModels; ++i) {
        const QJsonObject model = list.at(i).toObject();
        const QString id = model.value("id"_L1).toString();
        if (!ModelIdRule::isValid(id) || !(id == u"gpt-image"_s || id.startsWith(u"gpt-image-"_s)))
            continue;
        page.models.append(
            {id, QString(), ModelListReply::date(model.value("shutdown_date"_L1)), {}});
    }
    return page;
}
