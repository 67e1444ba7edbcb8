// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "base/listedmodel.h"
#include "providers/modellistresult.h"
#include "providers/networkaccess.h"
#include "providers/serviceclient.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <chrono>

// Asks a service which picture models it offers the key: Gemini's models.list (every page),
// OpenAI's and xAI's model lists. Sends no prompt and costs nothing. The future finishes on the
// thread of the network manager.
class ModelLister
{
public:
    // A list is a few kilobytes; a reply far larger is no list.
    static constexpr qint64 maxReplyBytes = qint64(4) * 1024 * 1024;
    // Gemini's pages are followed this far at most.
    static constexpr int maxPages = 10;

    explicit ModelLister(NetworkAccess network,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30),
                         qint64 replyLimit = maxReplyBytes);

    // `service` is a provider id ("gemini", "grok", "openai"); the page holds every model listed.
    QFuture<ModelListResult> list(const QString &service, const QString &apiKey) const;

private:
    ServiceClient m_client;
};
