// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/processrunner.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace {
// Parent of the tools still running, a child of the application object. A run abandoned when
// the application goes (a killed tool not yet reaped, a runner's user gone) ends with it
// instead of outliving the event loop that would have deleted it.
class RunningTools final : public QObject
{
public:
    using QObject::QObject;
    ~RunningTools() override
    {
        for (QProcess *process : findChildren<QProcess *>(Qt::FindDirectChildrenOnly)) {
            process->disconnect();
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                // SIGKILL ends it at once; the wait only reaps it.
                process->waitForFinished(1000);
            }
        }
    }

    static QObject *instance()
    {
        static QPointer<RunningTools> tools;
        if (!tools && QCoreApplication::instance())
            tools = new RunningTools(QCoreApplication::instance());
        return tools;
    }
};
} // namespace

QString ProcessRunner::findProgram(const QString &name) const
{
    return QStandardPaths::findExecutable(name);
}

QFuture<ProcessResult> ProcessRunner::run(const QString &program, const QStringList &arguments,
                                          std::chrono::milliseconds timeout)
{
    auto promise = std::make_shared<QPromise<ProcessResult>>();
    promise->start();
    auto finish = [promise](ProcessResult result) {
        if (promise->future().isFinished())
            return;
        promise->addResult(std::move(result));
        promise->finish();
    };

    auto *process = new QProcess(RunningTools::instance());
    // A tool that asks a question must not wait for an answer that never comes.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProgram(program);
    process->setArguments(arguments);

    auto *timer = new QTimer(process);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, process, [process, finish] {
        ProcessResult result;
        result.status = ProcessResult::Status::TimedOut;
        finish(result);
        process->disconnect();
        // SIGKILL: some tools ignore SIGTERM while they wait for a desktop.
        process->kill();
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        QTimer::singleShot(5000, process, &QObject::deleteLater);
    });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, finish](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         ProcessResult result;
                         result.status = ProcessResult::Status::NotStarted;
                         result.standardError = process->errorString().toUtf8();
                         finish(result);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, finish](int exitCode, QProcess::ExitStatus exitStatus) {
                         ProcessResult result;
                         result.status = exitStatus == QProcess::NormalExit
                                             ? ProcessResult::Status::Finished
                                             : ProcessResult::Status::Crashed;
                         result.exitCode = exitCode;
                         result.standardOutput = process->readAllStandardOutput();
                         result.standardError = process->readAllStandardError();
                         finish(result);
                         process->deleteLater();
                     });
    timer->start(timeout);
    process->start();
    return promise->future();
}

qint64 ProcessRunner::startDetached(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return 0;
    return pid;
}
