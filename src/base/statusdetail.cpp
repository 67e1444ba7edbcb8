// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/statusdetail.h"

#include "base/showntext.h"

StatusDetail::StatusDetail(const QString &text)
    : m_text(ShownText::capped(text.trimmed(), maxLength))
{}

StatusDetail StatusDetail::withAction(const Action &action) const
{
    StatusDetail acting = *this;
    acting.m_action = action;
    return acting;
}

StatusDetail StatusDetail::withoutAction() const
{
    StatusDetail plain = *this;
    plain.m_action.reset();
    return plain;
}

StatusDetail StatusDetail::followedBy(const StatusDetail &more) const
{
    if (isEmpty())
        return more;
    if (more.isEmpty())
        return *this;
    StatusDetail joined(m_text.isEmpty()        ? more.m_text
                        : more.m_text.isEmpty() ? m_text
                                                : m_text + u'\n' + more.m_text);
    joined.m_action = m_action ? m_action : more.m_action;
    return joined;
}

StatusDetail StatusDetail::maskingSecret(const QString &secret) const
{
    StatusDetail masked = *this;
    masked.m_text = ShownText::masked(m_text, secret);
    return masked;
}
