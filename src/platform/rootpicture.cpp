// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/rootpicture.h"

#include <QPainter>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace {
template<typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template<typename T> Reply<T> reply(T *r)
{
    return Reply<T>(r, &std::free);
}

xcb_pixmap_t rootPixmap(xcb_connection_t *c, xcb_window_t root)
{
    static const char name[] = "_XROOTPMAP_ID";
    const auto atom =
        reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof(name) - 1, name), nullptr));
    if (!atom || atom->atom == XCB_NONE)
        return XCB_NONE;
    const auto property = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_PIXMAP, 0, 1), nullptr));
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 4)
        return XCB_NONE;
    xcb_pixmap_t pixmap = XCB_NONE;
    std::memcpy(&pixmap, xcb_get_property_value(property.get()), sizeof(pixmap));
    return pixmap;
}

// 24-bit colour in 32-bit pixels, the layout of every TrueColor server in use.
bool isRgb32(const xcb_setup_t *setup, const xcb_screen_t *screen)
{
    if (screen->root_depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
        if (it.data->depth == 24)
            return it.data->bits_per_pixel == 32;
    }
    return false;
}
} // namespace

QImage RootPicture::current()
{
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(nullptr, &screenNumber), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return {};
    xcb_connection_t *c = connection.get();
    const xcb_setup_t *setup = xcb_get_setup(c);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return {};
    const xcb_screen_t *screen = screens.data;
    QImage image(screen->width_in_pixels, screen->height_in_pixels, QImage::Format_RGB32);
    image.fill(Qt::black);

    const xcb_pixmap_t pixmap = rootPixmap(c, screen->root);
    if (pixmap == XCB_NONE || !isRgb32(setup, screen))
        return image;
    const auto geometry = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, pixmap), nullptr));
    if (!geometry || geometry->depth != 24)
        return image;
    // A picture smaller than the screen (a setter's from before the screen grew) covers its
    // top left corner; a larger one is cut off.
    const int width = std::min<int>(geometry->width, image.width());
    const int height = std::min<int>(geometry->height, image.height());
    // In bands, so that no reply exceeds what the server sends in one.
    const int band = std::max(1, int(4 * 1024 * 1024 / (std::max(width, 1) * 4)));
    for (int y = 0; y < height; y += band) {
        const int rows = std::min(band, height - y);
        const auto part = reply(
            xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, int16_t(y),
                                              uint16_t(width), uint16_t(rows), ~0u),
                                nullptr));
        if (!part)
            return image;
        const uint8_t *data = xcb_get_image_data(part.get());
        const int length = xcb_get_image_data_length(part.get());
        const int stride = rows > 0 ? length / rows : 0;
        if (stride < width * 4)
            return image;
        for (int row = 0; row < rows; ++row)
            std::memcpy(image.scanLine(y + row), data + ptrdiff_t(row) * stride, size_t(width) * 4);
    }
    return image;
}

QImage RootPicture::withPictureOn(const QImage &background, const QImage &picture,
                                  const QRect &area)
{
    QImage result = background.convertToFormat(QImage::Format_RGB32);
    if (picture.isNull() || area.isEmpty())
        return result;
    const QSize covering = picture.size().scaled(area.size(), Qt::KeepAspectRatioByExpanding);
    const QRect target(area.x() + (area.width() - covering.width()) / 2,
                       area.y() + (area.height() - covering.height()) / 2, covering.width(),
                       covering.height());
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(area);
    painter.drawImage(target, picture);
    return result;
}
