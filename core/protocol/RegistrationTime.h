// Broken-down local time of a registration or of a protocol run.
#pragma once

#include <cstdint>
#include <ctime>

namespace Vorlen::Core::AuthenticationServer {

// The fields of the C library's broken-down time, with the full year (1900 added) and the
// month counted from 1. The registration database stores the first six fields; the
// protocols use day, month and year.
struct RegistrationTime {
    std::int32_t second = 0;
    std::int32_t minute = 0;
    std::int32_t hour = 0;
    std::int32_t day = 1;   // day of month, 1..31
    std::int32_t month = 1; // 1..12
    std::int32_t year = 1900;
    std::int32_t weekDay = 0;
    std::int32_t yearDay = 0;
    std::int32_t isDst = 0;

    // Local time of the given moment.
    static RegistrationTime fromTimeT(std::time_t moment);
    // Local time now.
    static RegistrationTime now();

    friend bool operator==(const RegistrationTime &, const RegistrationTime &) = default;
};

static_assert(sizeof(RegistrationTime) == 9 * sizeof(std::int32_t));

} // namespace Vorlen::Core::AuthenticationServer
