// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "app/modelchoice.h"

#include <QList>
#include <QObject>
#include <QQmlListProperty>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ProviderChoice;
class ServiceModelLists;

// The provider override, the model of each service and the success notifications, as the
// Advanced tab shows and edits them. Reads the engine's provider choice afresh and follows writes
// made anywhere; besides what the user picks or types, only a missing or stale model id is
// written (storeShownModels).
class AdvancedSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The shell hands the settings window its choices")

    // The stored override, or "auto" when none is stored. Assigning "auto" removes the key.
    Q_PROPERTY(QString providerOverride READ providerOverride WRITE setProviderOverride NOTIFY
                   providerOverrideChanged)
    // One per service, in the engine's order.
    Q_PROPERTY(QQmlListProperty<ModelChoice> modelChoices READ modelChoices CONSTANT)
    // The model of the 4K upscale; nothing is stored for it until the user chooses one.
    Q_PROPERTY(ModelChoice *upscaleChoice READ upscaleChoice CONSTANT)
    // A notification also when a run while no window is open succeeds; failures always get one.
    Q_PROPERTY(bool notifyOnSuccess READ notifyOnSuccess WRITE setNotifyOnSuccess NOTIFY
                   notifyOnSuccessChanged)
    // "Check the services for new models": their model lists in the pickers. A list sends no
    // prompt and costs nothing; off, none is asked for.
    Q_PROPERTY(bool checkModelLists READ checkModelLists WRITE setCheckModelLists NOTIFY
                   checkModelListsChanged)

public:
    // `lists` may be null: the pickers then show the catalogue alone.
    explicit AdvancedSettings(ProviderChoice *choice, ServiceModelLists *lists = nullptr,
                              QObject *parent = nullptr);

    QString providerOverride() const;
    void setProviderOverride(const QString &value);
    QQmlListProperty<ModelChoice> modelChoices();
    ModelChoice *upscaleChoice() const;
    // Run each time the tab comes into view: a service whose stored model is absent or no
    // longer offered gets the model its picker shows. The override is never written here.
    Q_INVOKABLE void storeShownModels();
    // Off unless the user turned it on.
    static bool notifiesOnSuccess();
    bool notifyOnSuccess() const { return notifiesOnSuccess(); }
    void setNotifyOnSuccess(bool notify);
    bool checkModelLists() const;
    void setCheckModelLists(bool check);

signals:
    void providerOverrideChanged();
    void notifyOnSuccessChanged();
    void checkModelListsChanged();

private:
    ProviderChoice *m_choice;
    QList<ModelChoice *> m_modelChoices;
    ModelChoice *m_upscaleChoice = nullptr;
};
