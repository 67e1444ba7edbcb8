#pragma once

#include "imageresult.h"
#include "modeloption.h"

#include <QFuture>
#include <QList>
#include <QString>

// One hosted image service: turns a prompt, an API key and a model id into one picture.
class ImageProvider
{
public:
    virtual ~ImageProvider() = default;

    virtual QString name() const = 0;
    virtual QString id() const = 0;
    virtual QList<ModelOption> models() const = 0;

    // Starts one request; call on the main thread. The future finishes with the picture or the
    // error; continue on the main thread with .then(context, ...).
    virtual QFuture<ImageResult> generate(const QString &prompt, const QString &apiKey,
                                          const QString &model) const = 0;
};
