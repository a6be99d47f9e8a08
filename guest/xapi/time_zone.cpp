// The time zone from the console's settings block, this year's daylight-
// saving transitions, and local file times.
#include "guest/xapi/time_records.h"
#include "guest/xapi/xapi_calls.h"

namespace {

// TIME_ZONE_INFORMATION offsets.
enum : uint32_t { kBias = 0, kStandardName = 4, kStandardDate = 68, kStandardBias = 84, kDaylightName = 88,
                  kDaylightDate = 152, kDaylightBias = 168, kZoneBytes = 172 };

// 64-bit comparisons as the guest makes them: high words signed, then low
// words unsigned.
bool at_or_after(uint64_t a, uint64_t b) {
    const int32_t ah = static_cast<int32_t>(a >> 32), bh = static_cast<int32_t>(b >> 32);
    if (ah != bh) return ah > bh;
    return static_cast<uint32_t>(a) >= static_cast<uint32_t>(b);
}

// Minutes as 100-nanosecond units: minutes x 60 as signed 32 bits, widened,
// times 10,000,000 through the guest C runtime's multiply.
uint64_t minutes_to_units(uint32_t minutes, uint32_t return_address) {
    const int32_t seconds = static_cast<int32_t>(minutes * 60u);
    return xapi_multiply64(static_cast<uint64_t>(static_cast<int64_t>(seconds)), 10000000u, return_address);
}

bool fields_to_time(uint32_t fields, uint32_t time, uint32_t return_address) {
    return (vavodo_kernel_call(0x00170018, return_address, {fields, time}) & 0xFF) != 0;
}

// The first of the rule's month in `year` at the rule's time of day.
bool first_of_month(uint32_t rule, uint16_t year, uint32_t fields, uint32_t time) {
    wr16(fields + XAPI_TF_YEAR, year);
    wr16(fields + XAPI_TF_MONTH, rd16(rule + XAPI_ST_MONTH));
    wr16(fields + XAPI_TF_DAY, 1);
    wr16(fields + XAPI_TF_HOUR, rd16(rule + XAPI_ST_HOUR));
    wr16(fields + XAPI_TF_MINUTE, rd16(rule + XAPI_ST_MINUTE));
    wr16(fields + XAPI_TF_SECOND, rd16(rule + XAPI_ST_SECOND));
    wr16(fields + XAPI_TF_MS, rd16(rule + XAPI_ST_MS));
    wr16(fields + XAPI_TF_WEEKDAY, 0);
    return fields_to_time(fields, time, 0x000F91B4);
}

}  // namespace

// Widens a four-character name: (source, destination); pops 8.
void sub_000F8F64() {
    const uint32_t src = vavodo_arg(0), dst = vavodo_arg(1);
    for (uint32_t i = 0; i < 4; i++) wr16(dst + 2 * i, rd8(src + i));
    wr16(dst + 8, 0);
    vavodo_ret(8);
}

// Unpacks a rule (month, occurrence, weekday, hour) into a yearly-rule
// SYSTEMTIME: (source, destination); pops 8.
void sub_000F8F85() {
    const uint32_t src = vavodo_arg(0), dst = vavodo_arg(1);
    vavodo_fill(dst, 0, 16);
    wr16(dst + XAPI_ST_MONTH, rd8(src));
    wr16(dst + XAPI_ST_DAY, rd8(src + 1));
    wr16(dst + XAPI_ST_WEEKDAY, rd8(src + 2));
    wr16(dst + XAPI_ST_HOUR, rd8(src + 3));
    vavodo_ret(8);
}

