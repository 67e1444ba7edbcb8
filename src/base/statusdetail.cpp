#include "base/statusdetail.h"

#include "base/showntext.h"

StatusDetail::StatusDetail(const QString &text)
    : m_text(ShownText::capped(text.trimmed(), maxLength))
{}

StatusDetail StatusDetail::followedBy(const StatusDetail &more) const
{
    if (isEmpty())
        return more;
    if (more.isEmpty())
        return *this;
    return StatusDetail(m_text + u'\n' + more.m_text);
}

StatusDetail StatusDetail::maskingSecret(const QString &secret) const
{
    StatusDetail masked;
    masked.m_text = ShownText::masked(m_text, secret);
    return masked;
}
