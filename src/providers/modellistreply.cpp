// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "providers/modellistreply.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

using namespace Qt::StringLiterals;

std::variant<QJsonObject, ProviderError> ModelListReply::object(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return ProviderError::invalidResponse(u"Failed to parse response"_s);
    const QJsonObject root = document.object();
    const QJsonValue error = root.value("error"_L1);
    if (error.isObject() && error.toObject().value("message"_L1).isString())
        return ProviderError::apiError(error.toObject().value("message"_L1).toString());
    if (error.isString())
        return ProviderError::apiError(error.toString());
    return root;
}

QString ModelListReply::cleanLabel(const QString &label)
{
    QString clean;
    clean.reserve(qMin(label.size(), maxLabelLength));
    for (const QChar c : label) {
        if (clean.size() == maxLabelLength)
            break;
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            continue;
        clean.append(c);
    }
    return clean.simplified();
}

QString ModelListReply::labelFromId(const QString &id)
{
    QStringList words = id.split(u'-', Qt::SkipEmptyParts);
    for (QString &word : words) {
        if (word == u"gpt" || word == u"xai")
            word = word.toUpper();
        else if (!word.isEmpty() && word.front().isLetter())
            word.front() = word.front().toUpper();
    }
    return cleanLabel(words.join(u' '));
}

QDate ModelListReply::date(const QJsonValue &value)
{
    if (!value.isString())
        return {};
    const QString text = value.toString();
    if (text.size() != 10)
        return {};
    return QDate::fromString(text, Qt::ISODate);
}
