// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "providers/providererror.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <variant>

// What the three model-list readers share: the reply's top-level object or the service's error,
// and the bounds on what a list may bring in.
class ModelListReply
{
public:
    // A service lists some dozens of models; the rest of a longer list is not looked at.
    static constexpr qsizetype maxModels = 500;
    // Longer display names are cut; longer ids are not model ids the services hand out.
    static constexpr qsizetype maxLabelLength = 80;

    // The top-level object, or the service's own message when it sent an error (as an object with
    // a string "message", or as a string), or "Failed to parse response".
    static std::variant<QJsonObject, ProviderError> object(const QByteArray &body);
    // A display name as it may be shown: trimmed, without control characters, cut.
    static QString cleanLabel(const QString &label);
    // A readable name made from an id, for services that send none: "gpt-image-2" → "GPT Image 2".
    static QString labelFromId(const QString &id);
    // An ISO date ("2027-02-10"); invalid for anything else.
    static QDate date(const QJsonValue &value);
};
