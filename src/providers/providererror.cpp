// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "providers/providererror.h"

#include "base/showntext.h"

ProviderError::ProviderError(Kind kind, const QString &message)
    : m_kind(kind)
    , m_message(ShownText::capped(message, maxMessageLength))
{}

ProviderError ProviderError::maskingSecret(const QString &secret) const
{
    ProviderError masked = *this;
    masked.m_message = ShownText::masked(m_message, secret);
    masked.m_detail = m_detail.maskingSecret(secret);
    return masked;
}

ProviderError ProviderError::withDetail(const StatusDetail &detail) const
{
    ProviderError detailed = *this;
    detailed.m_detail = detail;
    return detailed;
}

ProviderError ProviderError::withUnknownModel(const QString &modelId) const
{
    ProviderError marked = *this;
    marked.m_unknownModel = modelId;
    return marked;
}

ProviderError ProviderError::withHttpStatus(int status, std::optional<double> retryAfter) const
{
    ProviderError marked = *this;
    marked.m_httpStatus = status;
    marked.m_retryAfter = retryAfter;
    return marked;
}

ProviderError ProviderError::invalidResponse(const QString &message)
{
    return {Kind::InvalidResponse, message};
}

ProviderError ProviderError::apiError(const QString &message)
{
    return {Kind::ApiError, message};
}

ProviderError ProviderError::networkError(const QString &transportDescription)
{
    return {Kind::NetworkError, transportDescription};
}

ProviderError ProviderError::unusablePicture(const QString &reason)
{
    return {Kind::UnusablePicture, reason};
}

QString ProviderError::errorDescription() const
{
    switch (m_kind) {
    case Kind::InvalidResponse:
        return QStringLiteral("Invalid response: ") + m_message;
    case Kind::ApiError:
        return QStringLiteral("API error: ") + m_message;
    case Kind::NetworkError:
        return QStringLiteral("Network error: ") + m_message;
    case Kind::UnusablePicture:
        return QStringLiteral("The service sent a picture that cannot be used: ") + m_message;
    }
    return m_message;
}
