#include "providers/providererror.h"

namespace {
const QChar ellipsis(0x2026);
constexpr qsizetype minSecretLength = 4;

QString capped(const QString &message)
{
    if (message.size() <= ProviderError::maxMessageLength)
        return message;
    qsizetype end = ProviderError::maxMessageLength;
    // Never half of a surrogate pair.
    if (message.at(end - 1).isHighSurrogate())
        --end;
    return message.left(end) + ellipsis;
}
} // namespace

ProviderError::ProviderError(Kind kind, const QString &message)
    : m_kind(kind)
    , m_message(capped(message))
{}

ProviderError ProviderError::maskingSecret(const QString &secret) const
{
    if (secret.size() < minSecretLength || m_message.size() < minSecretLength)
        return *this;
    const QString mask(8, QChar(0x2022));
    QString message = m_message;
    message.replace(secret, mask);
    // A key the cap cut off leaves its start just before the ellipsis.
    if (message.endsWith(ellipsis)) {
        const QStringView kept = QStringView(message).chopped(1);
        for (qsizetype length = qMin(secret.size() - 1, kept.size()); length >= minSecretLength;
             --length) {
            if (kept.endsWith(QStringView(secret).left(length))) {
                message.replace(kept.size() - length, length, mask);
                break;
            }
        }
    }
    ProviderError masked = *this;
    masked.m_message = message;
    return masked;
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

QString ProviderError::errorDescription() const
{
    switch (m_kind) {
    case Kind::InvalidResponse:
        return QStringLiteral("Invalid response: ") + m_message;
    case Kind::ApiError:
        return QStringLiteral("API error: ") + m_message;
    case Kind::NetworkError:
        return QStringLiteral("Network error: ") + m_message;
    }
    return m_message;
}
