// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "providers/networkaccess.h"
#include "storage/modellistcache.h"

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class ModelLister;

// What the services say they offer today: their model lists, asked for in the background when a
// key is saved, when the settings open, and at most once a day otherwise, kept in
// ModelListCache. Never blocks a window or a run. With "checkModelLists" off no list is ever
// asked for and nothing listed is shown: the catalogue stands alone.
class ServiceModelLists : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    // How a model stands according to its service's last list.
    struct Availability
    {
        enum class State { Unknown, Offered, Gone };
        State state = State::Unknown;
        // The announced shutdown of a model still offered; invalid when none.
        QDate shutdownDate;
    };

    static constexpr QStringView settingKey = u"checkModelLists";
    static constexpr std::chrono::hours checkEvery{24};
    // Opening the settings again soon after lists nothing new.
    static constexpr std::chrono::minutes settingsRecheck{1};
    static constexpr std::chrono::seconds defaultStartDelay{20};

    // `startDelay` keeps the first daily check out of start-up; `clock` is the wall clock.
    ServiceModelLists(const NetworkAccess &network, QObject *parent = nullptr,
                      std::chrono::milliseconds startDelay = defaultStartDelay,
                      Clock clock = &QDateTime::currentDateTimeUtc);
    ~ServiceModelLists() override;

    // "Check the services for new models": on unless the user turned it off.
    static bool isEnabled();
    static void setEnabled(bool enabled);

    QDate today() const;
    // The last list of `service` (a provider id); nothing while off or never listed.
    std::optional<ModelListCache::Entry> entry(const QString &service) const;
    Availability availability(const QString &service, const QString &modelId) const;
    // Why the last listing of `service` failed; empty when it did not.
    QString problem(const QString &service) const;

    // Lists `service` now when a key is stored for it (and checking is on).
    void refresh(const QString &service);
    // As the settings open: every service with a key, unless listed moments ago.
    void refreshForSettings();
    // Every service with a key whose list is older than a day.
    void refreshDue();

signals:
    // The list of `service` or its problem changed.
    void changed(const QString &service);

private:
    void scheduleNextCheck();

    std::unique_ptr<ModelLister> m_lister;
    Clock m_clock;
    QMap<QString, ModelListCache::Entry> m_entries;
    QMap<QString, QString> m_problems;
    QMap<QString, QDateTime> m_askedAt;
    QSet<QString> m_inFlight;
    QTimer m_daily;
};
