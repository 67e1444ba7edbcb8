#include "base/storeevents.h"

StoreEvents *StoreEvents::instance()
{
    static StoreEvents events;
    return &events;
}
