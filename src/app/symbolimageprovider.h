#pragma once

#include <QQuickImageProvider>

// "image://symbol/<name>?color=<colour>": a symbol of AppIcons, optionally tinted.
class SymbolImageProvider : public QQuickImageProvider
{
public:
    SymbolImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
