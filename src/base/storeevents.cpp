// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/storeevents.h"

StoreEvents *StoreEvents::instance()
{
    static StoreEvents events;
    return &events;
}
