// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "base/listedmodel.h"
#include "providers/providererror.h"

#include <QList>
#include <QString>

#include <variant>

// The outcome of one request for a page of a service's model list.
class ModelListResult
{
public:
    struct Page
    {
        // Only the models that make pictures.
        QList<ListedModel> models;
        // Empty on the last page.
        QString nextPageToken;
    };

    ModelListResult(Page page)
        : m_value(std::move(page))
    {}
    ModelListResult(ProviderError error)
        : m_value(std::move(error))
    {}

    bool ok() const { return std::holds_alternative<Page>(m_value); }
    const Page &page() const { return std::get<Page>(m_value); }
    const ProviderError &error() const { return std::get<ProviderError>(m_value); }

private:
    std::variant<Page, ProviderError> m_value;
};
