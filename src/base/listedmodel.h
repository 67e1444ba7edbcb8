// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// One model a service lists as offered to the key: its id, a name to show, and the day it shuts
// down when the service announced one.
struct ListedModel
{
    QString id;
    // The service's display name; empty when it gives none.
    QString label;
    // Invalid when none is announced.
    QDate shutdownDate;
    // Other ids the service takes for the same model.
    QStringList aliases;

    friend bool operator==(const ListedModel &, const ListedModel &) = default;
};
