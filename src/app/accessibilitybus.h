// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Joining the session's accessibility bus (AT-SPI).
namespace AccessibilityBus {

// Qt 6.4 asks org.a11y.Status once, at start, whether a screen reader is on, and never again: an
// app started before accessibility was turned on stays off the bus until it restarts. Joining
// whenever the session has the bus, as GTK applications do, lets a screen reader started later
// find the app. To be called before the application object is made; a user's own setting of
// Qt's variable stays.
void joinWheneverPresent();

} // namespace AccessibilityBus
