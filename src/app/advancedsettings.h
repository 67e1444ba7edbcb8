#pragma once

#include <QList>
#include <QObject>
#include <QQmlListProperty>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ModelChoice;
class ProviderChoice;

// The provider override, the model of each service and the success notifications, as the
// Advanced tab shows and edits them. Reads the engine's provider choice afresh and follows writes
// made anywhere; besides what the user picks, only a missing or retired model id is written
// (storeShownModels).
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
    // A notification also when a run while no window is open succeeds; failures always get one.
    Q_PROPERTY(bool notifyOnSuccess READ notifyOnSuccess WRITE setNotifyOnSuccess NOTIFY
                   notifyOnSuccessChanged)

public:
    explicit AdvancedSettings(ProviderChoice *choice, QObject *parent = nullptr);

    QString providerOverride() const;
    void setProviderOverride(const QString &value);
    QQmlListProperty<ModelChoice> modelChoices();
    // Run each time the tab comes into view: a service whose stored model is absent or no
    // longer offered gets the model its picker shows. The override is never written here.
    Q_INVOKABLE void storeShownModels();
    // Off unless the user turned it on.
    static bool notifiesOnSuccess();
    bool notifyOnSuccess() const { return notifiesOnSuccess(); }
    void setNotifyOnSuccess(bool notify);

signals:
    void providerOverrideChanged();
    void notifyOnSuccessChanged();

private:
    ProviderChoice *m_choice;
    QList<ModelChoice *> m_modelChoices;
};
