// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "providers/xaimodellistreader.h"

#include "providers/modelidrule.h"
#include "providers/modellistreply.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

ModelListResult XaiModelListReader::read(const QByteArray &body)
{
    auto parsed = ModelListReply::object(body);
    if (auto *error = std::get_if<ProviderError>(&parsed))
        return *error;
    const QJsonValue models = std::get<QJsonObject>(parsed).value("models"_L1);
    if (!models.isArray())
        return ProviderError::invalidResponse(u"No model list in response"_s);

    ModelListResult::Page page;
    const QJsonArray list = models.toArray();
    for (qsizetype i = 0; i < list.size() && i < ModelListReply::maxModels; ++i) {
        const QJsonObject model = list.at(i).toObject();
        const QString id = model.value("id"_L1).toString();
        if (!ModelIdRule::isValid(id))
            continue;
        const QJsonValue outputs = model.value("output_modalities"_L1);
        if (outputs.isArray() && !outputs.toArray().contains(QJsonValue(u"image"_s)))
            continue;
        QStringList aliases;
        for (const QJsonValue alias : model.value("aliases"_L1).toArray()) {
            if (alias.isString() && ModelIdRule::isValid(alias.toString()))
                aliases.append(alias.toString());
        }
        page.models.append({id, QString(), {}, aliases.mid(0, 16)});
    }
    return page;
}
