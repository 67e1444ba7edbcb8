// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/generationrun.h"

#include "base/cancellation.h"
#include "base/whenfinished.h"
#include "engine/desktoppicture.h"
#include "providers/geminiupscaler.h"
#include "providers/imageprovider.h"
#include "providers/replydetail.h"
#include "storage/imagestore.h"
#include "storage/keychain.h"
#include "storage/thumbnailcache.h"

#include <QThreadPool>

#include <optional>

using namespace Qt::StringLiterals;

namespace {
ImageResult cancelledRequest()
{
    return ProviderError::networkError(u"The request was cancelled"_s);
}

// The service's words, after what to do about them: which model to use when it does not know the
// one asked for, where to fix a key it did not take, when to try again.
StatusDetail detailOf(const ProviderError &error, const QString &service,
                      const QString &serviceName, const QString &target)
{
    if (!error.unknownModel().isEmpty())
        return ReplyDetail::retiredModel(service, serviceName, target, error.unknownModel())
            .followedBy(error.detail());
    // A service's own words on a key come as its error message, or (xAI) as a string error.
    const QString words =
        error.kind() == ProviderError::Kind::ApiError ? error.message() : error.detail().text();
    if (error.kind() != ProviderError::Kind::NetworkError &&
        ReplyDetail::saysKeyRejected(error.httpStatus(), words))
        return ReplyDetail::rejectedKey(service, serviceName).followedBy(error.detail());
    // Gemini's own words already say when.
    if (error.httpStatus() == 429 && !error.detail().text().startsWith(u"Try again"_s))
        return ReplyDetail::rateLimited(serviceName, error.retryAfter()).followedBy(error.detail());
    return error.detail();
}

// The failed upscale, named once: its reason without the prefixes that say "upscale" again.
QString upscaleFailureReason(const ProviderError &error)
{
    if (error.kind() != ProviderError::Kind::ApiError)
        return error.errorDescription();
    QString said = error.message();
    const QString prefix = u"Upscale failed: "_s;
    if (said.startsWith(prefix))
        said.remove(0, prefix.size());
    return u"Gemini said: "_s + said;
}
} // namespace

GenerationRun::GenerationRun(const ProviderChoice::Selection &selection, const QString &prompt,
                             const GeminiUpscaler &upscaler, DesktopPicture *desktop,
                             QObject *parent)
    : QObject(parent)
    , m_cancellation(new Cancellation(this))
    , m_selection(selection)
    , m_prompt(prompt)
    , m_upscaler(upscaler)
    , m_desktop(desktop)
{}

void GenerationRun::start()
{
    const ImageProvider &provider = *m_selection.provider;
    const std::optional<QString> key = Keychain::load(provider.id());
    if (!key) {
        finish({u"Missing "_s + provider.name() + u" API key — open Settings (Ctrl+,)"_s, true});
        return;
    }
    m_waiting = true;
    whenFinished(provider.generate(m_prompt, *key, m_selection.modelId, m_cancellation), this,
                 [this](const std::optional<ImageResult> &result) {
                     if (m_finished)
                         return;
                     continueWithPicture(result.value_or(cancelledRequest()));
                 });
}

QString GenerationRun::cancelledText()
{
    return u"Cancelled"_s;
}

void GenerationRun::cancel()
{
    if (!m_waiting || m_finished)
        return;
    m_cancellation->cancel();
    m_upscaleFailure = {};
    finish({cancelledText(), false});
}

void GenerationRun::continueWithPicture(const ImageResult &result)
{
    m_waiting = false;
    if (!result.ok()) {
        const ImageProvider &provider = *m_selection.provider;
        finish({result.error().errorDescription(), true,
                detailOf(result.error(), provider.id(), provider.name(), provider.id())});
        return;
    }
    const GeneratedImage &image = result.image();

    // The Gemini key is looked up only now: it may have been saved or removed meanwhile.
    const std::optional<QString> geminiKey =
        m_selection.needsUpscale ? Keychain::load(u"gemini"_s) : std::nullopt;
    if (!geminiKey) {
        storeAndApply(image);
        return;
    }

    emit statusChanged({u"Upscaling to 4K..."_s, false});
    m_waiting = true;
    whenFinished(
        m_upscaler.upscaleImage(image.bytes, image.ext, *geminiKey, m_selection.upscaleModelId,
                                m_cancellation),
        this, [this, image](const std::optional<ImageResult> &upscaled) {
            if (m_finished)
                return;
            m_waiting = false;
            const ImageResult outcome = upscaled.value_or(cancelledRequest());
            if (outcome.ok()) {
                storeAndApply(outcome.image());
                return;
            }
            const ProviderError &error = outcome.error();
            const StatusDetail said =
                detailOf(error, u"gemini"_s, u"Gemini"_s, StatusDetail::upscaleTarget.toString());
            emit statusChanged(
                {u"Upscale failed, using original — "_s + error.errorDescription(), false, said});
            m_upscaleFailure =
                StatusDetail(u"Shown as generated, not in 4K: the upscale failed. "_s +
                             upscaleFailureReason(error))
                    .followedBy(said);
            storeAndApply(image);
        });
}

void GenerationRun::storeAndApply(const GeneratedImage &image)
{
    QString why;
    const std::optional<QUrl> file = ImageStore::save(image.bytes, image.ext, &why);
    if (!file) {
        finish({u"Failed to save image"_s, true, StatusDetail(why)});
        return;
    }
    // Where others can change the folder they could swap the picture before the desktop reads
    // it: the desktop gets a copy of these very bytes from a folder of the user's alone.
    QUrl shown = *file;
    if (!ImageStore::sharedFolderProblem(ImageStore::directory()).isEmpty())
        shown = ImageStore::desktopCopy(image.bytes, file->fileName()).value_or(*file);
    // From the bytes in memory and off the UI thread: the gallery never reads the new picture.
    QThreadPool::globalInstance()->start([path = file->toLocalFile(), bytes = image.bytes] {
        ThumbnailCache::storeFromBytes(path, bytes);
    });
    whenFinished(
        m_desktop->apply(shown, *file), this,
        [this, url = *file](const std::optional<StatusLine> &applied) {
            finish(applied.value_or(StatusLine{u"Failed: the desktop did not answer"_s, true}),
                   url);
        });
}

void GenerationRun::finish(const StatusLine &status, const std::optional<QUrl> &stored)
{
    m_finished = true;
    m_waiting = false;
    StatusLine outcome = status;
    outcome.detail = m_upscaleFailure.followedBy(status.detail);
    emit statusChanged(outcome);
    if (stored)
        emit pictureStored(*stored);
    emit finished(outcome);
    deleteLater();
}
