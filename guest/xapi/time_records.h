// The broken-down time records: the library's SYSTEMTIME and the kernel's
// TIME_FIELDS, eight 16-bit fields each that differ only in where the
// weekday sits, so the library moves them field by field, by name.
#pragma once
#include <cstdint>

enum : uint32_t {
    XAPI_ST_YEAR = 0,
    XAPI_ST_MONTH = 2,
    XAPI_ST_WEEKDAY = 4,
    XAPI_ST_DAY = 6,
    XAPI_ST_HOUR = 8,
    XAPI_ST_MINUTE = 10,
    XAPI_ST_SECOND = 12,
    XAPI_ST_MS = 14,
};

enum : uint32_t {
    XAPI_TF_YEAR = 0,
    XAPI_TF_MONTH = 2,
    XAPI_TF_DAY = 4,
    XAPI_TF_HOUR = 6,
    XAPI_TF_MINUTE = 8,
    XAPI_TF_SECOND = 10,
    XAPI_TF_MS = 12,
    XAPI_TF_WEEKDAY = 14,
};
