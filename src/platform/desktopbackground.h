#pragma once

#include <QFuture>
#include <QString>

// What became of one attempt to set the desktop picture. `description` says in plain words why
// it failed; the engine shows it behind "Failed: ".
struct DesktopOutcome
{
    bool ok = false;
    QString description;

    static DesktopOutcome success() { return {true, {}}; }
    static DesktopOutcome failure(const QString &description) { return {false, description}; }
};

// Sets the desktop picture on one kind of desktop.
class DesktopBackground
{
public:
    virtual ~DesktopBackground() = default;

    virtual QString name() const = 0;

    // Makes `filePath` the picture of the screen named `screenName` (the primary screen), or the
    // desktop's one picture where it keeps one for all screens. Call on the main thread; the
    // future finishes there, after a bounded time, and the call itself never waits for long.
    virtual QFuture<DesktopOutcome> setPicture(const QString &filePath,
                                               const QString &screenName) = 0;
};
