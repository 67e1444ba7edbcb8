// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The models the services have retired or announced for retirement, with the one their docs name
// in their place, and the newer ids offered as suggestions where a model id can be typed. Read
// from the services' public model and deprecation pages on the date below; nothing here is ever
// used without the user choosing it.
class ModelSuccessors
{
public:
    // When the table was last checked against the services' pages.
    static constexpr QStringView readOn = u"2027-01-02";

    // The id the service's docs name in place of `modelId`; nothing when they name none.
    // `service` is a provider id ("gemini", "grok", "openai").
    static std::optional<QString> successor(const QString &service, const QString &modelId);
    // Ids to offer for typing, newest first.
    static QStringList suggestions(const QString &service);
    // The name a picker shows for one of those ids, in the form of the services' listed models
    // ("3.1 Flash Image"); nothing for an id not named here.
    static std::optional<QString> label(const QString &service, const QString &modelId);
};
