// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/providerchoice.h"
#include "engine/statusline.h"
#include "providers/imageresult.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class Cancellation;
class DesktopPicture;

// One run of generate-and-set: the provider, model and upscale decision taken when it was made,
// then generate, the optional 4K upscale, store, apply, and the final status. Later edits of
// the prompt or the settings do not reach a run that has started. Runs of one owner may overlap;
// each deletes itself once it has finished.
class GenerationRun : public QObject
{
    Q_OBJECT

public:
    // The desktop and the selection's provider and upscaler must outlive the run.
    GenerationRun(const ProviderChoice::Selection &selection, const QString &prompt,
                  const GeminiUpscaler &upscaler, DesktopPicture *desktop, QObject *parent);

    // Looks up the key and sends the request; without a key the run finishes before returning.
    void start();
    // While the run waits for the service or the 4K upscale: aborts the request and finishes at
    // once with cancelledText(), not an error; nothing is stored or applied. Later, while the
    // picture is being stored and applied, it does nothing and the run ends as it would.
    void cancel();
    bool isCancellable() const { return m_waiting; }

    static QString cancelledText();

signals:
    // Every status of the run, in order; the last one is also the outcome.
    void statusChanged(const StatusLine &status);
    // The picture is in the folder (applied or not); comes after the final status.
    void pictureStored(const QUrl &file);
    void finished(const StatusLine &outcome);

private:
    void continueWithPicture(const ImageResult &result);
    void storeAndApply(const GeneratedImage &image);
    void finish(const StatusLine &status, const std::optional<QUrl> &stored = std::nullopt);

    Cancellation *m_cancellation;
    // Waiting for the service or the upscale, where a cancel can still stop everything.
    bool m_waiting = false;
    bool m_finished = false;
    ProviderChoice::Selection m_selection;
    // Why the 4K upscale failed, carried by every status after it: the picture on the desktop is
    // not the 4K one.
    StatusDetail m_upscaleFailure;
    QString m_prompt;
    const GeminiUpscaler &m_upscaler;
    DesktopPicture *m_desktop;
};