// The zone from settings block 0xFF: (zone record, daylight-saving BOOL or
// 0): 0, or the query's code with the record untouched; pops 8.
void sub_000F8FBD() {
    const uint32_t zone = vavodo_arg(0), daylight_used = vavodo_arg(1), mark = g_esp;
    const uint32_t block = vavodo_locals(260, 4), type = block + 256;
    vavodo_call_args(sub_000FA65E, 0x000F8FBE, {0xFF, type, block, 256, 0});
    const uint32_t result = g_eax;
    if (result == 0) {
        wr32(zone + kBias, rd32(block + 4));
        vavodo_call_args(sub_000F8F64, 0x000F8FBF, {block + 8, zone + kStandardName});
        vavodo_call_args(sub_000F8F64, 0x000F8FC0, {block + 12, zone + kDaylightName});
        vavodo_call_args(sub_000F8F85, 0x000F8FC1, {block + 24, zone + kStandardDate});
        vavodo_call_args(sub_000F8F85, 0x000F8FC2, {block + 28, zone + kDaylightDate});
        wr32(zone + kStandardBias, rd32(block + 40));
        wr32(zone + kDaylightBias, rd32(block + 44));
        if (daylight_used) wr32(daylight_used, (rd32(block + 88) & 2) ? 0 : 1);
    }
    g_eax = result;
    vavodo_locals_release(mark);
    vavodo_ret(8);
}

// The time of one transition: (rule, result, reference time, this year
// only): TRUE when it is at or after the reference; pops 16.
void sub_000F91B3() {
    const uint32_t rule = vavodo_arg(0), result = vavodo_arg(1), reference = vavodo_arg(2);
    const bool this_year_only = (vavodo_arg(3) & 0xFF) != 0;
    const uint32_t mark = g_esp;
    const uint32_t ref_st = vavodo_locals(48, 4), fields = ref_st + 16, time = ref_st + 32;
    auto finish = [mark](uint32_t answer) {
        g_eax = answer;
        vavodo_locals_release(mark);
        vavodo_ret(16);
    };
    const uint64_t r = rd64(reference);
    vavodo_call_args(sub_000F90D3, 0x000F91B5, {reference, ref_st});

    if (rd16(rule + XAPI_ST_YEAR) != 0) {
        vavodo_call_args(sub_000F913E, 0x000F91B6, {rule, result});
        if (g_eax == 0) return finish(0);
        return finish(at_or_after(rd64(result), r) ? 1 : 0);
    }
    const int16_t occurrence = static_cast<int16_t>(rd16(rule + XAPI_ST_DAY));
    if (occurrence == 0 || occurrence >= 6) return finish(0);

    const uint16_t rule_month = rd16(rule + XAPI_ST_MONTH), ref_month = rd16(ref_st + XAPI_ST_MONTH);
    uint16_t year = rd16(ref_st + XAPI_ST_YEAR);
    bool same_month = false;
    if (!this_year_only) {
        if (rule_month < ref_month) year++;
        same_month = rule_month == ref_month;
    }
    if (!first_of_month(rule, year, fields, time)) return finish(0);
    for (;;) {
        vavodo_kernel_call(0x00170010, 0x000F91B7, {time, fields});
        const int16_t weekday = static_cast<int16_t>(rd16(fields + XAPI_TF_WEEKDAY));
        const int16_t wanted = static_cast<int16_t>(rd16(rule + XAPI_ST_WEEKDAY));
        uint16_t day = rd16(fields + XAPI_TF_DAY);
        if (wanted < weekday) day = static_cast<uint16_t>(day + wanted - weekday + 7);
        if (wanted > weekday) day = static_cast<uint16_t>(day + wanted - weekday);
        wr16(fields + XAPI_TF_DAY, day);
        for (int16_t count = 1; count < occurrence; count++) {
            wr16(fields + XAPI_TF_DAY, static_cast<uint16_t>(day + 7));
            if (!fields_to_time(fields, time, 0x000F91B8)) {
                wr16(fields + XAPI_TF_DAY, day);  // past the month's end: the last one stands
                break;
            }
            vavodo_kernel_call(0x00170010, 0x000F91B9, {time, fields});
            day = rd16(fields + XAPI_TF_DAY);
        }
        if (!fields_to_time(fields, time, 0x000F91BA)) return finish(0);
        const int16_t computed = static_cast<int16_t>(rd16(fields + XAPI_TF_DAY));
        const int16_t ref_day = static_cast<int16_t>(rd16(ref_st + XAPI_ST_DAY));
        if (!same_month || computed > ref_day || (computed == ref_day && at_or_after(rd64(time), r))) {
            wr64(result, rd64(time));
            return finish(1);
        }
        // This year's change has passed: the next year's.
        same_month = false;
        year++;
        if (!first_of_month(rule, year, fields, time)) return finish(0);
    }
}

