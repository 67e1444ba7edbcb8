// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class ImageProvider;
class ProviderChoice;
class ServiceModelLists;

// One model choice as its picker in the Advanced tab shows and edits it: a service's model, or
// the model of the 4K upscale. Beside the catalogue's models and those the service lists as
// offered today, an id can be typed ("Other…").
class ModelChoice : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by AdvancedSettings")

    // The service's id, or "upscale".
    Q_PROPERTY(QString providerId READ providerId CONSTANT)
    Q_PROPERTY(QString providerName READ providerName CONSTANT)
    // The picker's title, e.g. "Gemini Model".
    Q_PROPERTY(QString title READ title CONSTANT)
    // [{id, label}] of the listed models, in order; then the model in use when it is one the
    // services' docs name in place of a retired one (as the one-click switch sets), by its name.
    Q_PROPERTY(QVariantList models READ models NOTIFY modelIdChanged)
    // What the picker offers: the models above (marked when the service no longer offers them or
    // has announced their shutdown), the other models the service lists, then "Other…", whose id
    // is empty (no model's is). A new list announces itself as modelIdChanged too.
    Q_PROPERTY(QVariantList pickerChoices READ pickerChoices NOTIFY modelIdChanged)
    // Why the service's model list could not be read; empty when it could, or was not asked.
    Q_PROPERTY(QString listProblem READ listProblem NOTIFY listChanged)
    // Newer ids the services' docs name, offered where an id is typed.
    Q_PROPERTY(QStringList suggestions READ suggestions CONSTANT)
    // The model in use. Assigning a listed model stores it.
    Q_PROPERTY(QString modelId READ modelId WRITE setModelId NOTIFY modelIdChanged)
    // The model in use is one typed under "Other…", not a listed one.
    Q_PROPERTY(bool isTyped READ isTyped NOTIFY modelIdChanged)
    // The id typed under "Other…", kept while a listed model is in use; empty when none.
    Q_PROPERTY(QString typedModelId READ typedModelId NOTIFY modelIdChanged)

public:
    // For a service's model.
    // `lists` may be null: the catalogue alone.
    ModelChoice(ProviderChoice *choice, const ImageProvider &provider, ServiceModelLists *lists,
                QObject *parent);
    // For the model of the 4K upscale, from Gemini's list.
    ModelChoice(ProviderChoice *choice, ServiceModelLists *lists, QObject *parent);

    QString providerId() const;
    QString providerName() const;
    QString title() const;
    QVariantList models() const;
    QVariantList pickerChoices() const;
    QString listProblem() const;
    QStringList suggestions() const;
    QString modelId() const;
    void setModelId(const QString &modelId);
    bool isTyped() const;
    QString typedModelId() const;

    // Why a typed id would be refused, for the field; empty when it is fine.
    Q_INVOKABLE QString problemWith(const QString &modelId) const;
    // Uses `modelId` as typed under "Other…", exactly as typed; false when refused.
    Q_INVOKABLE bool chooseTyped(const QString &modelId);

    // Stores the shown model when the stored one is absent or no longer offered, so the key
    // names what the engine sends; writes nothing while the stored id is valid. The upscale model
    // stays unwritten until the user chooses one.
    void storeShownModel();

signals:
    void modelIdChanged();
    void listChanged();

private:
    ModelChoice(ProviderChoice *choice, const ImageProvider *provider, ServiceModelLists *lists,
                QObject *parent);
    // The service whose list counts: the provider's, or Gemini's for the upscale.
    QString listedService() const;
    // The ids pickerChoices() offers, "Other…" left out.
    QStringList offeredIds() const;

    ProviderChoice *m_choice;
    ServiceModelLists *m_lists;
    // Null for the upscale.
    const ImageProvider *m_provider;
};
