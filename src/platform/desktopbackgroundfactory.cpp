// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/desktopbackgroundfactory.h"

#include "platform/cinnamondesktopbackground.h"
#include "platform/cosmicdesktopbackground.h"
#include "platform/gnomedesktopbackground.h"
#include "platform/hyprlanddesktopbackground.h"
#include "platform/lxdedesktopbackground.h"
#include "platform/lxqtdesktopbackground.h"
#include "platform/matedesktopbackground.h"
#include "platform/plasmadesktopbackground.h"
#include "platform/processrunner.h"
#include "platform/swaydesktopbackground.h"
#include "platform/unavailabledesktopbackground.h"
#include "platform/wlrootsdesktopbackground.h"
#include "platform/x11desktopbackground.h"
#include "platform/xfcedesktopbackground.h"

#include <QDBusConnection>

namespace {
using Backend = std::unique_ptr<DesktopBackground>;

struct Detection
{
    std::shared_ptr<ProcessRunner> runner;
    bool sessionBus = false;
    QStringList lookedFor;

    // Path of `program`, noting it among what was looked for when it is missing.
    QString tool(const QString &program, const QString &forWhat)
    {
        const QString path = runner->findProgram(program);
        if (path.isEmpty())
            lookedFor.append(QStringLiteral("%1 (%2)").arg(program, forWhat));
        return path;
    }

    Backend forDesktop(const QString &desktop)
    {
        const QString d = desktop.toLower();
        if (d == u"gnome" || d == u"unity" || d == u"budgie" || d == u"pantheon") {
            if (const QString gsettings = tool(QStringLiteral("gsettings"), desktop);
                !gsettings.isEmpty())
                return std::make_unique<GnomeDesktopBackground>(runner, gsettings);
        } else if (d == u"x-cinnamon" || d == u"cinnamon") {
            if (const QString gsettings =
                    tool(QStringLiteral("gsettings"), QStringLiteral("Cinnamon"));
                !gsettings.isEmpty())
                return std::make_unique<CinnamonDesktopBackground>(runner, gsettings);
        } else if (d == u"mate") {
            if (const QString gsettings = tool(QStringLiteral("gsettings"), QStringLiteral("MATE"));
                !gsettings.isEmpty())
                return std::make_unique<MateDesktopBackground>(runner, gsettings);
        } else if (d == u"xfce") {
            if (const QString query = tool(QStringLiteral("xfconf-query"), QStringLiteral("XFCE"));
                !query.isEmpty())
                return std::make_unique<XfceDesktopBackground>(runner, query);
        } else if (d == u"kde") {
            if (sessionBus)
                return std::make_unique<PlasmaDesktopBackground>();
            lookedFor.append(QStringLiteral("a session bus (KDE Plasma)"));
        } else if (d == u"lxqt") {
            if (const QString pcmanfm = tool(QStringLiteral("pcmanfm-qt"), QStringLiteral("LXQt"));
                !pcmanfm.isEmpty())
                return std::make_unique<LxqtDesktopBackground>(runner, pcmanfm);
        } else if (d == u"lxde") {
            if (const QString pcmanfm = tool(QStringLiteral("pcmanfm"), QStringLiteral("LXDE"));
                !pcmanfm.isEmpty())
                return std::make_unique<LxdeDesktopBackground>(runner, pcmanfm);
        } else if (d == u"cosmic") {
            // Its background service reads its own configuration files: no tool to look for.
            return std::make_unique<CosmicDesktopBackground>(runner);
        } else if (d == u"sway") {
            return forSway();
        } else if (d == u"hyprland") {
            return forHyprland();
        }
        return {};
    }

    Backend forSway()
    {
        if (const QString swaymsg = tool(QStringLiteral("swaymsg"), QStringLiteral("sway"));
            !swaymsg.isEmpty())
            return std::make_unique<SwayDesktopBackground>(runner, swaymsg);
        return {};
    }

    Backend forHyprland()
    {
        if (const QString hyprctl = tool(QStringLiteral("hyprctl"), QStringLiteral("Hyprland"));
            !hyprctl.isEmpty())
            return std::make_unique<HyprlandDesktopBackground>(runner, hyprctl);
        return {};
    }

    Backend forWayland()
    {
        const QString swww = runner->findProgram(QStringLiteral("swww"));
        const QString swaybg = runner->findProgram(QStringLiteral("swaybg"));
        if (swww.isEmpty() && swaybg.isEmpty()) {
            lookedFor.append(QStringLiteral("swaybg or swww (Wayland)"));
            return {};
        }
        return std::make_unique<WlrootsDesktopBackground>(runner, swww, swaybg);
    }

