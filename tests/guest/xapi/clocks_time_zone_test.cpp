// Counters, tick count, system time and its conversions, and the time zone:
// the settings block read through a scripted query, this year's transitions
// on the real kernel's calendar, and local file times.
#include <gtest/gtest.h>

#include <string>

#include "xapi_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Plants inputs in guest memory and kernel slots, calls the time routines by address, and compares
// the registers and records they leave. Expected file times come from file_time, a calendar
// calculation done on the host. The TimeZone cases add a settings block that plant_zone fills and
// script serves through a fake query, next to a fake clock stopped at a chosen time. Cases that go
// through the query call plant_zone and then script before the guest call, because the fake copies
// 256 bytes out of block_. Transitions needs neither, since it passes its rule and reference time
// by pointer.
const uint32_t kSystemTime = 0x0016FFC4, kQuery = 0x00170098;

// 100-nanosecond units since 1601 of a civil date and time (UTC).
uint64_t file_time(int year, int month, int day, int hour = 0, int minute = 0) {
    // Days from 1601-01-01, by the proleptic Gregorian calendar.
    const int y = month <= 2 ? year - 1 : year, m = month <= 2 ? month + 9 : month - 3;
    // Counting years from March puts the leap day at the end of the year, so (153 * m + 2) / 5
    // gives the days before month m with no leap case. March has m = 0 and gives 0; January has m
    // = 10 and gives 306.
    const int64_t era_days = 365LL * y + y / 4 - y / 100 + y / 400 + (153 * m + 2) / 5 + day - 1;
    // The subtracted part is the same sum for 1601-01-01, which counts as month 10 of year 1600,
    // so that date yields 0. An earlier date would go negative and wrap in the unsigned result.
    const int64_t from_1601 = era_days - (365LL * 1600 + 1600 / 4 - 1600 / 100 + 1600 / 400 + (153 * 10 + 2) / 5);
    return static_cast<uint64_t>(((from_1601 * 24 + hour) * 60 + minute) * 60) * 10000000ull;
}

class Clocks : public XapiTest {};

