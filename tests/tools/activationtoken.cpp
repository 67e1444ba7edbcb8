// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A Wayland client for tests of window activation: shows a window of its own (so it holds the
// focus), and for each line "token" on its standard input asks the compositor for an
// xdg-activation token and prints it on a line. Prints "mapped" once its window is on screen;
// ends when its input ends.
//   WAYLAND_DISPLAY=... velmorra-activation-token
#include "xdg-activation-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace {
constexpr int width = 320;
constexpr int height = 240;

struct Client
{
    wl_compositor *compositor = nullptr;
    wl_shm *shm = nullptr;
    xdg_wm_base *shell = nullptr;
    xdg_activation_v1 *activation = nullptr;
    wl_surface *surface = nullptr;
    bool configured = false;
    std::string token;
    bool tokenDone = false;
};

void fail(const char *why)
{
    std::fprintf(stderr, "velmorra-activation-token: %s\n", why);
    std::exit(1);
}

void onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface,
              uint32_t version)
{
    auto *client = static_cast<Client *>(data);
    const auto bind = [&](const wl_interface *type, uint32_t wanted) {
        return wl_registry_bind(registry, name, type, std::min(version, wanted));
    };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        client->compositor = static_cast<wl_compositor *>(bind(&wl_compositor_interface, 4));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0)
        client->shm = static_cast<wl_shm *>(bind(&wl_shm_interface, 1));
    else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
        client->shell = static_cast<xdg_wm_base *>(bind(&xdg_wm_base_interface, 1));
    else if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
        client->activation =
            static_cast<xdg_activation_v1 *>(bind(&xdg_activation_v1_interface, 1));
}

void onGlobalRemoved(void *, wl_registry *, uint32_t) {}
const wl_registry_listener registryListener = {onGlobal, onGlobalRemoved};

void onPing(void *, xdg_wm_base *shell, uint32_t serial)
{
    xdg_wm_base_pong(shell, serial);
}
const xdg_wm_base_listener shellListener = {onPing};

void onSurfaceConfigure(void *data, xdg_surface *surface, uint32_t serial)
{
    xdg_surface_ack_configure(surface, serial);
    static_cast<Client *>(data)->configured = true;
}
const xdg_surface_listener surfaceListener = {onSurfaceConfigure};

void onToplevelConfigure(void *, xdg_toplevel *, int32_t, int32_t, wl_array *) {}
void onToplevelClose(void *, xdg_toplevel *) {}
// Sent only to later versions than the one bound; there for the listener's shape.
void onToplevelBounds(void *, xdg_toplevel *, int32_t, int32_t) {}
void onToplevelCapabilities(void *, xdg_toplevel *, wl_array *) {}
const xdg_toplevel_listener toplevelListener = {onToplevelConfigure, onToplevelClose,
                                                onToplevelBounds, onToplevelCapabilities};

void onTokenDone(void *data, xdg_activation_token_v1 *, const char *token)
{
    auto *client = static_cast<Client *>(data);
    client->token = token;
    client->tokenDone = true;
}
const xdg_activation_token_v1_listener tokenListener = {onTokenDone};

// One grey picture the size of the window.
wl_buffer *greyBuffer(wl_shm *shm)
{
    const int stride = width * 4;
    const int size = stride * height;
    const int fd = memfd_create("velmorra-activation-token", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0)
        fail("no shared memory for the window");
    void *pixels = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED)
        fail("no shared memory for the window");
    std::memset(pixels, 0x80, size_t(size));
    munmap(pixels, size_t(size));
    wl_shm_pool *pool = wl_shm_create_pool(shm, fd, size);
    wl_buffer *buffer =
        wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

void dispatchUntil(wl_display *display, const bool &done)
{
    while (!done) {
        if (wl_display_dispatch(display) < 0)
            fail("the compositor went away");
    }
}
} // namespace

int main()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        fail("cannot connect to the Wayland display");
    Client client;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &client);
    wl_display_roundtrip(display);
    if (!client.compositor || !client.shm || !client.shell)
        fail("the compositor lacks wl_compositor, wl_shm or xdg_wm_base");
    if (!client.activation)
        fail("the compositor does not offer xdg_activation_v1");
    xdg_wm_base_add_listener(client.shell, &shellListener, &client);

    client.surface = wl_compositor_create_surface(client.compositor);
    xdg_surface *shellSurface = xdg_wm_base_get_xdg_surface(client.shell, client.surface);
    xdg_surface_add_listener(shellSurface, &surfaceListener, &client);
    xdg_toplevel *toplevel = xdg_surface_get_toplevel(shellSurface);
    xdg_toplevel_add_listener(toplevel, &toplevelListener, &client);
    xdg_toplevel_set_app_id(toplevel, "velmorra-test-other");
    xdg_toplevel_set_title(toplevel, "Another window");
    wl_surface_commit(client.surface);
    dispatchUntil(display, client.configured);
    wl_surface_attach(client.surface, greyBuffer(client.shm), 0, 0);
    wl_surface_commit(client.surface);
    wl_display_roundtrip(display);
    std::printf("mapped\n");
    std::fflush(stdout);

    std::string line;
    for (;;) {
        wl_display_flush(display);
        pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            fail("poll failed");
        }
        if ((fds[0].revents & POLLIN) && wl_display_dispatch(display) < 0)
            fail("the compositor went away");
        if (!(fds[1].revents & (POLLIN | POLLHUP)))
            continue;
        char c = 0;
        const ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got <= 0)
            return 0;
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line == "token") {
            client.tokenDone = false;
            xdg_activation_token_v1 *token =
                xdg_activation_v1_get_activation_token(client.activation);
            xdg_activation_token_v1_add_listener(token, &tokenListener, &client);
            xdg_activation_token_v1_set_surface(token, client.surface);
            xdg_activation_token_v1_commit(token);
            dispatchUntil(display, client.tokenDone);
            xdg_activation_token_v1_destroy(token);
            std::printf("%s\n", client.token.c_str());
            std::fflush(stdout);
        }
        line.clear();
    }
}