    Backend forX11()
    {
        const QStringList names = X11DesktopBackground::toolNames();
        for (int i = 0; i < names.size(); ++i) {
            if (const QString path = runner->findProgram(names.at(i)); !path.isEmpty())
                return std::make_unique<X11DesktopBackground>(runner, X11DesktopBackground::Tool(i),
                                                              path);
        }
        lookedFor.append(QStringLiteral("xwallpaper, feh, nitrogen or hsetroot (X11)"));
        return {};
    }
};

// A status line shows about this much before it cuts the text off.
constexpr qsizetype shortText = 100;

// Neither a desktop known here nor a display: says which of the variables were there.
Backend noSession(const QProcessEnvironment &environment)
{
    const QString desktop = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP"));
    if (desktop.isEmpty())
        return std::make_unique<UnavailableDesktopBackground>(
            QStringLiteral("no desktop session was found (XDG_CURRENT_DESKTOP, WAYLAND_DISPLAY "
                           "and DISPLAY are unset)"));
    return std::make_unique<UnavailableDesktopBackground>(
        QStringLiteral("no desktop session was found: %1 is not a desktop known here, and "
                       "there is no display")
            .arg(desktop),
        QStringLiteral("XDG_CURRENT_DESKTOP is \"%1\", which names none of GNOME, Unity, Budgie, "
                       "Pantheon, Cinnamon, MATE, XFCE, KDE, LXQt, LXDE, COSMIC, sway or "
                       "Hyprland; WAYLAND_DISPLAY and DISPLAY are unset, so no Wayland "
                       "compositor or X11 window manager can be used either.")
            .arg(desktop));
}

// What was looked for: all of it when it fits the status line, else the first and how many
// more, with the whole list beneath.
Backend notFound(const QStringList &lookedFor)
{
    const QString prefix =
        QStringLiteral("no way to set the desktop picture was found; looked for ");
    const QString all = lookedFor.join(QStringLiteral(", "));
    if (prefix.size() + all.size() <= shortText)
        return std::make_unique<UnavailableDesktopBackground>(prefix + all);
    return std::make_unique<UnavailableDesktopBackground>(
        prefix + QStringLiteral("%1 and %2 more").arg(lookedFor.first()).arg(lookedFor.size() - 1),
        QStringLiteral("Looked for ") + all + QLatin1Char('.'));
}
} // namespace

std::unique_ptr<DesktopBackground> createDesktopBackground(const QProcessEnvironment &environment)
{
    const QString desktops = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP"));
    // Only Plasma talks D-Bus itself; connecting costs nothing elsewhere.
    const bool kde = desktops.contains(QLatin1String("kde"), Qt::CaseInsensitive);
    return createDesktopBackground(environment, std::make_shared<ProcessRunner>(),
                                   kde && QDBusConnection::sessionBus().isConnected());
}

std::unique_ptr<DesktopBackground> createDesktopBackground(const QProcessEnvironment &environment,
                                                           std::shared_ptr<ProcessRunner> runner,
                                                           bool sessionBusConnected)
{
    Detection detection{std::move(runner), sessionBusConnected, {}};

    // Split by hand: a regular expression here would load PCRE at every start.
    QString current = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP"));
    current.replace(u';', u':');
    const QStringList desktops = current.split(u':', Qt::SkipEmptyParts);
    for (const QString &desktop : desktops) {
        if (Backend backend = detection.forDesktop(desktop.trimmed()))
            return backend;
    }
    if (!environment.value(QStringLiteral("SWAYSOCK")).isEmpty()) {
        if (Backend backend = detection.forSway())
            return backend;
    }
    if (!environment.value(QStringLiteral("HYPRLAND_INSTANCE_SIGNATURE")).isEmpty()) {
        if (Backend backend = detection.forHyprland())
            return backend;
    }
    // Under Wayland an X11 setter would paint only the invisible root window of Xwayland.
    if (!environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()) {
        if (Backend backend = detection.forWayland())
            return backend;
    } else if (!environment.value(QStringLiteral("DISPLAY")).isEmpty()) {
        if (Backend backend = detection.forX11())
            return backend;
    }

    if (detection.lookedFor.isEmpty())
        return noSession(environment);
    detection.lookedFor.removeDuplicates();
    return notFound(detection.lookedFor);
}
