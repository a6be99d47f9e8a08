/*
 * Converts between calendar fields and a 64-bit count of 100 ns ticks since 1601-01-01. Both
 * directions split the time into whole days and milliseconds within the day, and the two civil
 * functions translate the day number to and from year, month and day. The bridge functions check
 * the guest ranges, work on host copies and write back only after the conversion.
 */
#include "kernel/rtl_time.h"

#include "kernel/bridge.h"

namespace {

const int64_t kTicksPerMs = 10000;
const int64_t kTicksPerDay = 86400000LL * kTicksPerMs;
const int kFirstYear = 1601;
// Last year that fits completely in a signed 64-bit tick count.
const int kLastYear = 30827;

bool leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must be 1 to 12, since it indexes the table; the caller tests it before calling.
int days_in_month(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

// Days from 1601-01-01 to the given date (proleptic Gregorian), counted in
// eras of 400 years that start on 1 March.
int64_t days_from_civil(int64_t y, int m, int d) {
    // January and February count as the end of the previous year, which puts the leap day last.
    // 1601-01-01 thus becomes y = 1600, era 4, doy 306, and 4 * 146097 + 306 - 584694 = 0.
    y -= m <= 2;
    int64_t era = y / 400;  // y is at least 1600 here
    int64_t yoe = y - era * 400;
    // Days before each month counted from March: April gives 155 / 5 = 31 and May 308 / 5 = 61.
    int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 584694;  // 584694 = days from 0000-03-01 to 1601-01-01
}

void civil_from_days(int64_t days, int* year, int* month, int* day) {
    int64_t z = days + 584694;
    int64_t era = z / 146097;
    int64_t doe = z - era * 146097;
    // The corrections remove leap days before dividing. On the last day of an era, doe = 146096,
    // this gives 145999 / 365 = 399, where a plain division would give 400.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month index from March: doy 306 gives 1532 / 153 = 10, which is January. The month has to be
    // stored before the year, which adds 1 for January and February.
    int64_t mp = (5 * doy + 2) / 153;
    *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = static_cast<int>(yoe + era * 400 + (*month <= 2));
}

}  // namespace

// The weekday field is neither checked nor used, and *time is written only on success.
int xbox_RtlTimeFieldsToTime(const xbox_time_fields* f, int64_t* time) {
    if (!f || !time) return 0;
    if (f->year < kFirstYear || f->year > kLastYear || f->month < 1 || f->month > 12 || f->day < 1 ||
        f->day > days_in_month(f->year, f->month) || f->hour > 23 || f->minute > 59 || f->second > 59 ||
        f->milliseconds > 999)
        return 0;
    int64_t days = days_from_civil(f->year, f->month, f->day);
    int64_t ms = ((int64_t{f->hour} * 60 + f->minute) * 60 + f->second) * 1000 + f->milliseconds;
    *time = days * kTicksPerDay + ms * kTicksPerMs;
    return 1;
}

void xbox_RtlTimeToTimeFields(const int64_t* time, xbox_time_fields* f) {
    if (!time || !f) return;
    *f = xbox_time_fields{};
    // Negative times leave all fields zero, as cleared above.
    if (*time < 0) return;
    int64_t days = *time / kTicksPerDay;
    // Ticks below a millisecond are dropped, so a round trip is exact only to the millisecond.
    int64_t ms = (*time % kTicksPerDay) / kTicksPerMs;
    int year, month, day;
    civil_from_days(days, &year, &month, &day);
    f->year = static_cast<uint16_t>(year);
    f->month = static_cast<uint16_t>(month);
    f->day = static_cast<uint16_t>(day);
    f->hour = static_cast<uint16_t>(ms / 3600000);
    // For ms = 5025678 the fields come out as 1:23:45.678: 83 % 60 = 23 minutes, 5025 % 60 = 45
    // seconds.
    f->minute = static_cast<uint16_t>(ms / 60000 % 60);
    f->second = static_cast<uint16_t>(ms / 1000 % 60);
    f->milliseconds = static_cast<uint16_t>(ms % 1000);
    f->weekday = static_cast<uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
}

// (fields, time) -> 1 and the time, or 0.
void bridge_RtlTimeFieldsToTime() {
    uint32_t fields = bridge_arg(0), time = bridge_arg(1);
    g_eax = 0;
    if (!bridge_range_ok(fields, sizeof(xbox_time_fields)) || !bridge_range_ok(time, 8)) return;
    xbox_time_fields f;
    vavodo_copy_out(&f, fields, sizeof f);
    int64_t t;
    // A rejected date leaves the guest's time untouched and g_eax at 0.
    if (!xbox_RtlTimeFieldsToTime(&f, &t)) return;
    wr64(time, static_cast<uint64_t>(t));
    g_eax = 1;
}

// (time, fields)
void bridge_RtlTimeToTimeFields() {
    uint32_t time = bridge_arg(0), fields = bridge_arg(1);
    g_eax = 0;
    if (!bridge_range_ok(time, 8) || !bridge_range_ok(fields, sizeof(xbox_time_fields))) return;
    int64_t t = static_cast<int64_t>(rd64(time));
    xbox_time_fields f;
    xbox_RtlTimeToTimeFields(&t, &f);
    vavodo_copy_in(fields, &f, sizeof f);
}
