/*
 * Turns a calendar time into local broken-down time through localtime_r, with the month counted
 * from 1 and the year in full.
 */
#include "RegistrationTime.h"

namespace Vorlen::Core::AuthenticationServer {

RegistrationTime RegistrationTime::fromTimeT(std::time_t moment)
{
    std::tm local{};
    RegistrationTime t;
    // When the conversion fails, the defaults are returned: midnight, 1 January 1900.
    if (!localtime_r(&moment, &local))
        return t;
    t.second = local.tm_sec;
    t.minute = local.tm_min;
    t.hour = local.tm_hour;
    t.day = local.tm_mday;
    t.month = local.tm_mon + 1;
    t.year = local.tm_year + 1900;
    t.weekDay = local.tm_wday;
    t.yearDay = local.tm_yday;
    t.isDst = local.tm_isdst;
    return t;
}

RegistrationTime RegistrationTime::now()
{
    return fromTimeT(std::time(nullptr));
}

} // namespace Vorlen::Core::AuthenticationServer
