// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/showntext.h"

namespace {
const QChar ellipsis(0x2026);
constexpr qsizetype minSecretLength = 4;
} // namespace

namespace ShownText {

QString capped(const QString &text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    qsizetype end = maxLength;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + ellipsis;
}

QString masked(const QString &text, const QString &secret)
{
    if (secret.size() < minSecretLength || text.size() < minSecretLength)
        return text;
    const QString mask(8, QChar(0x2022));
    QString result = text;
    result.replace(secret, mask);
    // A key the cap cut off leaves its start just before the ellipsis.
    if (result.endsWith(ellipsis)) {
        const QStringView kept = QStringView(result).chopped(1);
        for (qsizetype length = qMin(secret.size() - 1, kept.size()); length >= minSecretLength;
             --length) {
            if (kept.endsWith(QStringView(secret).left(length))) {
                result.replace(kept.size() - length, length, mask);
                break;
            }
        }
    }
    return result;
}

} // namespace ShownText
