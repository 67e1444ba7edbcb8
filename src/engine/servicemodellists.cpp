// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/servicemodellists.h"

#include "base/settingsstore.h"
#include "base/storeevents.h"
#include "base/whenfinished.h"
#include "providers/modellister.h"
#include "storage/keychain.h"

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {
constexpr std::array<QStringView, 3> services{u"gemini", u"grok", u"openai"};
} // namespace

ServiceModelLists::ServiceModelLists(const NetworkAccess &network, QObject *parent,
                                     std::chrono::milliseconds startDelay, Clock clock)
    : QObject(parent)
    , m_lister(std::make_unique<ModelLister>(network))
    , m_clock(std::move(clock))
{
    m_entries = ModelListCache::load();
    m_daily.setSingleShot(true);
    connect(&m_daily, &QTimer::timeout, this, &ServiceModelLists::refreshDue);
    if (isEnabled()) {
        m_daily.start(startDelay);
    }
    connect(StoreEvents::instance(), &StoreEvents::keysChanged, this,
            [this](const QString &service) { refresh(service); });
    connect(StoreEvents::instance(), &StoreEvents::settingChanged, this,
            [this](const QString &key) {
                if (key != settingKey)
                    return;
                if (isEnabled()) {
                    refreshDue();
                } else {
                    m_daily.stop();
                }
                for (const QStringView service : services)
                    emit changed(service.toString());
            });
}

ServiceModelLists::~ServiceModelLists() = default;

bool ServiceModelLists::isEnabled()
{
    return SettingsStore::boolean(settingKey.toString(), true);
}

void ServiceModelLists::setEnabled(bool enabled)
{
    SettingsStore::setValue(settingKey.toString(), enabled);
}

QDate ServiceModelLists::today() const
{
    return m_clock().toLocalTime().date();
}

std::optional<ModelListCache::Entry> ServiceModelLists::entry(const QString &service) const
{
    if (!isEnabled() || !m_entries.contains(service))
        return std::nullopt;
    return m_entries.value(service);
}

ServiceModelLists::Availability ServiceModelLists::availability(const QString &service,
                                                                const QString &modelId) const
{
    const std::optional<ModelListCache::Entry> listed = entry(service);
    if (!listed)
        return {};
    const auto found =
        std::find_if(listed->models.cbegin(), listed->models.cend(), [&](const ListedModel &m) {
            return m.id == modelId || m.aliases.contains(modelId);
        });
    if (found == listed->models.cend())
        return {Availability::State::Gone, {}};
    // OpenAI keeps listing models past their shutdown.
    if (found->shutdownDate.isValid() && found->shutdownDate <= today())
        return {Availability::State::Gone, {}};
    return {Availability::State::Offered, found->shutdownDate};
}

QString ServiceModelLists::problem(const QString &service) const
{
    return isEnabled() ? m_problems.value(service) : QString();
}

void ServiceModelLists::refresh(const QString &service)
{
    if (!isEnabled() || m_inFlight.contains(service) ||
        std::find(services.cbegin(), services.cend(), service) == services.cend())
        return;
    const std::optional<QString> key = Keychain::load(service);
    if (!key || key->isEmpty())
        return;
    m_inFlight.insert(service);
    m_askedAt.insert(service, m_clock());
    whenFinished(m_lister->list(service, *key), this,
                 [this, service](const std::optional<ModelListResult> &result) {
                     m_inFlight.remove(service);
                     if (result && result->ok()) {
                         m_entries.insert(service, {m_clock(), result->page().models});
                         m_problems.remove(service);
                         // A list that cannot be kept is still used until the app ends.
                         ModelListCache::store(m_entries);
                     } else if (result) {
                         // What was known stays known.
                         m_problems.insert(service, result->error().errorDescription());
                     }
                     emit changed(service);
                     scheduleNextCheck();
                 });
}

void ServiceModelLists::refreshForSettings()
{
    const QDateTime now = m_clock();
    for (const QStringView view : services) {
        const QString service = view.toString();
        const QDateTime asked = m_askedAt.value(service);
        if (!asked.isValid() || asked.secsTo(now) >= std::chrono::seconds(settingsRecheck).count())
            refresh(service);
    }
}

void ServiceModelLists::refreshDue()
{
    const QDateTime now = m_clock();
    for (const QStringView view : services) {
        const QString service = view.toString();
        const QDateTime checked = m_entries.value(service).checkedAt;
        if (!checked.isValid() || checked > now ||
            checked.secsTo(now) >= std::chrono::seconds(checkEvery).count())
            refresh(service);
    }
    scheduleNextCheck();
}

void ServiceModelLists::scheduleNextCheck()
{
    if (!isEnabled() || !m_inFlight.isEmpty())
        return;
    // One wake-up a day at most; a list that failed is asked for again at the next one.
    m_daily.start(std::chrono::duration_cast<std::chrono::milliseconds>(checkEvery));
}
