// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/advancedsettings.h"

#include "app/modelchoice.h"
#include "base/settingsstore.h"
#include "base/storeevents.h"
#include "engine/providerchoice.h"
#include "engine/servicemodellists.h"
#include "providers/imageprovider.h"

namespace {
const QString notifyOnSuccessKey = QStringLiteral("notifyOnSuccess");
} // namespace

AdvancedSettings::AdvancedSettings(ProviderChoice *choice, ServiceModelLists *lists,
                                   QObject *parent)
    : QObject(parent)
    , m_choice(choice)
{
    for (const auto &provider : m_choice->providers())
        m_modelChoices.append(new ModelChoice(m_choice, *provider, lists, this));
    m_upscaleChoice = new ModelChoice(m_choice, lists, this);
    connect(m_choice, &ProviderChoice::changed, this, &AdvancedSettings::providerOverrideChanged);
    connect(StoreEvents::instance(), &StoreEvents::settingChanged, this,
            [this](const QString &key) {
                if (key == notifyOnSuccessKey)
                    emit notifyOnSuccessChanged();
                else if (key == ServiceModelLists::settingKey)
                    emit checkModelListsChanged();
            });
}

QString AdvancedSettings::providerOverride() const
{
    return m_choice->storedOverride().value_or(QStringLiteral("auto"));
}

void AdvancedSettings::setProviderOverride(const QString &value)
{
    // Only a change is stored; a stored value the picker does not know stays until one is picked.
    if (value != providerOverride())
        m_choice->setOverride(value);
}

QQmlListProperty<ModelChoice> AdvancedSettings::modelChoices()
{
    // Read-only: QML cannot add or remove services.
    return {this, &m_modelChoices,
            [](QQmlListProperty<ModelChoice> *list) {
                return static_cast<QList<ModelChoice *> *>(list->data)->size();
            },
            [](QQmlListProperty<ModelChoice> *list, qsizetype index) {
                return static_cast<QList<ModelChoice *> *>(list->data)->at(index);
            }};
}

ModelChoice *AdvancedSettings::upscaleChoice() const
{
    return m_upscaleChoice;
}

void AdvancedSettings::storeShownModels()
{
    for (ModelChoice *model : std::as_const(m_modelChoices))
        model->storeShownModel();
}

bool AdvancedSettings::notifiesOnSuccess()
{
    return SettingsStore::boolean(notifyOnSuccessKey);
}

void AdvancedSettings::setNotifyOnSuccess(bool notify)
{
    SettingsStore::setValue(notifyOnSuccessKey, notify);
}

bool AdvancedSettings::checkModelLists() const
{
    return ServiceModelLists::isEnabled();
}

void AdvancedSettings::setCheckModelLists(bool check)
{
    ServiceModelLists::setEnabled(check);
}
