// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QIconEngine>
#include <QString>

// The tray icon: the app's monochrome symbolic icon. A panel that gets its name loads it from
// the icon theme and colours it like its other icons; where the picture itself is shown (XEmbed
// trays, panels that take only pixels) it is a light glyph in a dark outline, which reads on
// light and dark panels alike. While a run is in progress it is the busy variant: the small
// sparkle at the lower right becomes an hourglass.
class TrayIconEngine : public QIconEngine
{
public:
    explicit TrayIconEngine(bool busy = false);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override;
    // The theme's name for it, when the installed icon theme has it; else empty.
    QString iconName() override;
    bool isNull() override { return false; }

    // The glyph in its outline, `size` device pixels square.
    static QImage render(int size, bool busy = false);
    // The icon-theme name of each variant.
    static QString themeName(bool busy);

private:
    bool m_busy;
    QString m_themeName;
};
