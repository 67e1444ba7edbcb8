#pragma once

#include <QString>

// Why a provider (or the upscale) could not deliver a picture, with the text shown to the user.
class ProviderError
{
public:
    enum class Kind { InvalidResponse, ApiError, NetworkError };

    static ProviderError invalidResponse(const QString &message);
    static ProviderError apiError(const QString &message);
    // `transportDescription` is the HTTP library's own wording of the failure.
    static ProviderError networkError(const QString &transportDescription);

    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    QString errorDescription() const;

    friend bool operator==(const ProviderError &, const ProviderError &) = default;

private:
    ProviderError(Kind kind, const QString &message)
        : m_kind(kind)
        , m_message(message)
    {}

    Kind m_kind;
    QString m_message;
};
