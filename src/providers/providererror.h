// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "base/statusdetail.h"

#include <QString>

#include <optional>

// Why a provider (or the upscale) could not deliver a picture, with the text shown to the user.
class ProviderError
{
public:
    // UnusablePicture: the reply held a picture, but one that is too large, cut short or does
    // not decode (PictureCheck).
    enum class Kind { InvalidResponse, ApiError, NetworkError, UnusablePicture };

    // A service can send megabytes of message: longer ones are cut to this many characters,
    // followed by "…", so what is shown stays readable and small.
    static constexpr qsizetype maxMessageLength = 4096;

    static ProviderError invalidResponse(const QString &message);
    static ProviderError apiError(const QString &message);
    // `transportDescription` is the HTTP library's own wording of the failure.
    static ProviderError networkError(const QString &transportDescription);
    // `reason` says why, as PictureCheck words it.
    static ProviderError unusablePicture(const QString &reason);

    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    QString errorDescription() const;
    // The service's own words beside errorDescription(), which stays as it is: why it refused, or
    // when to try again. Empty when the reply said nothing more.
    StatusDetail detail() const { return m_detail; }
    ProviderError withDetail(const StatusDetail &detail) const;
    // The model the service said it does not know (retired, or never offered); empty otherwise.
    QString unknownModel() const { return m_unknownModel; }
    ProviderError withUnknownModel(const QString &modelId) const;
    // The HTTP status the reply came with (0 when none came), and the seconds its Retry-After
    // header asked to wait.
    int httpStatus() const { return m_httpStatus; }
    std::optional<double> retryAfter() const { return m_retryAfter; }
    ProviderError withHttpStatus(int status, std::optional<double> retryAfter) const;

    // The same error with `secret` (an API key a proxy echoed, say) masked wherever the message
    // or the detail holds it (ShownText::masked).
    ProviderError maskingSecret(const QString &secret) const;

    friend bool operator==(const ProviderError &, const ProviderError &) = default;

private:
    ProviderError(Kind kind, const QString &message);

    Kind m_kind;
    QString m_message;
    StatusDetail m_detail;
    QString m_unknownModel;
    int m_httpStatus = 0;
    std::optional<double> m_retryAfter;
};
