// What the access command hands to AuthenticationThread.
#pragma once

#include "SecretBytes.h"
#include "VorlenDeviceList.h"

#include <QString>

struct AccessParameters {
    VorlenDeviceList::Info info;
    // The PIN as a PIN block; sixteen zero bytes when no PIN was entered.
    Vorlen::Core::AuthenticationServer::PinBlock pin;
    QString dbPath;
};
