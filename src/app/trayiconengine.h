#pragma once

#include <QIconEngine>
#include <QString>

// The tray icon: the app's monochrome symbolic icon. A panel that gets its name loads it from
// the icon theme and colours it like its other icons; where the picture itself is shown (XEmbed
// trays, panels that take only pixels) it is a light glyph in a dark outline, which reads on
// light and dark panels alike.
class TrayIconEngine : public QIconEngine
{
public:
    TrayIconEngine();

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
    static QImage render(int size);

private:
    QString m_themeName;
};
