// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// PlasmaDesktopBackground::setScript: whatever the file's name, the script run by a JavaScript
// engine writes exactly that file's URL, once, and nothing else.
#include "platform/plasmadesktopbackground.h"

#include <QCoreApplication>
#include <QFile>
#include <QJSEngine>
#include <QJSValue>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
// Stands in for plasmashell: one desktop on the primary screen that records what is written.
const QString plasmaStandIn = QStringLiteral(
    "var written = [];\n"
    "function print() {}\n"
    "function desktops() {\n"
    "    return [{ screen: 0, wallpaperPlugin: '', currentConfigGroup: [],\n"
    "              writeConfig: function (key, value) { written.push([key, value]); } },\n"
    "            { screen: 1, writeConfig: function () { written.push(['other screen']); } }];\n"
    "}\n");

void fail(const char *what, const QString &name, const QString &detail = {})
{
    std::fprintf(stderr, "%s for the name %s: %s\n", what, qPrintable(name), qPrintable(detail));
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_plasma_script";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    // One file name in the picture folder: any bytes but "/" and NUL, as the file system allows.
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    if (raw.isEmpty() || raw.contains('/') || raw.contains('\0') || raw == "." || raw == "..")
        return 0;
    const QString fileName = QFile::decodeName(raw);
    const QString path = QStringLiteral("/home/someone/Pictures/Velmorra/") + fileName;
    const QString url = QUrl::fromLocalFile(path).toString();

    // A fresh engine each time: its garbage-collected heap is memory the leak checker cannot
    // see into, so only an engine that is gone again leaves nothing that looks lost.
    QJSEngine engine;
    const QJSValue standIn = engine.evaluate(plasmaStandIn);
    if (standIn.isError())
        fail("the stand-in did not run", fileName, standIn.toString());
    const QJSValue result = engine.evaluate(PlasmaDesktopBackground::setScript(url));
    if (result.isError())
        fail("the script did not run", fileName, result.toString());
    const QJSValue written = engine.globalObject().property(QStringLiteral("written"));
    if (written.property(QStringLiteral("length")).toInt() != 1)
        fail("not exactly one write", fileName);
    const QJSValue write = written.property(0);
    if (write.property(0).toString() != QStringLiteral("Image"))
        fail("a write to another key", fileName, write.property(0).toString());
    const QString value = write.property(1).toString();
    if (value != url)
        fail("another URL", fileName, value);
    if (QUrl(value).toLocalFile() != path)
        fail("a URL of another file", fileName, QUrl(value).toLocalFile());
    return 0;
}
