// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "providers/replydetail.h"

#include "providers/modelsuccessors.h"

#include <QString>
#include <QStringList>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// A detail shows at most StatusDetail::maxLength characters; no character takes more than four
// bytes of UTF-8.
constexpr std::size_t maxBytes = std::size_t(StatusDetail::maxLength) * 4;

QString text(std::string_view view)
{
    if (view.size() > maxBytes) {
        std::size_t end = maxBytes;
        // Not inside a UTF-8 sequence.
        while (end > 0 && (static_cast<unsigned char>(view[end]) & 0xC0) == 0x80)
            --end;
        view = view.substr(0, end);
    }
    return QString::fromUtf8(view.data(), qsizetype(view.size())).trimmed();
}

QString text(const std::optional<std::string_view> &view)
{
    return view ? text(*view) : QString();
}

// Plain words for the reasons Gemini gives, after "Gemini blocked the prompt" or "Gemini made no
// picture"; a reason not listed here is shown by its name alone.
QString reasonWords(const QString &reason)
{
    if (reason == u"SAFETY" || reason == u"IMAGE_SAFETY")
        return u" for safety reasons"_s;
    if (reason == u"PROHIBITED_CONTENT" || reason == u"IMAGE_PROHIBITED_CONTENT")
        return u" because of prohibited content"_s;
    if (reason == u"BLOCKLIST")
        return u" because of terms on its blocklist"_s;
    if (reason == u"RECITATION" || reason == u"IMAGE_RECITATION")
        return u" because it would copy existing work"_s;
    if (reason == u"SPII")
        return u" because of sensitive personal information"_s;
    if (reason == u"MAX_TOKENS")
        return u" within its output limit"_s;
    return QString();
}

// Reasons that say the service would not make this picture, not that it failed to.
bool isRefusal(const QString &reason)
{
    static const QStringList refusals{
        u"SAFETY"_s,    u"IMAGE_SAFETY"_s, u"PROHIBITED_CONTENT"_s, u"IMAGE_PROHIBITED_CONTENT"_s,
        u"BLOCKLIST"_s, u"SPII"_s,         u"RECITATION"_s,         u"IMAGE_RECITATION"_s};
    return refusals.contains(reason);
}

// A refusal ends by saying what to do about it.
QString sentence(const QString &start, const QString &reason, const QString &message, bool refused)
{
    QString words =
        reason.isEmpty() ? start : start + reasonWords(reason) + u" ("_s + reason + u')';
    words += refused ? u"; try other words."_s : u"."_s;
    if (!message.isEmpty())
        words += u' ' + message;
    return words;
}

// The longest wait worth telling; a reply may name any number of seconds, and a longer one is
// no hint anyone can act on (nor does it fit the integers the words are made of).
constexpr double longestWait = 366.0 * 24 * 60 * 60;

// A protocol-buffer duration as JSON writes it: seconds with up to nine decimals and an "s".
// Durations beyond longestWait are left out.
std::optional<double> seconds(const QString &duration)
{
    if (!duration.endsWith(u's') || duration.size() < 2 || duration.size() > 24)
        return std::nullopt;
    const QStringView number = QStringView(duration).chopped(1);
    for (const QChar c : number) {
        if (!c.isDigit() && c != u'.')
            return std::nullopt;
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok && value >= 0 && value <= longestWait ? std::optional(value) : std::nullopt;
}

QString waitWords(double secondsLeft)
{
    const auto whole = qint64(std::ceil(secondsLeft));
    if (whole < 1)
        return u"Try again in a moment."_s;
    if (whole < 120)
        return u"Try again in %1 s."_s.arg(whole);
    const qint64 minutes = (whole + 59) / 60;
    if (minutes < 120)
        return u"Try again in %1 min."_s.arg(minutes);
    const qint64 hours = minutes / 60;
    return minutes % 60 == 0 ? u"Try again in %1 h."_s.arg(hours)
                             : u"Try again in %1 h %2 min."_s.arg(hours).arg(minutes % 60);
}
} // namespace