// GetTimeZoneInformation: (zone record): 0 unknown, 1 standard, 2 daylight,
// 0xFFFFFFFF when the settings cannot be read; pops 4. The daylight-saving
// BOOL lives in the argument's own slot.
void sub_000F93BD() {
    const uint32_t zone = vavodo_arg(0), daylight_used = g_esp + 4, mark = g_esp;
    vavodo_call_args(sub_000F8FBD, 0x000F93BE, {zone, daylight_used});
    if (g_eax != 0) {
        xapi_store_last_error(g_eax);
        g_eax = 0xFFFFFFFFu;
        vavodo_ret(4);
        return;
    }
    if (rd32(daylight_used) == 0) vavodo_fill(zone + kStandardDate, 0, kZoneBytes - kStandardDate);
    const uint32_t now = vavodo_locals(24, 8), standard = now + 8, daylight = now + 16;
    auto finish = [mark](uint32_t answer) {
        g_eax = answer;
        vavodo_locals_release(mark);
        vavodo_ret(4);
    };
    vavodo_kernel_call(0x0016FFC4, 0x000F93BF, {now});
    if (rd16(zone + kStandardDate + XAPI_ST_MONTH) == 0 || rd16(zone + kDaylightDate + XAPI_ST_MONTH) == 0) return finish(0);
    vavodo_call_args(sub_000F91B3, 0x000F93C0, {zone + kStandardDate, standard, now, 1});
    if ((g_eax & 0xFF) == 0) return finish(0);
    vavodo_call_args(sub_000F91B3, 0x000F93C1, {zone + kDaylightDate, daylight, now, 1});
    if ((g_eax & 0xFF) == 0) return finish(0);

    const uint64_t bias = minutes_to_units(rd32(zone + kBias), 0x000F93C2);
    const uint64_t standard_bias = minutes_to_units(rd32(zone + kStandardBias), 0x000F93C3);
    const uint64_t daylight_bias = minutes_to_units(rd32(zone + kDaylightBias), 0x000F93C4);
    const uint64_t daylight_start = rd64(daylight) + bias + standard_bias;
    const uint64_t standard_start = rd64(standard) + bias + daylight_bias;
    const uint64_t t = rd64(now);
    bool standard_time;
    if (at_or_after(daylight_start, standard_start))
        standard_time = at_or_after(t, standard_start) && !at_or_after(t, daylight_start);
    else
        standard_time = !at_or_after(t, daylight_start) || at_or_after(t, standard_start);
    finish(standard_time ? 1 : 2);
}

// The current bias in 100-nanosecond units: (pointer to a signed 64-bit
// value); pops 4.
void sub_000F9519() {
    const uint32_t out = vavodo_arg(0), mark = g_esp;
    const uint32_t zone = vavodo_locals(kZoneBytes, 4);
    vavodo_call_args(sub_000F93BD, 0x000F951A, {zone});
    uint32_t minutes = 0;
    switch (g_eax) {
    case 0: minutes = rd32(zone + kBias); break;
    case 1: minutes = rd32(zone + kBias) + rd32(zone + kStandardBias); break;
    case 2: minutes = rd32(zone + kBias) + rd32(zone + kDaylightBias); break;
    default: break;
    }
    wr64(out, minutes_to_units(minutes, 0x000F951B));
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

// FileTimeToLocalFileTime: (UTC, local): 1; pops 8.
void sub_000F956F() {
    const uint32_t utc = vavodo_arg(0), local = vavodo_arg(1), mark = g_esp;
    const uint32_t bias = vavodo_locals(8, 8);
    vavodo_call_args(sub_000F9519, 0x000F9570, {bias});
    wr64(local, rd64(utc) - rd64(bias));
    vavodo_locals_release(mark);
    g_eax = 1;
    vavodo_ret(8);
}
