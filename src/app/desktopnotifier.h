// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

// Desktop notifications through the session's notification server
// (org.freedesktop.Notifications): how the app speaks while none of its windows is open. Each
// notification replaces the one before, so a schedule that keeps failing leaves one, not a pile;
// clicking one asks for the main window.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    explicit DesktopNotifier(QObject *parent = nullptr);

    // `summary` over a body of `text` and, when there is one, `detail` on a line of its own,
    // shown as written whatever markup they hold. With an `actionLabel`, the notification offers
    // a button of that label (actionInvoked). `delivered`, when set, learns whether a
    // notification server took it.
    void notify(const QString &summary, const QString &text, const QString &detail = {},
                const QString &actionLabel = {},
                const std::function<void(bool delivered)> &delivered = {});

    // Whether the server took that one of ours and has not closed it.
    bool isShowing(uint id) const { return m_shown.contains(id); }

    // The body as sent: where the server reads markup, markup characters are escaped.
    static QString body(const QString &text, const QString &detail, bool serverReadsMarkup);

signals:
    // One of ours was clicked. `activationToken`, when the server sent one, lets the window take
    // the focus on Wayland.
    void activated(const QString &activationToken);
    // The button of the one of ours that offered one was pressed.
    void actionInvoked();

private slots:
    void onActionInvoked(uint id, const QString &action);
    void onActivationToken(uint id, const QString &token);
    void onClosed(uint id, uint reason);

private:
    void send(const QString &summary, const QString &text, const QString &detail,
              const QString &actionLabel, bool markup, const std::function<void(bool)> &delivered);

    uint m_lastId = 0;
    QSet<uint> m_shown;
    QHash<uint, QString> m_tokens;
};