void ReplyDetail::Gemini::addText(std::string_view part)
{
    if (textBytes > maxBytes)
        return;
    texts.push_back(part);
    textBytes += part.size() + 1;
}

bool ReplyDetail::isRetryInfo(std::string_view type)
{
    constexpr std::string_view name = "google.rpc.RetryInfo";
    return type.size() >= name.size() && type.substr(type.size() - name.size()) == name &&
           (type.size() == name.size() || type[type.size() - name.size() - 1] == '/');
}

StatusDetail ReplyDetail::refusal(const Gemini &reply)
{
    QStringList lines;
    if (reply.blockReason) {
        lines.append(sentence(u"Gemini declined the prompt"_s, text(reply.blockReason),
                              text(reply.blockReasonMessage), true));
    }
    const QString finish = text(reply.finishReason);
    if (!finish.isEmpty() && finish != u"STOP" && finish != u"FINISH_REASON_UNSPECIFIED")
        lines.append(isRefusal(finish) ? sentence(u"Gemini declined to make the picture"_s, finish,
                                                  text(reply.finishMessage), true)
                                       : sentence(u"Gemini made no picture"_s, finish,
                                                  text(reply.finishMessage), false));
    else if (reply.finishMessage && !text(reply.finishMessage).isEmpty())
        lines.append(text(reply.finishMessage));
    QStringList said;
    for (const std::string_view part : reply.texts) {
        const QString words = text(part);
        if (!words.isEmpty())
            said.append(words);
    }
    if (!said.isEmpty())
        lines.append(u"Gemini said: "_s + said.join(u' '));
    return StatusDetail(lines.join(u'\n'));
}

StatusDetail ReplyDetail::retryHint(const Gemini &reply)
{
    const std::optional<double> wait = seconds(text(reply.retryDelay));
    return wait ? StatusDetail(waitWords(*wait)) : StatusDetail();
}

StatusDetail ReplyDetail::noPicture(const ImageData &reply)
{
    QStringList lines;
    const QString blocked = text(reply.blockReason);
    if (!blocked.isEmpty())
        lines.append(u"The service declined the prompt; try other words. Its moderation said: "_s +
                     blocked);
    if (reply.refusedByModeration)
        lines.append(u"The service declined the prompt, its moderation held the picture back; try "
                     u"other words."_s);
    const QString error = text(reply.error);
    const QString words = error.isEmpty() ? text(reply.code) : error;
    if (!words.isEmpty())
        lines.append(words);
    return StatusDetail(lines.join(u'\n'));
}

StatusDetail ReplyDetail::rejectedKey(const QString &service, const QString &serviceName)
{
    return StatusDetail(u"Check the "_s + serviceName + u" API key in Settings: "_s + serviceName +
                        u" did not accept it."_s)
        .withAction(
            {u"Open Settings"_s, service, QString(), StatusDetail::Action::Kind::OpenKeySettings});
}

StatusDetail ReplyDetail::rateLimited(const QString &serviceName, std::optional<double> seconds)
{
    if (seconds)
        return StatusDetail(waitWords(*seconds) + u' ' + serviceName +
                            u" takes no more requests for now."_s);
    return StatusDetail(u"Try again in a few minutes: "_s + serviceName +
                        u" takes no more requests for now."_s);
}

bool ReplyDetail::saysKeyRejected(int httpStatus, const QString &message)
{
    if (httpStatus == 401 || httpStatus == 403)
        return true;
    return message.contains(u"API key"_s, Qt::CaseInsensitive) &&
           (message.contains(u"not valid"_s) || message.contains(u"invalid"_s) ||
            message.contains(u"Incorrect"_s));
}

StatusDetail ReplyDetail::retiredModel(const QString &service, const QString &serviceName,
                                       const QString &target, const QString &model)
{
    const QString retired = model + u" is no longer offered by "_s + serviceName;
    const std::optional<QString> successor = ModelSuccessors::successor(service, model);
    if (!successor)
        return StatusDetail(retired + u" — choose another model in Settings."_s);
    return StatusDetail(retired + u" — use "_s + *successor)
        .withAction({u"Use "_s + *successor, target, *successor});
}
