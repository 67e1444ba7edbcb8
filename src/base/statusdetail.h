#pragma once

#include <QString>

// What an outcome may say beneath its own text, which stays as it is: the service's own words, a
// refusal's reason, when to try again, why the 4K upscale failed, what a desktop fell back to.
// Empty when there is nothing to add. A value of its own, so that it can carry more than words
// later (something the user can do about it, say) without changing those who pass it on.
class StatusDetail
{
public:
    // Enough for a few sentences of a service; a detail never grows a window without bound.
    static constexpr qsizetype maxLength = 4096;

    StatusDetail() = default;
    // Cut to maxLength; blanks around it are dropped.
    explicit StatusDetail(const QString &text);

    QString text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }

    // This detail, then `more` on a line of its own; either may be empty.
    StatusDetail followedBy(const StatusDetail &more) const;
    // The same detail with `secret` masked (ShownText::masked).
    StatusDetail maskingSecret(const QString &secret) const;

    friend bool operator==(const StatusDetail &, const StatusDetail &) = default;

private:
    QString m_text;
};
