#pragma once

#include <QList>
#include <QObject>
#include <QQmlListProperty>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ModelChoice;
class ProviderChoice;

// The provider override and the model of each service, as the Advanced tab shows and edits
// them. Reads the engine's provider choice afresh and follows writes made anywhere; besides what
// the user picks, only a missing or retired model id is written (storeShownModels).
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

public:
    explicit AdvancedSettings(ProviderChoice *choice, QObject *parent = nullptr);

    QString providerOverride() const;
    void setProviderOverride(const QString &value);
    QQmlListProperty<ModelChoice> modelChoices();
    // Run each time the tab comes into view: a service whose stored model is absent or no
    // longer offered gets the model its picker shows. The override is never written here.
    Q_INVOKABLE void storeShownModels();

signals:
    void providerOverrideChanged();

private:
    ProviderChoice *m_choice;
    QList<ModelChoice *> m_modelChoices;
};
