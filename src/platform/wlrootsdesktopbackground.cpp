#include "wlrootsdesktopbackground.h"

#include "pendingoutcome.h"
#include "picturefile.h"
#include "processrunner.h"
#include "processtable.h"

#include <QTimer>

#include <csignal>

namespace {
bool isRunningSwaybg(qint64 pid)
{
    for (const auto &entry : ProcessTable::find(QStringLiteral("swaybg"))) {
        if (entry.pid == pid)
            return true;
    }
    return false;
}

// The user's swaybg processes that paint `output` alone: a new one would sit beneath them.
QList<qint64> swaybgFor(const QString &output, qint64 except)
{
    QList<qint64> pids;
    for (const auto &entry : ProcessTable::find(QStringLiteral("swaybg"))) {
        if (entry.pid != except &&
            ProcessTable::optionValue(entry.arguments, QStringLiteral("output"),
                                      QStringLiteral("o")) == output)
            pids.append(entry.pid);
    }
    return pids;
}
} // namespace

WlrootsDesktopBackground::WlrootsDesktopBackground(std::shared_ptr<ProcessRunner> runner,
                                                   QString swww, QString swaybg)
    : m_runner(std::move(runner))
    , m_swww(std::move(swww))
    , m_swaybg(std::move(swaybg))
{}

// The last swaybg stays: it keeps showing the picture after the app ends.
WlrootsDesktopBackground::~WlrootsDesktopBackground() = default;

QFuture<DesktopOutcome> WlrootsDesktopBackground::setPicture(const QString &filePath,
                                                             const QString &screenName)
{
    if (const QString problem = PictureFile::problem(filePath); !problem.isEmpty())
        return QtFuture::makeReadyFuture(DesktopOutcome::failure(problem));
    PendingOutcome outcome;
    const QString path = PictureFile::absolutePath(filePath);
    if (m_swww.isEmpty()) {
        setWithSwaybg(path, screenName, outcome);
        return outcome.future();
    }
    m_runner->run(m_swww, {QStringLiteral("query")})
        .then(m_context.get(), [this, path, screenName, outcome](const ProcessResult &result) {
            if (result.succeeded())
                setWithSwww(path, screenName, outcome);
            else if (!m_swaybg.isEmpty())
                setWithSwaybg(path, screenName, outcome);
            else
                outcome.fail(QStringLiteral("swww-daemon is not running"));
        });
    return outcome.future();
}

void WlrootsDesktopBackground::setWithSwww(const QString &path, const QString &screenName,
                                           const PendingOutcome &outcome)
{
    QStringList arguments{QStringLiteral("img"), path};
    if (!screenName.isEmpty())
        arguments << QStringLiteral("--outputs") << screenName;
    m_runner->run(m_swww, arguments).then(m_context.get(), [outcome](const ProcessResult &result) {
        if (result.succeeded())
            outcome.succeed();
        else if (result.status == ProcessResult::Status::TimedOut)
            outcome.fail(QStringLiteral("swww did not answer in time"));
        else
            outcome.fail(QStringLiteral("swww refused the picture"));
    });
}

void WlrootsDesktopBackground::setWithSwaybg(const QString &path, const QString &screenName,
                                             const PendingOutcome &outcome)
{
    QStringList arguments;
    if (!screenName.isEmpty())
        arguments << QStringLiteral("-o") << screenName;
    arguments << QStringLiteral("-i") << path << QStringLiteral("-m") << QStringLiteral("fill");
    const qint64 pid = m_runner->startDetached(m_swaybg, arguments);
    if (pid <= 0) {
        outcome.fail(QStringLiteral("swaybg could not be started"));
        return;
    }
    // swaybg reports a bad picture or a missing compositor only by exiting; give it a moment.
    QTimer::singleShot(m_settleTime, m_context.get(), [this, pid, screenName, outcome] {
        if (!isRunningSwaybg(pid)) {
            outcome.fail(QStringLiteral("swaybg could not show the picture"));
            return;
        }
        // Of two swaybg on one output the older stays on top, so the older ones end.
        if (!screenName.isEmpty()) {
            for (const qint64 old : swaybgFor(screenName, pid))
                ::kill(pid_t(old), SIGTERM);
        }
        if (m_lastSwaybg != pid && isRunningSwaybg(m_lastSwaybg))
            ::kill(pid_t(m_lastSwaybg), SIGTERM);
        m_lastSwaybg = pid;
        outcome.succeed();
    });
}
