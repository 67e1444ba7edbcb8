#include "providers/providererror.h"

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
