// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "providers/networkaccess.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class GeminiUpscaler;
class ImageProvider;

// The three image services, the 4K upscale, and the user's choice among them: the provider
// override under "providerOverride", the model of each service under "selectedModel_" + its id,
// and the model of the 4K upscale under "upscaleModel". A model id the user typed (one the
// catalogue does not list) is also kept under "customModel_" + the service's id: a stored id
// that is neither listed nor the one typed is stale and ignored. Nothing is cached: every answer
// reads the settings store afresh, so a choice written anywhere counts at the next read.
class ProviderChoice : public QObject
{
    Q_OBJECT

public:
    // What the next run uses, decided from the switches and the stored choices.
    struct Selection
    {
        const ImageProvider *provider = nullptr;
        QString modelId;
        bool needsUpscale = false;
        QString upscaleModelId;
    };

    // Without a network the services only describe themselves.
    explicit ProviderChoice(const NetworkAccess &network = {}, QObject *parent = nullptr);
    ~ProviderChoice() override;

    // Gemini, Grok, OpenAI, in this order.
    const std::vector<std::unique_ptr<ImageProvider>> &providers() const;
    const ImageProvider *provider(const QString &id) const;
    const GeminiUpscaler &upscaler() const;

    // The stored override, whatever it holds; absent means the automatic choice.
    std::optional<QString> storedOverride() const;
    // "auto" removes the key: it is never written.
    void setOverride(const QString &value);
    bool isOpenAIOverride() const;

    // The stored model when the service's catalogue lists it or it is the id the user typed,
    // else its first model, else empty. An unusable stored id is ignored, not corrected.
    QString modelId(const ImageProvider &provider) const;
    std::optional<QString> storedModelId(const QString &providerId) const;
    void setModelId(const QString &providerId, const QString &modelId);
    // The valid id the user typed for this service, even while another model is chosen; empty
    // when none.
    QString typedModelId(const QString &providerId) const;
    // Chooses `modelId` as typed under "Other…"; refused (false) when ModelIdRule refuses it.
    bool setTypedModelId(const QString &providerId, const QString &modelId);

    // The stored 4K upscale model when it is a valid id, else GeminiUpscaler::defaultModel().
    QString upscaleModelId() const;
    std::optional<QString> storedUpscaleModelId() const;
    // Refused (false) when ModelIdRule refuses the id.
    bool setUpscaleModelId(const QString &modelId);

    // Sets the model of `target` (a provider id, or StatusDetail::upscaleTarget) as choosing it
    // in the settings would: a listed model as picked, any other as typed under "Other…".
    bool chooseModel(const QString &target, const QString &modelId);

    const ImageProvider &resolvedProvider(bool nsfwEnabled) const;
    Selection select(bool nsfwEnabled, bool fourKEnabled) const;

signals:
    // The override or a model choice was written, here or anywhere else.
    void changed();

private:
    std::vector<std::unique_ptr<ImageProvider>> m_providers;
    std::unique_ptr<GeminiUpscaler> m_upscaler;
};
