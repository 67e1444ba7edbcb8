// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "providers/imageresult.h"
#include "providers/modeloption.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <optional>

class Cancellation;

// One hosted image service: turns a prompt, an API key and a model id into one picture.
class ImageProvider
{
public:
    virtual ~ImageProvider() = default;

    virtual QString name() const = 0;
    virtual QString id() const = 0;
    virtual QList<ModelOption> models() const = 0;

    // The stored model id when this service still offers it, else its first model, else empty.
    QString modelIdOrDefault(const std::optional<QString> &stored) const;

    // Starts one request; call on the main thread. The future finishes with the picture or the
    // error; continue on the main thread with whenFinished() (whenfinished.h). Once
    // `cancellation` (when given) is cancelled, the request is aborted and the future ends
    // cancelled.
    virtual QFuture<ImageResult> generate(const QString &prompt, const QString &apiKey,
                                          const QString &model,
                                          const Cancellation *cancellation = nullptr) const = 0;
};
