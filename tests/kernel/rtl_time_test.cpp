// Time fields: round trips against an independent calendar walk, and the
// rejection of invalid fields.
#include <gtest/gtest.h>

#include <initializer_list>
#include <random>

#include "kernel/bridge.h"
#include "kernel/rtl_time.h"
#include "support/guest_fixture.h"
#include "support/guest_suite.h"
#include "bridge_fixture.h"

namespace VAVODO_TEST_FILE {

// Converts tick counts to calendar fields and back and compares the outcome with a simple
// reference. Ticks are 100 ns and start at 1 January 1601; the fields are eight 16-bit values, 16
// bytes in guest memory. The round-trip test gives one time to both the bridge and
// reference_fields, compares the two with same, then turns the fields back into ticks. The
// remaining tests use fixed dates, invalid fields and extreme inputs.
const uint32_t kArgs = 0x00180000;
const uint32_t kFields = 0x00200000;
const uint32_t kTime = 0x00200100;
// 86400 seconds of 10000000 ticks each.
const int64_t kTicksPerDay = 864000000000LL;

// The reference calendar: walk whole years, then whole months, from 1601.
bool is_leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Expects a time of 0 or more, since the walk takes days away from a count that must not start
// below zero. What is left after the whole years and months is the day, counted from 0.
xbox_time_fields reference_fields(int64_t time) {
    int64_t days = time / kTicksPerDay;
    int64_t ms = (time % kTicksPerDay) / 10000;
    xbox_time_fields f{};
    // Sunday is 0. For 2000-01-01, day 145731, (145731 + 1) % 7 gives 6, a Saturday.
    f.weekday = uint16_t((days + 1) % 7);  // 1 January 1601 was a Monday
    int year = 1601;
    while (days >= (is_leap(year) ? 366 : 365)) days -= is_leap(year++) ? 366 : 365;
    static const int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    for (;;) {
        // The comparison adds one day to February, index 1, in leap years.
        int length = kLengths[month] + (month == 1 && is_leap(year));
        if (days < length) break;
        days -= length;
        month++;
    }
    f.year = uint16_t(year);
    f.month = uint16_t(month + 1);
    f.day = uint16_t(days + 1);
    f.hour = uint16_t(ms / 3600000);
    f.minute = uint16_t(ms / 60000 % 60);
    f.second = uint16_t(ms / 1000 % 60);
    f.milliseconds = uint16_t(ms % 1000);
    return f;
}

bool same(const xbox_time_fields& a, const xbox_time_fields& b) {
    // Comparing raw bytes works because eight 16-bit fields leave no padding.
    return memcmp(&a, &b, sizeof a) == 0;
}

class RtlTime : public vavodo_test::GuestMemorySuite {
protected:
    uint32_t call(void (*bridge)(), std::initializer_list<uint32_t> args) {
        return vavodo_test::call_at(kArgs, bridge, args);
    }
    xbox_time_fields read_fields() {
        xbox_time_fields f;
        vavodo_copy_out(&f, kFields, sizeof f);
        return f;
    }

