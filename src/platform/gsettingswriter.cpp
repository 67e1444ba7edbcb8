// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/gsettingswriter.h"

#include "platform/processrunner.h"

#include <algorithm>

GSettingsWriter::GSettingsWriter(std::shared_ptr<ProcessRunner> runner, QString gsettings,
                                 QString desktopName)
    : m_runner(std::move(runner))
    , m_gsettings(std::move(gsettings))
    , m_desktopName(std::move(desktopName))
{}

QFuture<DesktopOutcome> GSettingsWriter::write(const QList<Key> &keys)
{
    PendingOutcome outcome;
    writeFrom(keys, 0, outcome);
    return outcome.future();
}

namespace {
QString describeFailure(const ProcessResult &result, const QString &desktopName,
                        const QString &schema)
{
    if (result.status == ProcessResult::Status::NotStarted)
        return QStringLiteral("gsettings could not be started");
    if (result.status == ProcessResult::Status::TimedOut)
        return QStringLiteral("gsettings did not answer in time");
    const QString error = QString::fromUtf8(result.standardError);
    if (error.contains(QLatin1String("No such schema")) ||
        error.contains(QLatin1String("No schemas installed")))
        return QStringLiteral("the %1 background settings are not installed (%2)")
            .arg(desktopName, schema);
    if (error.contains(QLatin1String("not writable")))
        return QStringLiteral("the %1 background setting is locked").arg(desktopName);
    return QStringLiteral("gsettings could not change the %1 background").arg(desktopName);
}
} // namespace

void GSettingsWriter::writeFrom(const QList<Key> &keys, int index, const PendingOutcome &outcome)
{
    if (index == keys.size()) {
        readBack(keys.first(), outcome);
        return;
    }
    const Key &key = keys.at(index);
    m_runner->run(m_gsettings, {QStringLiteral("set"), key.schema, key.key, quoted(key.value)})
        .then(m_context.get(), [this, keys, index, key, outcome](const ProcessResult &result) {
            if (!result.succeeded()) {
                const bool missingKey =
                    result.status == ProcessResult::Status::Finished &&
                    QString::fromUtf8(result.standardError).contains(QLatin1String("No such key"));
                if (!(key.optional && missingKey)) {
                    outcome.fail(describeFailure(result, m_desktopName, key.schema));
                    return;
                }
            }
            writeFrom(keys, index + 1, outcome);
        });
}

void GSettingsWriter::readBack(const Key &key, const PendingOutcome &outcome)
{
    m_runner->run(m_gsettings, {QStringLiteral("get"), key.schema, key.key})
        .then(m_context.get(), [this, key, outcome](const ProcessResult &result) {
            if (!result.succeeded()) {
                outcome.fail(describeFailure(result, m_desktopName, key.schema));
                return;
            }
            QString value;
            if (!unquote(QString::fromUtf8(result.standardOutput).trimmed(), &value) ||
                value != key.value) {
                // With no settings service behind it, gsettings writes into memory and forgets.
                outcome.fail(QStringLiteral("the %1 background setting did not keep the picture")
                                 .arg(m_desktopName));
                return;
            }
            outcome.succeed();
        });
}

QString GSettingsWriter::quoted(const QString &value)
{
    QString text = QStringLiteral("'");
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\'':
            text += QLatin1String("\\'");
            break;
        case '\\':
            text += QLatin1String("\\\\");
            break;
        case '\n':
            text += QLatin1String("\\n");
            break;
        case '\t':
            text += QLatin1String("\\t");
            break;
        case '\r':
            text += QLatin1String("\\r");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                text += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                text += c;
        }
    }
    text += QLatin1Char('\'');
    return text;
}

bool GSettingsWriter::unquote(const QString &text, QString *value)
{
    if (text.size() < 2)
        return false;
    const QChar quote = text.front();
    if ((quote != QLatin1Char('\'') && quote != QLatin1Char('"')) || text.back() != quote)
        return false;
    QString out;
    for (qsizetype i = 1; i < text.size() - 1; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        if (++i >= text.size() - 1)
            return false;
        const QChar e = text.at(i);
        switch (e.unicode()) {
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case 'a':
            out += QChar(0x07);
            break;
        case 'b':
            out += QChar(0x08);
            break;
        case 'f':
            out += QChar(0x0c);
            break;
        case 'v':
            out += QChar(0x0b);
            break;
        case 'u':
        case 'U': {
            const int digits = e == QLatin1Char('u') ? 4 : 8;
            // Exactly that many hex digits before the closing quote; toUInt would also take
            // "0x", a sign or spaces.
            if (i + digits >= text.size() - 1)
                return false;
            const QString hex = text.mid(i + 1, digits);
            const bool allHex = std::all_of(hex.begin(), hex.end(), [](QChar h) {
                const char16_t u = h.unicode();
                return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') ||
                       (u >= u'A' && u <= u'F');
            });
            if (!allHex)
                return false;
            const char32_t code = hex.toUInt(nullptr, 16);
            if (code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;
            out += QString::fromUcs4(&code, 1);
            i += digits;
            break;
        }
        default:
            out += e;
        }
    }
    *value = out;
    return true;
}
