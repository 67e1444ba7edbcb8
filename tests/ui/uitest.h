// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QUrl>

#include <memory>

class LoopbackServer;
class RecordingDesktopBackground;
class WallpaperApp;

// Drives the real windows of the app: finds items by object name and clicks them like a user.
namespace UiTest {

// Empties the settings, the key file and the picture folder of the private session.
void resetStores();
// A shell whose desktop records what it is asked to show; through `desktop` a test keeps seeing
// the calls.
std::unique_ptr<WallpaperApp> makeApp(RecordingDesktopBackground **desktop = nullptr);

QQuickItem *item(QQuickWindow *window, const QString &objectName);
QList<QQuickItem *> items(QQuickWindow *window, const QString &objectName);
// Only items that are visible, with all their ancestors.
QList<QQuickItem *> visibleItems(QQuickWindow *window, const QString &objectName);
bool isShown(QQuickItem *item);
QPoint centre(QQuickItem *item);
void click(QQuickItem *item);
void hover(QQuickItem *item);

// Writes a picture of the given size into the picture folder and returns its URL.
QUrl addPicture(const QString &name, QSize size, Qt::GlobalColor colour = Qt::darkCyan);
// Stores a prompt of 5 million characters, as a hand-edited or damaged settings file may hold;
// returns it.
QString storeHugePrompt();
// An image-generations reply (Grok's, OpenAI's) carrying a small JPEG of one colour.
QByteArray imagesReply(Qt::GlobalColor colour);

} // namespace UiTest

namespace UiTest {
// The first item below `parent` with that object name.
QQuickItem *child(QQuickItem *parent, const QString &objectName);
} // namespace UiTest

namespace UiTest {
// Types ASCII text into the focused item, key by key.
void typeText(QWindow *window, const QString &text);
// Opens a combo box's pop-up with a click and returns the texts of its entries, top to bottom;
// closes it again.
QStringList popupEntries(QQuickItem *comboBox);
} // namespace UiTest

namespace UiTest {
// The application's font at that point size (0 keeps the desktop's), or the desktop's scaled;
// endTest() puts the desktop's back.
void usePointSize(qreal pointSize);
void scaleFont(qreal factor);
// Closes the app, then puts back the desktop's font and palette for the next test.
void endTest(std::unique_ptr<WallpaperApp> &app);
// A Gemini key saved and a Grok key with a space, so the settings show both the note that a key
// is saved and the warning under a field; opens the settings on them once both show.
QQuickWindow *openSettingsWithKeyNotes(std::unique_ptr<WallpaperApp> &app);
// Gemini with a saved key, at `server`, whose model list lacks the default model: the app starts
// with the notice offering the switch. A run started there waits for ever.
bool serveGeminiWithoutDefaultModel(LoopbackServer &server);
} // namespace UiTest
