// Save date stamps with fakes of the four time routines: the stamp of the
// current time, and its text in local time under the date-format choices.
#include <gtest/gtest.h>

#include <string>

#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs two guest routines, one that packs the current time into a 64-bit stamp and one that writes
// a stamp as date and time text, with the routines they call replaced by fakes. A text passes from
// the stamp's fields to minutes since 1970, then to local minutes, then back to fields that the
// planted format strings print. The fixture holds the clock, the zone and the fakes, which read
// the first two at each call, so a test can change them between calls. The two calendar helpers
// supply the date arithmetic for the conversion fakes.
struct Time {
    int year, month, weekday, day, hour, minute, second;
};

// Days since 1970-01-01 and back (proleptic Gregorian calendar).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end.
    y -= m <= 2;
    // Division truncates towards zero, so the 399 makes negative years round down to their
    // 400-year era.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 is the count from 1 March of year 0 to 1 January 1970.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
Time civil_from_minutes(int64_t minutes) {
    // Minutes must not be negative, since both the division and the remainder round towards zero.
    int64_t z = minutes / 1440;
    const int64_t in_day = minutes % 1440;
    // Day 0, 1 January 1970, was a Thursday, which is 4 when Sunday is 0.
    const int weekday = static_cast<int>((z + 4) % 7);
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365, so the last day of a leap year stays in its
    // own year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
    return {static_cast<int>(y), static_cast<int>(m), weekday, static_cast<int>(d),
            static_cast<int>(in_day / 60), static_cast<int>(in_day % 60), 0};
}

class SaveDates : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The letters A to D differ only to show in the text which time format was picked.
        ImagePlanter()
            .cstr(0x17C100, "%d%c%d%c%02d")
            .cstr(0x17C0D0, "A%d:%02d")
            .cstr(0x17C0DC, "B%d:%02d")
            .cstr(0x17C0E8, "C%d:%02d")
            .cstr(0x17C0F4, "D%d:%02d");
        now_ = std::make_unique<FakeFn>(0x000F9067, 4);
        now_->body([this](const FakeCall& c) {
            const uint16_t f[8] = {uint16_t(clock.year), uint16_t(clock.month), uint16_t(clock.weekday),
                                   uint16_t(clock.day),  uint16_t(clock.hour),  uint16_t(clock.minute),
                                   uint16_t(clock.second), 123};
            for (uint32_t i = 0; i < 8; i++) wr16(c.arg(0) + 2 * i, f[i]);
        });
        // File times here are minutes since 1970; local time is `zone`
        // minutes ahead.
        to_file_ = std::make_unique<FakeFn>(0x000F913E, 8);
        to_file_->body([](const FakeCall& c) {
            // Offsets 4 and 12, weekday and second, are not read, so the weekday given in a stamp
            // cannot affect the text.
            const uint32_t s = c.arg(0);
            const int64_t minutes = days_from_civil(rd16(s), rd16(s + 2), rd16(s + 6)) * 1440 + rd16(s + 8) * 60 +
                                    rd16(s + 10);
            wr64(c.arg(1), static_cast<uint64_t>(minutes));
            g_eax = 1;
        });
        to_local_ = std::make_unique<FakeFn>(0x000F956F, 8);
        to_local_->body([this](const FakeCall& c) {
            // A negative zone works too, because the unsigned sum wraps modulo 2^64.
            wr64(c.arg(1), rd64(c.arg(0)) + static_cast<uint64_t>(zone));
            g_eax = 1;
        });
        back_ = std::make_unique<FakeFn>(0x000F90D3, 8);
        back_->body([](const FakeCall& c) {
            const Time t = civil_from_minutes(static_cast<int64_t>(rd64(c.arg(0))));
            const uint16_t f[8] = {uint16_t(t.year), uint16_t(t.month), uint16_t(t.weekday), uint16_t(t.day),
                                   uint16_t(t.hour), uint16_t(t.minute), 0, 0};
            for (uint32_t i = 0; i < 8; i++) wr16(c.arg(1) + 2 * i, f[i]);
            g_eax = 1;
        });
        order_ = std::make_unique<FakeFn>(0x000F0FD0, 0);
        separator_ = std::make_unique<FakeFn>(0x000F1020, 0);
        separator_->returns_eax('/');
        mode_ = std::make_unique<FakeFn>(0x000F1040, 0);
        mode_->returns_eax(0);
    }
    void TearDown() override {
        // The fakes go before the base fixture is torn down; left to the destructor, they would
        // outlive it.
        now_.reset();
        to_file_.reset();
        to_local_.reset();
        back_.reset();
        order_.reset();
        separator_.reset();
        mode_.reset();
        GuestCodeTest::TearDown();
    }
    uint64_t stamp() {
        const GuestCallResult r = GuestCall(0x000E3620).pops(0).result(Result::EaxEdx).run();
        return (uint64_t(r.edx) << 32) | r.eax;
    }
    std::u16string text(uint64_t s, uint32_t out) {
        // The fill covers 8 bytes more than the 40 the text may take, so an overrun shows.
        vavodo_fill(out, 0xEE, 48);
        EXPECT_EQ(GuestCall(0x000E3680).args({out, uint32_t(s), uint32_t(s >> 32)}).pops(0).result(Result::Eax)
                      .run().eax,
                  out);
        std::u16string t;
        // Stops at 20 characters because a text that fills the 40 bytes has no terminator.
        for (uint32_t i = 0; i < 20 && rd16(out + 2 * i); i++) t += char16_t(rd16(out + 2 * i));
        return t;
    }
    // One byte per field from the lowest: minute, hour, day, month, year less 2000, weekday. Bytes
    // 6 and 7 stay zero, so a stamp must be masked to 48 bits before comparing.
    static uint64_t make(int minute, int hour, int day, int month, int year_byte, int weekday) {
        return uint64_t(minute) | uint64_t(hour) << 8 | uint64_t(day) << 16 | uint64_t(month) << 24 |
               uint64_t(year_byte) << 32 | uint64_t(weekday) << 40;
    }

    Time clock{2005, 12, 6, 31, 23, 59, 10};
    int zone = 0;
    std::unique_ptr<FakeFn> now_, to_file_, to_local_, back_, order_, separator_, mode_;
};