TEST_F(Clocks, CounterFrequencyAndTicks) {
    const uint32_t out = heap(8);
    // All ones beforehand, so the zero expected in the high half shows that the routine writes all
    // 8 bytes.
    wr64(out, ~0ull);
    EXPECT_EQ(GuestCall(0x000F8F50).args({out}).pops(4).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(rd32(out), 733333333u);
    EXPECT_EQ(rd32(out + 4), 0u);

    // Besides the count in memory, the registers are pinned: ecx holds the output address and edx
    // the high half of the count just stored.
    GuestCallResult first = GuestCall(0x000F8F3F).args({out}).pops(4).result(Result::Eax).run();
    const uint64_t a = rd64(out);
    EXPECT_EQ(first.eax, 1u);
    EXPECT_EQ(first.ecx, out);
    EXPECT_EQ(first.edx, static_cast<uint32_t>(a >> 32));
    GuestCall(0x000F8F3F).args({out}).pops(4).result(Result::Eax).run();
    // Not strictly greater, since two reads may give the same count.
    EXPECT_GE(rd64(out), a);

    // This slot holds the address of the tick count, so the value is planted where the slot points
    // and not in the slot itself.
    wr32(rd32(0x00170014), 0x12345678);
    EXPECT_EQ(GuestCall(0x000F90CB).result(Result::Eax).run().eax, 0x12345678u);
}

TEST_F(Clocks, SystemTimePlacesTheWeekday) {
    SlotFake now(kSystemTime, 4);
    now.body([](const FakeCall& c) { wr64(c.arg(0), file_time(2015, 2, 22, 2, 30)); });  // a Sunday
    const uint32_t st = heap(16);
    GuestCall(0x000F9067).args({st}).pops(4).run();
    // The record's words are year, month, weekday, day, hour, minute, second and millisecond.
    // Sunday is weekday 0, so the 0 at index 2 is a real result and the day 22 follows it.
    const uint16_t want[] = {2015, 2, 0, 22, 2, 30, 0, 0};
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(rd16(st + 2 * i), want[i]) << i;

    wr64(heap(8), 0);
    const uint32_t ft = heap(8);
    wr64(ft, file_time(2016, 3, 1, 12));  // a Tuesday
    EXPECT_EQ(GuestCall(0x000F90D3).args({ft, st}).pops(8).result(Result::Eax).run().eax, 1u);
    // st still holds the earlier record, with weekday 0 and day 22, so the 2 and the 1 must come
    // from this conversion.
    EXPECT_EQ(rd16(st + 4), 2u);
    EXPECT_EQ(rd16(st + 6), 1u);
}

TEST_F(Clocks, SystemTimeToFileTime) {
    struct Case {
        uint16_t year, month, day, hour;
        bool ok;
    } cases[] = {
        {2015, 2, 22, 2, true},
        {2015, 12, 31, 23, true},   // the last month, day and hour
        {2015, 13, 1, 0, false},    // the first month past
        {2015, 0, 1, 0, false},     // the month below
        {2015, 11, 30, 0, true},    // the last day of a 30-day month
        {2015, 11, 31, 0, false},
        {2015, 12, 32, 0, false},
        {2015, 12, 0, 0, false},
        {2015, 6, 1, 24, false},    // the first hour past
        {2016, 2, 29, 0, true},     // a leap year's last day of February
        {2015, 2, 29, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.hour);
        const uint32_t st = heap(16), ft = heap(8);
        // The weekday is 6 in each case, whatever the date. 2015-02-22 is a Sunday and still has
        // to succeed, so the conversion must not check this field.
        const uint16_t fields[] = {c.year, c.month, 6, c.day, c.hour, 0, 0, 0};
        for (uint32_t i = 0; i < 8; i++) wr16(st + 2 * i, fields[i]);
        // The pattern lets a refused date show that the output was left alone.
        wr64(ft, 0x5555555555555555ull);
        set_last_error(0);
        EXPECT_EQ(GuestCall(0x000F913E).args({st, ft}).pops(8).result(Result::Eax).run().eax, c.ok ? 1u : 0u);
        EXPECT_EQ(rd64(ft), c.ok ? file_time(c.year, c.month, c.day, c.hour) : 0x5555555555555555ull);
        // 87 is ERROR_INVALID_PARAMETER. The error is cleared before each call, so an accepted
        // date must also leave it at 0.
        EXPECT_EQ(last_error(), c.ok ? 0u : 87u);
    }
}

class TimeZone : public XapiTest {
protected:
    void SetUp() override {
        XapiTest::SetUp();
        // Created for each case and held as a member, so its record of calls can still be read
        // after the guest call returns.
        multiply_ = std::make_unique<CrtMultiplyFake>();
    }
    // The settings block 0xFF: bias, names, packed rules (month, occurrence,
    // weekday, hour), extra biases and the flags word.
    void plant_zone(int32_t bias, uint32_t flags, uint32_t standard_rule, uint32_t daylight_rule,
                    int32_t standard_bias = 0, int32_t daylight_bias = -60) {
        block_.assign(256, 0);
        // Stores the value low byte first, as the guest reads it.
        auto put = [this](uint32_t at, uint32_t v) {
            for (int i = 0; i < 4; i++) block_[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        put(4, static_cast<uint32_t>(bias));
        put(8, 0x54535350);   // "PSST"
        put(12, 0x54445350);  // "PSDT"
        // A rule's low byte is the month: 0x0200050A is stored as 0A 05 00 02, which means
        // October, 5th occurrence, weekday 0, hour 2.
        put(24, standard_rule);
        put(28, daylight_rule);
        put(40, static_cast<uint32_t>(standard_bias));
        put(44, static_cast<uint32_t>(daylight_bias));
        put(88, flags);
    }
    void script(uint64_t now, uint32_t query_status = 0) {
        // Assigning over a live fake would construct the new one before destroying the old, and
        // the old one's destructor would then act on the slot last.
        query_.reset();  // the old fakes give their slots back first
        now_.reset();
        query_ = std::make_unique<SlotFake>(kQuery, 20);
        // The body copies block_ into the third argument's buffer at call time, whatever the
        // status, so a failing query delivers data too.
        query_->returns_eax(query_status).body([this](const FakeCall& c) {
            for (uint32_t i = 0; i < 256; i++) wr8(c.arg(2) + i, block_[i]);
        });
        now_ = std::make_unique<SlotFake>(kSystemTime, 4);
        now_->body([now](const FakeCall& c) { wr64(c.arg(0), now); });
    }
    // Returns only the low byte, as the routine answers in al. The output starts at 0, so a call
    // that writes no time gives 0 in *out.
    uint32_t transition(uint32_t rule, uint64_t reference, bool this_year_only, uint64_t* out) {
        const uint32_t result = heap(8), ref = heap(8);
        wr64(ref, reference);
        wr64(result, 0);
        const uint32_t r =
            GuestCall(0x000F91B3).args({rule, result, ref, this_year_only ? 1u : 0u}).pops(16).result(Result::Al).run().eax;
        *out = rd64(result);
        return r & 0xFF;
    }
    // Lays out a rule as a system time record in which the occurrence takes the place of the day.
    // A year of 0 makes the rule relative, to be resolved against the reference time.
    uint32_t rule(uint16_t year, uint16_t month, uint16_t weekday, uint16_t occurrence, uint16_t hour) {
        const uint32_t at = heap(16);
        const uint16_t fields[] = {year, month, weekday, occurrence, hour, 0, 0, 0};
        for (uint32_t i = 0; i < 8; i++) wr16(at + 2 * i, fields[i]);
        return at;
    }
    std::vector<uint8_t> block_;
    std::unique_ptr<SlotFake> query_, now_;
    std::unique_ptr<CrtMultiplyFake> multiply_;
};

TEST_F(TimeZone, Transitions) {
    struct Case {
        const char* what;
        uint16_t year, month, weekday, occurrence, hour;
        uint64_t reference;
        bool this_year_only;
        uint32_t ok;
        uint64_t at;
    } cases[] = {
        {"5th Sunday of a four-Sunday February is the 4th", 0, 2, 0, 5, 2, file_time(2015, 1, 10), true, 1,
         file_time(2015, 2, 22, 2)},
        {"2nd Tuesday", 0, 3, 2, 2, 1, file_time(2015, 1, 10), true, 1, file_time(2015, 3, 10, 1)},
        {"occurrence 0", 0, 3, 0, 0, 2, file_time(2015, 1, 10), true, 0, 0},
        {"occurrence 6", 0, 3, 0, 6, 2, file_time(2015, 1, 10), true, 0, 0},
        {"earlier month: next year", 0, 3, 0, 5, 2, file_time(2015, 6, 1), false, 1, file_time(2016, 3, 27, 2)},
        {"later month: this year", 0, 10, 0, 5, 2, file_time(2015, 6, 1), false, 1, file_time(2015, 10, 25, 2)},
        {"same month, still ahead", 0, 3, 0, 5, 2, file_time(2015, 3, 1), false, 1, file_time(2015, 3, 29, 2)},
        {"same month, passed: next year", 0, 3, 0, 5, 2, file_time(2015, 3, 30), false, 1, file_time(2016, 3, 27, 2)},
        {"absolute, ahead", 2015, 7, 0, 4, 3, file_time(2015, 1, 1), true, 1, file_time(2015, 7, 4, 3)},
        {"absolute, behind", 2015, 7, 0, 4, 3, file_time(2015, 8, 1), true, 0, file_time(2015, 7, 4, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t at = 0;
        // An absolute rule's day field is its day of the month.
        EXPECT_EQ(transition(rule(c.year, c.month, c.weekday, c.occurrence, c.hour), c.reference, c.this_year_only, &at),
                  c.ok);
        // Rows without a time check the result alone. The last row has both a 0 result and a time:
        // a date already past is refused, yet its time is written.
        if (c.at) { EXPECT_EQ(at, c.at); }
    }
}

// Flag 2 in the settings gives result 0 and a record with only the bias and the standard name,
// although both rules and a daylight bias of -60 are planted.
TEST_F(TimeZone, DaylightSavingOffClearsTheRules) {
    plant_zone(480, 2, 0x0200050A, 0x02000503);
    script(file_time(2015, 1, 15));
    const uint32_t zone = heap(172);
    vavodo_fill(zone, 0xEE, 172);
    EXPECT_EQ(GuestCall(0x000F93BD).args({zone}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(zone), 480u);
    const char16_t name[] = u"PSST";
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(rd16(zone + 4 + 2 * i), name[i]) << i;
    EXPECT_EQ(rd16(zone + 4 + 10), 0xEEEEu) << "five units only";
    // Bytes 68 to 171 hold the standard rule and bias, then the daylight name, rule and bias. The
    // 0xEE fill proves that they are actively cleared.
    for (uint32_t at = 68; at < 172; at++) EXPECT_EQ(rd8(zone + at), 0) << at;
}

TEST_F(TimeZone, StandardAndDaylightTime) {
    // Standard from the last Sunday of October, daylight from the last of March.
    plant_zone(480, 0, 0x0200050A, 0x02000503);
    struct Case {
        uint64_t now;
        uint32_t result;
    } cases[] = {{file_time(2015, 1, 15), 1}, {file_time(2015, 7, 1), 2}, {file_time(2015, 12, 1), 1}};
    // The 2015 changes fall on 29 March and 25 October. The chosen dates lie weeks away from both,
    // so the 480-minute bias cannot alter the outcome.
    for (const Case& c : cases) {
        script(c.now);
        const uint32_t zone = heap(172);
        EXPECT_EQ(GuestCall(0x000F93BD).args({zone}).pops(4).result(Result::Eax).run().eax, c.result);
        EXPECT_EQ(rd16(zone + 68 + 2), 10u) << "the standard rule's month";
        EXPECT_EQ(rd16(zone + 68 + 6), 5u) << "its occurrence";
        EXPECT_EQ(rd16(zone + 152 + 2), 3u);
        EXPECT_EQ(static_cast<int32_t>(rd32(zone + 168)), -60);
        const char16_t name[] = u"PSDT";
        for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(rd16(zone + 88 + 2 * i), name[i]);
    }
}

TEST_F(TimeZone, LocalFileTimeSubtractsTheBias) {
    plant_zone(480, 0, 0x0200050A, 0x02000503);
    script(file_time(2015, 1, 15));
    const uint32_t utc = heap(8), local = heap(8);
    wr64(utc, file_time(2015, 1, 15, 12));
    EXPECT_EQ(GuestCall(0x000F956F).args({utc, local}).pops(8).result(Result::Eax).run().eax, 1u);
    // 480 minutes are 28800 seconds, or 288000000000 units of 100 nanoseconds. January is standard
    // time, whose extra bias is 0 here.
    EXPECT_EQ(rd64(utc) - rd64(local), 288000000000ull);
    EXPECT_FALSE(multiply_->calls.empty()) << "through the runtime's multiply";
    EXPECT_EQ(multiply_->calls.back().arg(2), 10000000u);
}

// The status 0xC0000034 becomes last error 2, file not found. The planted block is valid and still
// copied, so the routine has to go by the status and not by the data.
TEST_F(TimeZone, FailedQueryGivesInvalidAndNoBias) {
    plant_zone(480, 0, 0x0200050A, 0x02000503);
    script(file_time(2015, 1, 15), 0xC0000034);
    const uint32_t zone = heap(172);
    vavodo_fill(zone, 0xEE, 172);
    EXPECT_EQ(GuestCall(0x000F93BD).args({zone}).pops(4).result(Result::Eax).run().eax, 0xFFFFFFFFu);
    EXPECT_EQ(last_error(), 2u);
    EXPECT_EQ(rd32(zone), 0xEEEEEEEEu) << "the record untouched";
    const uint32_t utc = heap(8), local = heap(8);
    wr64(utc, 123456789);
    GuestCall(0x000F956F).args({utc, local}).pops(8).result(Result::Eax).run();
    // With no zone to apply, the conversion passes the time through unchanged.
    EXPECT_EQ(rd64(local), 123456789u);
}

}  // namespace
