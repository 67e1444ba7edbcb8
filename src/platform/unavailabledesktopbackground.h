// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/desktopbackground.h"

// Stands in when no way to set the desktop picture was found; every call says what was looked
// for, so the user knows what to install.
class UnavailableDesktopBackground final : public DesktopBackground
{
public:
    explicit UnavailableDesktopBackground(QString description, QString detail = {})
        : m_description(std::move(description))
        , m_detail(std::move(detail))
    {}

    QString name() const override { return QStringLiteral("none"); }
    QFuture<DesktopOutcome> setPicture(const QString &, const QString &) override
    {
        return QtFuture::makeReadyFuture(DesktopOutcome::failure(m_description, m_detail));
    }

private:
    QString m_description;
    QString m_detail;
};
