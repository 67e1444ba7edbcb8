// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The Wayland protocols' generated code, with the C names its headers declare (declared first:
// a const object C++ meets undeclared would stay in this file).
#include "xdg-activation-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

extern "C" {
#include "xdg-activation-v1-protocol.c"
#include "xdg-shell-protocol.c"
}
