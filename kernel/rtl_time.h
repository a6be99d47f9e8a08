// System time (100-nanosecond intervals since 1 January 1601) and its
// calendar fields.
#pragma once
#include <cstdint>

// The guest's 16-byte record, field for field.
struct xbox_time_fields {
    uint16_t year;
    uint16_t month;    // 1..12
    uint16_t day;      // 1..31
    uint16_t hour;     // 0..23
    uint16_t minute;   // 0..59
    uint16_t second;   // 0..59
    uint16_t milliseconds;
    uint16_t weekday;  // 0 = Sunday
};

// 1 and the time when the fields form a valid date and time (the weekday is
// ignored), else 0 with nothing written. Years run from 1601 to 30827.
int xbox_RtlTimeFieldsToTime(const xbox_time_fields* fields, int64_t* time);
// The fields of a time (weekday included); a negative time gives all zeros.
void xbox_RtlTimeToTimeFields(const int64_t* time, xbox_time_fields* fields);

void bridge_RtlTimeFieldsToTime();
void bridge_RtlTimeToTimeFields();