TEST_F(SaveDates, StampKeepsSixFieldsAndTheStackBytes) {
    // Bytes 6 and 7 are what the stack held where the stamp lies.
    for (uint32_t a = g_esp - 64; a < g_esp; a += 4) wr32(a, 0xA1B2C3D4);
    const uint64_t s = stamp();
    EXPECT_EQ(s & 0xFFFFFFFFFFFFull, make(59, 23, 31, 12, 5, 6));
    // The upper half of the planted word 0xA1B2C3D4 lands in the stamp's top 16 bits.
    EXPECT_EQ(s >> 48, 0xA1B2u);
    // Two stamps in one minute are equal.
    clock.second = 50;
    EXPECT_EQ(stamp(), s);
    // Before 2000: 0; after 2255: modulo 256.
    clock.year = 1999;
    EXPECT_EQ((stamp() >> 32) & 0xFF, 0u);
    clock.year = 2300;
    // 2300 is 300 years after 2000, and 300 modulo 256 leaves 44.
    EXPECT_EQ((stamp() >> 32) & 0xFF, 300u % 256);
}

TEST_F(SaveDates, TextIsShownInLocalTime) {
    const uint32_t out = heap(64);
    // 23:59 on 31 December 2005 in a zone an hour ahead: 1 January 2006.
    zone = 60;
    EXPECT_EQ(text(make(59, 23, 31, 12, 5, 6), out), u"1/1/06 A0:59");
    zone = 0;
    EXPECT_EQ(text(make(59, 23, 31, 12, 5, 6), out), u"12/31/05 D23:59");
    separator_->returns_eax('.');
    // Year byte 255 prints as three digits, since %02d sets only a least width and the year is not
    // reduced to two digits.
    EXPECT_EQ(text(make(5, 7, 2, 3, 255, 1), out), u"3.2.255 A7:05");
    // One call for each of the three texts.
    EXPECT_EQ(order_->calls.size(), 3u);
}

TEST_F(SaveDates, TimeFormatsByTheCodeZeroAnswer) {
    const uint32_t out = heap(64);
    // Answer 0 gives format A at hours 0 to 13 and D at 16 and 23. Answer 1 gives a 12-hour clock,
    // B for hours 0 and 12, both shown as 12, and C for later ones less 12, so 23 becomes 11.
    // Answer 7 gives D at both hours tried.
    struct Case {
        uint32_t mode;
        int hour;
        const char16_t* want;
    } cases[] = {
        {0, 0, u"1/2/03 A0:04"},   {0, 12, u"1/2/03 A12:04"}, {0, 13, u"1/2/03 A13:04"},
        {0, 16, u"1/2/03 D16:04"}, {0, 23, u"1/2/03 D23:04"}, {1, 0, u"1/2/03 B12:04"},
        {1, 12, u"1/2/03 B12:04"}, {1, 13, u"1/2/03 C1:04"},  {1, 23, u"1/2/03 C11:04"},
        {7, 0, u"1/2/03 D0:04"},   {7, 13, u"1/2/03 D13:04"},
    };
    for (const Case& c : cases) {
        mode_->returns_eax(c.mode);
        EXPECT_EQ(text(make(4, c.hour, 2, 1, 3, 0), out), c.want) << c.mode << " " << c.hour;
    }
}

TEST_F(SaveDates, ExactlyFortyBytesGoOutWithoutTheTerminator) {
    const uint32_t out = heap(64);
    // Overrides the format SetUp planted at this address; hour 10 under answer 0 selects it.
    ImagePlanter().cstr(0x17C0D0, "A%d:%02d:xx");
    // "12/31/05~~~~ A10:59:xx" is 22 characters.
    ImagePlanter().cstr(0x17C100, "%d%c%d%c%02d~~~~");
    const std::u16string t = text(make(59, 10, 31, 12, 5, 6), out);
    EXPECT_EQ(t, u"12/31/05~~~~ A10:59:");  // 20 characters, cut
    // Offset 38 is the twentieth and last character, so text takes the place a terminator would
    // have.
    EXPECT_EQ(rd16(out + 38), u':');
    EXPECT_EQ(rd32(out + 40), 0xEEEEEEEEu) << "nothing past 40 bytes";
}

}  // namespace
