// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/wmping.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <xcb/xcb.h>

namespace {
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}
} // namespace

WmPing::WmPing(quint32 window)
    : m_window(window)
    , m_thread([this] { run(); })
{}

WmPing::~WmPing()
{
    m_stop = true;
    m_thread.join();
}

void WmPing::reset()
{
    std::lock_guard lock(m_mutex);
    m_roundTrips.clear();
}

std::vector<double> WmPing::roundTrips() const
{
    std::lock_guard lock(m_mutex);
    return m_roundTrips;
}

void WmPing::run()
{
    using Clock = std::chrono::steady_clock;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t ping = atom(connection, "_NET_WM_PING");
    // Qt sends the answer to the root window for its structure listeners (and the window
    // manager, which redirects its substructure).
    const quint32 mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    m_running = true;
    quint32 stamp = 1;
    while (!m_stop) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = m_window;
        message.type = protocols;
        message.data.data32[0] = ping;
        message.data.data32[1] = ++stamp;
        message.data.data32[2] = m_window;
        xcb_send_event(connection, 0, m_window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&message));
        xcb_flush(connection);
        const Clock::time_point sent = Clock::now();
        bool answered = false;
        while (!answered && !m_stop) {
            pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
            ::poll(&descriptor, 1, 50);
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto *reply = reinterpret_cast<xcb_client_message_event_t *>(event);
                    answered = answered ||
                               (reply->window == root && reply->type == protocols &&
                                reply->data.data32[0] == ping && reply->data.data32[1] == stamp);
                }
                std::free(event);
            }
            if (xcb_connection_has_error(connection))
                m_stop = true;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        {
            std::lock_guard lock(m_mutex);
            m_roundTrips.push_back(ms);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    xcb_disconnect(connection);
}
