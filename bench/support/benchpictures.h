// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

// Pictures for the gallery benchmarks, made when they run: never committed.
namespace BenchPictures {
// Something a codec has to work for: gradients, shapes and grain.
QImage photoLike(QSize size, quint32 seed);
QByteArray encoded(const QImage &image, const char *format, int quality = -1);
// A 64x36 PNG of one colour: quick to make, quick to decode.
QByteArray smallPng(const QColor &colour);
bool writeFile(const QString &path, const QByteArray &bytes);
} // namespace BenchPictures
