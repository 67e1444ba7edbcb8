// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/trayiconengine.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <cmath>

namespace {
QString glyphFile(bool busy)
{
    return busy ? QStringLiteral(":/qt/qml/Velmorra/icons/sparkles-busy-symbolic.svg")
                : QStringLiteral(":/qt/qml/Velmorra/icons/sparkles-symbolic.svg");
}

// Only the glyph's shape, in `colour`.
QImage filled(const QImage &shape, const QColor &colour)
{
    QImage out = shape;
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(out.rect(), colour);
    return out;
}
} // namespace

TrayIconEngine::TrayIconEngine(bool busy)
    : m_busy(busy)
    , m_themeName(QIcon::hasThemeIcon(themeName(busy)) ? themeName(busy) : QString())
{}

QString TrayIconEngine::themeName(bool busy)
{
    return busy ? QStringLiteral(VELMORRA_APP_ID "-busy-symbolic")
                : QStringLiteral(VELMORRA_APP_ID "-symbolic");
}

QImage TrayIconEngine::render(int size, bool busy)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (size <= 0)
        return image;
    // The outline is about a sixteenth of the icon: one pixel at panel sizes.
    const int outline = std::max(1, int(std::lround(size / 16.0)));
    QImage shape(size, size, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        QSvgRenderer(glyphFile(busy))
            .render(&painter, QRectF(outline, outline, size - 2 * outline, size - 2 * outline));
    }
    const QImage dark = filled(shape, QColor(0, 0, 0, 190));
    QPainter painter(&image);
    for (int dy = -outline; dy <= outline; ++dy) {
        for (int dx = -outline; dx <= outline; ++dx) {
            if (dx * dx + dy * dy <= outline * outline)
                painter.drawImage(dx, dy, dark);
        }
    }
    painter.drawImage(0, 0, filled(shape, QColor(250, 250, 250)));
    return image;
}

void TrayIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
                           QIcon::State state)
{
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, scale));
}

QPixmap TrayIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap TrayIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale)
{
    const int side = int(std::lround(std::min(size.width(), size.height()) * scale));
    QImage image = render(side, m_busy);
    if (mode == QIcon::Disabled) {
        QImage faded(image.size(), image.format());
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(0.45);
        painter.drawImage(0, 0, image);
        painter.end();
        image = faded;
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

QList<QSize> TrayIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
}

QIconEngine *TrayIconEngine::clone() const
{
    return new TrayIconEngine(*this);
}

QString TrayIconEngine::key() const
{
    return QStringLiteral("TrayIconEngine");
}

QString TrayIconEngine::iconName()
{
    return m_themeName;
}
