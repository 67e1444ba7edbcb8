// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QImage>
#include <QRgb>
#include <QSize>

// Real pictures for tests, made on the spot.
namespace TestPictures {

// `image` in `format` ("PNG", "JPG", ...), as a file of it would hold it.
QByteArray encoded(const QImage &image, const char *format);

// A small picture of one colour in `format` ("PNG", "JPG", "BMP"), whole and decodable.
QByteArray small(const char *format, QRgb colour = qRgb(40, 90, 160), QSize size = {16, 9});

// A black-and-white PNG of `size`: a few kilobytes, however many pixels it has. With
// `complete` false, its image data holds one row only, as a header that lies would.
QByteArray bilevelPng(QSize size, bool complete = true);

// A PNG of random pixels, so that any damage to its data shows.
QByteArray noisePng(QSize size = {64, 64});

// A PNG whose data is stored without compression, about three bytes a pixel: a large picture
// made quickly, with a pattern in it.
QByteArray storedPng(QSize size);

// The PNG chunk `type` around `data`, with its length and checksum.
QByteArray pngChunk(const char *type, const QByteArray &data);

} // namespace TestPictures
