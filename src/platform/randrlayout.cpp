// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/randrlayout.h"

#include <QHash>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace {
// xcb hands out replies to free with free().
template<typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template<typename T> Reply<T> reply(T *r)
{
    return Reply<T>(r, &std::free);
}

QString atomName(xcb_connection_t *connection, xcb_atom_t atom)
{
    const auto name =
        reply(xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr));
    if (!name)
        return {};
    return QString::fromUtf8(xcb_get_atom_name_name(name.get()),
                             xcb_get_atom_name_name_length(name.get()));
}
} // namespace

RandrLayout RandrLayout::current()
{
    RandrLayout layout;
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(nullptr, &screenNumber), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return layout;
    xcb_connection_t *c = connection.get();
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_randr_id);
    if (!extension || !extension->present)
        return layout;
    const auto version =
        reply(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    if (!version || (version->major_version == 1 && version->minor_version < 3))
        return layout;

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return layout;
    const xcb_window_t root = screens.data->root;

    const auto resources = reply(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, root), nullptr));
    if (!resources)
        return layout;
    QHash<xcb_randr_output_t, QString> outputNames;
    const xcb_randr_output_t *ids = xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int idCount = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    for (int i = 0; i < idCount; ++i) {
        const auto info = reply(xcb_randr_get_output_info_reply(
            c, xcb_randr_get_output_info(c, ids[i], resources->config_timestamp), nullptr));
        if (!info)
            continue;
        const QString name = QString::fromUtf8(
            reinterpret_cast<const char *>(xcb_randr_get_output_info_name(info.get())),
            xcb_randr_get_output_info_name_length(info.get()));
        outputNames.insert(ids[i], name);
        if (info->connection != XCB_RANDR_CONNECTION_CONNECTED || info->crtc == XCB_NONE)
            continue;
        const auto crtc = reply(xcb_randr_get_crtc_info_reply(
            c, xcb_randr_get_crtc_info(c, info->crtc, resources->config_timestamp), nullptr));
        if (!crtc || crtc->width == 0 || crtc->height == 0)
            continue;
        layout.outputs.append({name, QRect(crtc->x, crtc->y, crtc->width, crtc->height)});
    }

    // Monitors came with RandR 1.5; before it every output is a monitor of its own name.
    if (version->major_version == 1 && version->minor_version < 5) {
        for (const Output &output : std::as_const(layout.outputs))
            layout.monitors.append({output.name, output.geometry, false, {output.name}});
        return layout;
    }
    const auto monitors =
        reply(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
    if (!monitors)
        return layout;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t *info = it.data;
        Monitor monitor{atomName(c, info->name),
                        QRect(info->x, info->y, info->width, info->height),
                        bool(info->primary),
                        {}};
        const xcb_randr_output_t *own = xcb_randr_monitor_info_outputs(info);
        for (int i = 0; i < xcb_randr_monitor_info_outputs_length(info); ++i) {
            if (const QString name = outputNames.value(own[i]); !name.isEmpty())
                monitor.outputs.append(name);
        }
        layout.monitors.append(monitor);
    }
    return layout;
}

QStringList RandrLayout::outputsShowing(const QString &screenName) const
{
    if (screenName.isEmpty())
        return {};
    for (const Output &output : outputs) {
        if (output.name == screenName)
            return {output.name};
    }
    const auto monitor = std::find_if(monitors.begin(), monitors.end(),
                                      [&](const Monitor &m) { return m.name == screenName; });
    if (monitor == monitors.end())
        return {};
    QStringList shown;
    for (const QString &name : monitor->outputs) {
        const bool showing = std::any_of(outputs.begin(), outputs.end(),
                                         [&](const Output &o) { return o.name == name; });
        if (showing)
            shown.append(name);
    }
    if (!shown.isEmpty())
        return shown;
    for (const Output &output : outputs) {
        if (output.geometry == monitor->geometry)
            shown.append(output.name);
    }
    return shown;
}

QRect RandrLayout::geometryOf(const QString &screenName) const
{
    if (screenName.isEmpty())
        return {};
    for (const Monitor &monitor : monitors) {
        if (monitor.name == screenName)
            return monitor.geometry;
    }
    for (const Output &output : outputs) {
        if (output.name == screenName)
            return output.geometry;
    }
    return {};
}

QList<RandrLayout::Monitor> RandrLayout::monitorsInGtkOrder() const
{
    QList<Monitor> sorted = monitors;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Monitor &a, const Monitor &b) {
        const QRect &p = a.geometry, &q = b.geometry;
        if (p.x() != q.x())
            return p.x() < q.x();
        if (p.y() != q.y())
            return p.y() < q.y();
        if (p.height() != q.height())
            return p.height() > q.height();
        return p.width() > q.width();
    });
    return sorted;
}
