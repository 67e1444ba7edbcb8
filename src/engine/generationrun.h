#pragma once

#include "engine/providerchoice.h"
#include "engine/statusline.h"
#include "providers/imageresult.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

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

    ProviderChoice::Selection m_selection;
    // Why the 4K upscale failed, carried by every status after it: the picture on the desktop is
    // not the 4K one.
    StatusDetail m_upscaleFailure;
    QString m_prompt;
    const GeminiUpscaler &m_upscaler;
    DesktopPicture *m_desktop;
};
