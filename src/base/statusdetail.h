// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <optional>

// What an outcome may say beneath its own text, which stays as it is: the service's own words, a
// refusal's reason, when to try again, why the 4K upscale failed, what a desktop fell back to.
// Empty when there is nothing to add. It may also carry one thing the user can do about it.
class StatusDetail
{
public:
    // Enough for a few sentences of a service; a detail never grows a window without bound.
    static constexpr qsizetype maxLength = 4096;

    // Sets the model of a service (target: its provider id) or of the 4K upscale (target:
    // upscaleTarget), as choosing it under "Other…" in the settings would; or opens the settings
    // at the API key of the service `target`.
    struct Action
    {
        enum class Kind { UseModel, OpenKeySettings };

        QString label;
        QString target;
        QString modelId;
        Kind kind = Kind::UseModel;

        friend bool operator==(const Action &, const Action &) = default;
    };
    static constexpr QStringView upscaleTarget = u"upscale";

    StatusDetail() = default;
    // Cut to maxLength; blanks around it are dropped.
    explicit StatusDetail(const QString &text);

    QString text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty() && !m_action; }
    const std::optional<Action> &action() const { return m_action; }
    StatusDetail withAction(const Action &action) const;
    StatusDetail withoutAction() const;

    // This detail, then `more` on a line of its own; either may be empty. The action is this
    // detail's, else that of `more`.
    StatusDetail followedBy(const StatusDetail &more) const;
    // The same detail with `secret` masked (ShownText::masked).
    StatusDetail maskingSecret(const QString &secret) const;

    friend bool operator==(const StatusDetail &, const StatusDetail &) = default;

private:
    QString m_text;
    std::optional<Action> m_action;
};