    vavodo_test::GuestThread thread_;
};

TEST_F(RtlTime, RandomRoundTripsFrom1601To9999) {
    // 1601-01-01 up to the end of 9999.
    const int64_t last = 3074324LL * kTicksPerDay - 1;
    // A fixed seed lets a failing time come up again on the next run.
    std::mt19937_64 random(1601);
    std::uniform_int_distribution<int64_t> pick(0, last);
    for (int i = 0; i < 100000; i++) {
        int64_t t = pick(random);
        // The first four rounds replace the random pick with both ends of the range, a known date
        // and a single tick.
        if (i < 4) t = i == 0 ? 0 : i == 1 ? last : i == 2 ? 125911584000000000LL /* 2000-01-01 */ : 1;
        // Fields stop at milliseconds, 10000 ticks, so the way back yields the time rounded down:
        // a time of 1 returns as 0.
        int64_t whole_ms = t - t % 10000;
        wr64(kTime, uint64_t(t));
        // A field the routine failed to write would still read 0xEEEE.
        vavodo_fill(kFields, 0xEE, 16);
        call(bridge_RtlTimeToTimeFields, {kTime, kFields});
        ASSERT_EQ(g_eax, 0u);
        xbox_time_fields f = read_fields(), want = reference_fields(t);
        ASSERT_TRUE(same(f, want)) << t << ": " << f.year << "-" << f.month << "-" << f.day << " vs " << want.year
                                   << "-" << want.month << "-" << want.day;
        wr16(kFields + 14, 6);  // the weekday does not take part
        wr64(kTime, 0);
        ASSERT_EQ(call(bridge_RtlTimeFieldsToTime, {kFields, kTime}), 1u);
        ASSERT_EQ(int64_t(rd64(kTime)), whole_ms) << t;
    }
}

TEST_F(RtlTime, KnownDates) {
    // Fixed expectations here do not depend on the reference walk.
    wr64(kTime, 125911584000000000ull);  // 2000-01-01 00:00, a Saturday
    call(bridge_RtlTimeToTimeFields, {kTime, kFields});
    xbox_time_fields f = read_fields();
    EXPECT_EQ(f.year, 2000);
    EXPECT_EQ(f.month, 1);
    EXPECT_EQ(f.day, 1);
    EXPECT_EQ(f.weekday, 6);
}

TEST_F(RtlTime, InvalidFieldsAreRejected) {
    // 29 February makes the year matter: changing it alone to 2003 or 1900 turns the date invalid.
    const xbox_time_fields valid{2004, 2, 29, 23, 59, 59, 999, 0};
    struct Case {
        // Index into the record's 16-bit values, from 0 for the year to 6 for the milliseconds.
        int field;
        uint16_t value;
    } cases[] = {
        {0, 1600}, {0, 0},  {0, 30828}, {1, 0},   {1, 13},   {2, 0},    {2, 32}, {3, 24},
        {4, 60},   {5, 60}, {6, 1000},  {0, 2003} /* 29 February of a common year */, {0, 1900},
    };
    vavodo_copy_in(kFields, &valid, sizeof valid);
    EXPECT_EQ(call(bridge_RtlTimeFieldsToTime, {kFields, kTime}), 1u);
    for (const Case& c : cases) {
        xbox_time_fields f = valid;
        reinterpret_cast<uint16_t*>(&f)[c.field] = c.value;
        vavodo_copy_in(kFields, &f, sizeof f);
        // Rejected fields must leave the output time untouched.
        wr64(kTime, 0x1122334455667788ull);
        EXPECT_EQ(call(bridge_RtlTimeFieldsToTime, {kFields, kTime}), 0u) << c.field << "=" << c.value;
        EXPECT_EQ(rd64(kTime), 0x1122334455667788ull);
    }
    struct Month {
        // The last day of the month is accepted and the next one refused. 2100 divides by 100 but
        // not by 400, so its February ends at 28.
        uint16_t year, month, days;
    } months[] = {{2001, 4, 30}, {2001, 2, 28}, {2000, 2, 29}, {2100, 2, 28}, {2001, 12, 31}};
    for (const Month& m : months) {
        xbox_time_fields f = valid;
        f.year = m.year;
        f.month = m.month;
        f.day = m.days;
        vavodo_copy_in(kFields, &f, sizeof f);
        EXPECT_EQ(call(bridge_RtlTimeFieldsToTime, {kFields, kTime}), 1u);
        f.day = uint16_t(m.days + 1);
        vavodo_copy_in(kFields, &f, sizeof f);
        EXPECT_EQ(call(bridge_RtlTimeFieldsToTime, {kFields, kTime}), 0u);
    }
}

TEST_F(RtlTime, ZeroPointersAndNegativeTimes) {
    EXPECT_EQ(call(bridge_RtlTimeFieldsToTime, {0, kTime}), 0u);
    EXPECT_EQ(call(bridge_RtlTimeFieldsToTime, {kFields, 0}), 0u);
    EXPECT_EQ(call(bridge_RtlTimeToTimeFields, {0, kFields}), 0u);
    EXPECT_EQ(call(bridge_RtlTimeToTimeFields, {kTime, 0}), 0u);
    // A negative time has no fields, and the whole record is set to zero.
    wr64(kTime, uint64_t(-1));
    vavodo_fill(kFields, 0xEE, 16);
    call(bridge_RtlTimeToTimeFields, {kTime, kFields});
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(rd8(kFields + i), 0);
    // The far end of the 64-bit range still has fields.
    wr64(kTime, uint64_t(INT64_MAX));
    call(bridge_RtlTimeToTimeFields, {kTime, kFields});
    // The other direction is narrower: RtlTimeFieldsToTime refuses the year 30828.
    EXPECT_EQ(read_fields().year, 30828);
}

}  // namespace
