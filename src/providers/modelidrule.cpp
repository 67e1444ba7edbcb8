// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "providers/modelidrule.h"

using namespace Qt::StringLiterals;

namespace {
bool isAsciiLetterOrDigit(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool isAllowedMark(QChar c)
{
    return c == u'.' || c == u'-' || c == u'_' || c == u':' || c == u'@';
}

QString named(QChar c)
{
    if (c == u' ')
        return u"a space"_s;
    if (c.isSpace())
        return u"a line break or tab"_s;
    if (c.isSurrogate())
        return u"a character beyond ASCII"_s;
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
        return u"a control character"_s;
    return u"“"_s + c + u"”"_s;
}
} // namespace

QString ModelIdRule::problem(const QString &id)
{
    if (id.isEmpty())
        return u"Type a model id."_s;
    if (id.size() > maxLength)
        return u"A model id has at most %1 characters."_s.arg(maxLength);
    for (const QChar c : id) {
        if (!isAsciiLetterOrDigit(c) && !isAllowedMark(c)) {
            return u"A model id cannot hold %1. Use letters, digits and . - _ : @ only."_s.arg(
                named(c));
        }
    }
    if (!isAsciiLetterOrDigit(id.front()))
        return u"A model id starts with a letter or a digit."_s;
    return QString();
}
