// The controller queries on the controller bench: the classification helpers
// over every control with their tables permuted, presses consumed once and
// repeated by the poll's timers, any-press, confirm and cancel, the analog
// values, the claims and the stick range, the arming bound, the notice, and
// the entry inside the held test against the routine itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

#include "controller_bench.h"
#include "runtime/checked_calls.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace controller_bench;

uint32_t rec(uint32_t port) {
    return pad::record(port);
}

uint32_t f(float v) {
    return std::bit_cast<uint32_t>(v);
}

class ControllerQueries : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        bench_.plant();
    }
    static uint32_t ask(uint32_t address, std::initializer_list<uint32_t> args = {}) {
        return GuestCall(address).args(args).pops(0).result(Result::Eax).run().eax;
    }
    static double analog(uint32_t address, std::initializer_list<uint32_t> args) {
        return GuestCall(address).args(args).pops(0).result(Result::X87).run().st0;
    }
    static void primary(uint32_t port) { wr32(pad::kPrimaryPort, port); }
    // The record as a poll leaves it for the controls held (no poll run).
    static void held(uint32_t port, std::initializer_list<uint32_t> controls) {
        uint32_t bits = 0;
        for (uint32_t c : controls) {
            bits |= mask_of(c);
            if (kControls[c].kind == kAnalogButton) wr8(rec(port) + pad::kAnalog + kControls[c].entry, 99);
        }
        wr32(rec(port) + pad::kPollBits, bits);
        wr32(rec(port) + pad::kHeld, bits);
    }
    static uint32_t consumed(uint32_t port) { return rd32(rec(port) + pad::kConsumed); }

    ControllerBench bench_;
};

TEST_F(ControllerQueries, ClassificationHelpersFollowTheirTables) {
    wr16(pad::kControlMap + 2 * 20, 3);  // what lies behind the map
    for (uint32_t control = 0; control <= 20; control++) {
        const bool in_map = control < 20;
        const Kind kind = in_map ? kControls[control].kind : kButton;
        const auto al = [&](uint32_t address) {
            g_ebx = 0xB0B0B0B0;
            return GuestCall(address).eax(0xABCD0000 | control).pops(0).result(Result::Al).run().eax & 0xFF;
        };
        const uint32_t analog_button = in_map && control >= 6 && control <= 16 && kind == kAnalogButton;
        EXPECT_EQ(al(0x000E7C20), analog_button) << control;
        EXPECT_EQ(al(0x000E7C16), analog_button) << control;
        EXPECT_EQ(al(0x000E7C60), static_cast<uint32_t>(in_map && control >= 9 && kind == kStick)) << control;
        EXPECT_EQ(al(0x000E7CA0), static_cast<uint32_t>(in_map && control <= 17 && kind == kButton)) << control;
        const uint32_t mask = GuestCall(0x000E7CE0).eax(0xABCD0000 | control).pops(0).result(Result::Eax).run().eax;
        EXPECT_EQ(mask, in_map ? mask_of(control) : 1u << (3 + 8)) << control;
    }
    // Only ax is the control.
    EXPECT_EQ(GuestCall(0x000E7C20).eax(0xFFFF0000).pops(0).result(Result::Al).run().eax & 0xFF, 0u);
    // A byte naming a word behind the two targets continues at that address.
    wr8(0xE7C42 + 7, 8);
    wr32(0xE7C40 + 32, 0x000E7C30);
    FakeFn elsewhere(0x000E7C30, 0);
    elsewhere.returns_eax(0x77);
    EXPECT_EQ(GuestCall(0x000E7C20).eax(7).pops(0).result(Result::Al).run().eax & 0xFF, 0x77u);
    EXPECT_EQ(elsewhere.calls.size(), 1u);
}

TEST_F(ControllerQueries, APressIsReportedOncePerPress) {
    bench_.open_port(0);
    primary(0);
    Report down;
    down.buttons = 0x01;  // control 2
    const auto poll = [] { GuestCall(0x000E8B20).pops(0).result(Result::None).run(); };
    bench_.pads().hold(0, down);
    poll();
    EXPECT_EQ(ask(0x000E8960, {0, 2}), 1u);
    EXPECT_EQ(consumed(0), mask_of(2));
    EXPECT_EQ(ask(0x000E8960, {0, 2}), 0u);
    EXPECT_EQ(ask(0x000E88B0, {0, 2}), 0u) << "consumed";
    poll();
    EXPECT_EQ(ask(0x000E8960, {0, 2}), 0u) << "still the same press";
    bench_.pads().hold(0, {});
    poll();
    EXPECT_EQ(ask(0x000E8960, {0, 2}), 0u);
    EXPECT_EQ(ask(0x000E8510, {0, 2}), 1u) << "released";
    bench_.pads().hold(0, down);
    poll();
    EXPECT_EQ(ask(0x000E8510, {0, 2}), 0u);
    EXPECT_EQ(ask(0x000E8960, {0, 2}), 1u) << "a new press";
}

TEST_F(ControllerQueries, AutoRepeatReportsAtOnceThenAfterTheDelayThenEveryInterval) {
    bench_.open_port(0);
    primary(0);
    Report down;
    down.analog[2] = 40;  // control 8
    bench_.pads().hold(0, down);
    std::vector<int> reported;
    for (int frame = 0; frame < 75; frame++) {
        GuestCall(0x000E8B20).pops(0).result(Result::None).run();
        if (ask(0x000E89B0, {0, 8, f(0.5f), f(0.25f)})) reported.push_back(frame);
    }
    // A timer runs out once at or below the image's zero, planted as 0.125:
    // the delay 0.5 after 0.375 s (22.5 frames of 1/60 s, so the 23rd), the
    // interval 0.25 after 0.125 s (the 8th frame).
    ASSERT_GE(reported.size(), 4u);
    EXPECT_EQ(reported[0], 0);
    EXPECT_EQ(reported[1], 23);
    for (size_t i = 2; i < reported.size(); i++) EXPECT_EQ(reported[i] - reported[i - 1], 8) << i;
    EXPECT_EQ(rd32(rec(0) + pad::kRepeat), mask_of(8));
    EXPECT_EQ(rdf(rec(0) + pad::kRepeatInterval + 4 * 8), 0.25f);
}

TEST_F(ControllerQueries, AnyNewPressConsumesEverythingHeld) {
    bench_.open_port(0);
    primary(0);
    held(0, {2, 6});
    EXPECT_EQ(ask(0x000E84D0), 1u);
    EXPECT_EQ(consumed(0), mask_of(2) | mask_of(6));
    EXPECT_EQ(ask(0x000E84D0), 0u);
    // One consumed held control hides a new press of another.
    held(0, {2, 3});
    wr32(rec(0) + pad::kConsumed, mask_of(2));
    EXPECT_EQ(ask(0x000E84D0), 0u);
    EXPECT_EQ(consumed(0), mask_of(2));
    held(0, {});
    EXPECT_EQ(ask(0x000E84D0), 0u);
}

TEST_F(ControllerQueries, ConfirmAndCancelPreferTheirFirstControl) {
    bench_.open_port(0);
    primary(0);
    const struct {
        uint32_t query;
        std::vector<uint32_t> down;
        uint32_t answer, consumed;
    } cases[] = {
        {0x000E8A20, {14}, 1, mask_of(14)},
        {0x000E8A20, {0}, 1, mask_of(0)},
        {0x000E8A20, {14, 0}, 1, mask_of(14)},
        {0x000E8A20, {12, 1}, 0, 0},
        {0x000E8AA0, {12}, 1, mask_of(12)},
        {0x000E8AA0, {1}, 1, mask_of(1)},
        {0x000E8AA0, {12, 1}, 1, mask_of(12)},
        {0x000E8AA0, {14, 0}, 0, 0},
    };
    for (const auto& c : cases) {
        for (uint32_t i = 0; i < 8; i++) wr8(rec(0) + pad::kAnalog + i, 0);
        wr32(rec(0) + pad::kConsumed, 0);
        uint32_t bits = 0;
        for (uint32_t control : c.down) {
            bits |= mask_of(control);
            if (kControls[control].kind == kAnalogButton) wr8(rec(0) + pad::kAnalog + kControls[control].entry, 1);
        }
        wr32(rec(0) + pad::kPollBits, bits);
        EXPECT_EQ(ask(c.query), c.answer) << std::hex << c.query;
        EXPECT_EQ(consumed(0), c.consumed) << std::hex << c.query;
    }
}

TEST_F(ControllerQueries, AnalogValuesBySourceWithTheSecondDeadZone) {
    ImagePlanter().f32(kZ, 0.125f).f32(kN, -1.5f).f32(kP, 1.25f);
    const double z = 0.125, n = -1.5, p = 1.25, dz = 0.15f, k = 1.1875f, scale = 0.00390625f * 1.125f;
    bench_.open_port(0);
    primary(0);
    const float sticks[4] = {0.5f, -0.25f, 0.75f, -1.0f};
    for (uint32_t i = 0; i < 4; i++) wrf(rec(0) + pad::kStick + 4 * i, sticks[i]);
    wr8(rec(0) + pad::kAnalog + 0, 200);  // control 6
    wr8(rec(0) + pad::kAnalog + 5, 0);    // control 13
    // Control 17 is a stick direction here whose source is the zero target.
    wr8(0xE7C7F + 17, 1);
    const struct {
        uint32_t control;
        double value;
    } cases[] = {{9, 0.5f}, {10, -0.25f}, {18, 0.75f}, {19, -1.0f}, {6, 200 * scale}, {13, 0.0}, {17, z}, {2, z}};
    for (const auto& c : cases) {
        wr32(rec(0) + pad::kConsumed, 0);
        EXPECT_EQ(analog(0x000E8540, {0, c.control}), c.value) << c.control;
        EXPECT_EQ(consumed(0), 0u);
        const double s = c.value < z ? n : p;
        const double m = std::max(z, (std::fabs(c.value) - dz) * k);
        EXPECT_EQ(analog(0x000E8620, {0, c.control}), s * m) << c.control;
        EXPECT_EQ(consumed(0), s * m != z ? mask_of(c.control) : 0u) << c.control;
        // Consumed: the plain value is Z.
        EXPECT_EQ(analog(0x000E8540, {0, c.control}), s * m != z ? z : c.value) << c.control;
    }
    // The auto-repeat form answers the second-dead-zone value and arms.
    wr32(rec(0) + pad::kConsumed, 0);
    const double s = 1.25, m = (0.75f - dz) * k;
    EXPECT_EQ(analog(0x000E86D0, {0, 18, f(0.4f), f(0.05f)}), s * m);
    EXPECT_EQ(rd32(rec(0) + pad::kRepeat), mask_of(18));
    EXPECT_EQ(rdf(rec(0) + pad::kRepeatTimer + 4 * 18), 0.4f);
    EXPECT_EQ(rdf(rec(0) + pad::kRepeatInterval + 4 * 18), 0.05f);
    // A stick direction counts as held while its value is not Z, NaN included.
    wr32(rec(0) + pad::kConsumed, 0);
    wrf(rec(0) + pad::kStick + 4, 0.125f);
    EXPECT_EQ(ask(0x000E88B0, {0, 10}), 0u);
    wrf(rec(0) + pad::kStick + 4, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(ask(0x000E88B0, {0, 10}), 1u);
}

TEST_F(ControllerQueries, ClaimsAndTheStickRange) {
    for (uint32_t port : {0u, 1u, 2u}) bench_.open_port(port);
    wr32(rec(1) + pad::kPollBits, 0x100);  // analog A
    wr16(rec(2) + pad::kButtons, 0x10);    // START
    GuestCallResult r = GuestCall(0x000E8740).args({0}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, rec(2));
    EXPECT_EQ(r.ecx, 2 * 332u);
    EXPECT_EQ(rd32(pad::kPrimaryPort), 2u);
    primary(0xFFFFFFFF);
    r = GuestCall(0x000E8740).args({1}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, rec(1)) << "analog A claims with the flag";
    EXPECT_EQ(r.ecx, 332u);

    // With an open primary port: its stick range in al, 0 until complete, 0
    // on the completing call, then 1; above it the record's address, so that
    // the kept port answers nonzero whatever the stick did.
    ImagePlanter().f32(kP, 1.25f).f32(kN, -1.5f);
    const float steps[][2] = {{1.25f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {-1.5f, 0.5f}, {0, 1.25f},
                              {0, -1.5f}};
    for (const auto& s : steps) {
        wrf(rec(1) + pad::kStick, s[0]);
        wrf(rec(1) + pad::kStick + 4, s[1]);
        EXPECT_EQ(ask(0x000E8740, {1}), rec(1) & ~0xFFu) << s[0] << " " << s[1];
    }
    EXPECT_EQ(rdf(pad::kRangeMaxX), 1.25f);
    EXPECT_EQ(rdf(pad::kRangeMinX), -1.5f);
    EXPECT_EQ(rdf(pad::kRangeMaxY), 1.25f);
    EXPECT_EQ(rdf(pad::kRangeMinY), -1.5f);
    EXPECT_EQ(rd8(pad::kRangeComplete), 1);
    EXPECT_EQ(ask(0x000E8740, {1}), (rec(1) & ~0xFFu) | 1);
    EXPECT_EQ(GuestCall(0x000E8390).args({rec(3)}).pops(0).result(Result::Al).run().eax, (rec(3) & ~0xFFu) | 1);

    // The check and the reset forget the range with the port.
    EXPECT_EQ(ask(0x000E8470), 3u);
    wr32(rec(1) + pad::kHandle, 0);
    EXPECT_EQ(ask(0x000E8470), 0u);
    EXPECT_EQ(rd32(pad::kPrimaryPort), 0xFFFFFFFFu);
    EXPECT_EQ(rd8(pad::kRangeComplete), 0);
    EXPECT_EQ(rdf(pad::kRangeMaxX), 0.0f);
    EXPECT_EQ(rdf(pad::kRangeMinY), 0.0f);

    // Nobody presses: no claim.
    for (uint32_t port : {1u, 2u}) {
        wr32(rec(port) + pad::kPollBits, 0);
        wr16(rec(port) + pad::kButtons, 0);
    }
    EXPECT_EQ(ask(0x000E8740, {1}), 0u);
}

TEST_F(ControllerQueries, WithoutAPrimaryPortPressesAnswerZeroAndAnalogsZ) {
    ImagePlanter().f32(kZ, 0.125f);
    bench_.open_port(0);
    held(0, {2, 6, 9});
    wrf(rec(0) + pad::kStick, 0.5f);
    for (uint32_t port : {0xFFFFFFFFu, 4u, 7u}) {
        primary(port);
        for (uint32_t query : {0x000E84D0u, 0x000E8A20u, 0x000E8AA0u}) EXPECT_EQ(ask(query), 0u) << port;
        for (uint32_t query : {0x000E8510u, 0x000E88B0u, 0x000E8960u})
            EXPECT_EQ(ask(query, {0, 6}), 0u) << port << " " << std::hex << query;
        EXPECT_EQ(ask(0x000E89B0, {0, 6, f(0.5f), f(0.1f)}), 0u);
        EXPECT_EQ(analog(0x000E8540, {0, 9}), 0.125) << port;
        EXPECT_EQ(analog(0x000E8620, {0, 9}), 0.125) << port;
        EXPECT_EQ(analog(0x000E86D0, {0, 9, f(0.5f), f(0.1f)}), 0.125) << port;
        EXPECT_EQ(consumed(0), 0u);
        EXPECT_EQ(rd32(rec(0) + pad::kRepeat), 0u);
    }
}

TEST_F(ControllerQueries, AutoRepeatIsArmedOnlyForControlsWithATimer) {
    // The bench's odd stick constants, the sticks at rest (at the planted
    // zero): only the arming and the analog query's consuming could change
    // the record.
    bench_.open_port(0);
    primary(0);
    held(0, {6});
    for (uint32_t k = 0; k < 4; k++) wrf(rec(0) + pad::kStick + 4 * k, rdf(kZ));  // at rest: the planted zero
    ImagePlanter().u16(pad::kControlMap + 2 * 25, 0);  // controls above 19 read past the map
    std::vector<uint8_t> before(pad::kRecordBytes);
    vavodo_copy_out(before.data(), rec(0), pad::kRecordBytes);
    for (uint32_t control : {20u, 25u, 0xFFFFu}) {
        EXPECT_EQ(ask(0x000E89B0, {0, control, f(0.5f), f(0.1f)}), ask(0x000E8960, {0, control})) << control;
        analog(0x000E86D0, {0, control, f(0.5f), f(0.1f)});
    }
    std::vector<uint8_t> after(pad::kRecordBytes);
    vavodo_copy_out(after.data(), rec(0), pad::kRecordBytes);
    // On the planted constants the second dead zone gives a resting value
    // (Z) back as one that is not Z (the odd sign times at least Z), so the
    // analog query consumes the control: above 19 its mask comes from the
    // word past the map, 0 here, which gives bit 8. Nothing else changes.
    EXPECT_EQ(rd32(rec(0) + pad::kConsumed), 0x100u);
    memcpy(&after[pad::kConsumed], &before[pad::kConsumed], 4);
    EXPECT_EQ(after, before);
    EXPECT_EQ(rd32(rec(1) + pad::kHandle), 0u);
    // Control 19 is the last with a timer.
    EXPECT_EQ(ask(0x000E89B0, {0, 19, f(0.5f), f(0.1f)}), 0u);
    EXPECT_EQ(rdf(rec(0) + pad::kRepeatTimer + 4 * 19), 0.5f);
    EXPECT_EQ(rdf(rec(0) + pad::kRepeatInterval + 4 * 19), 0.1f);
}

TEST_F(ControllerQueries, TheNoticeDrawsAListScreenWithItsMessage) {
    primary(2);
    wr8(pad::kRangeComplete, 1);
    wrf(pad::kRangeMaxX, 1.0f);
    FakeFn reset(0x000D0450, 0), reset_again(0x000D04B0, 0), draw(0x000C9B60, 0);
    uint32_t title = 0, flag = 0xFF;
    reset.body([](const FakeCall& c) { wr8(c.ecx + 0x1CC, 0x33); });
    draw.body([&](const FakeCall& c) {
        title = rd32(c.ecx + 0x1C8);
        flag = rd8(c.ecx + 0x1CC);
    });
    const uint32_t esp = g_esp;
    GuestCall(0x000E8830).pops(0).result(Result::None).run();
    ASSERT_EQ(draw.calls.size(), 1u);
    EXPECT_EQ(reset.calls[0].ecx, draw.calls[0].ecx);
    EXPECT_EQ(reset_again.calls[0].ecx, draw.calls[0].ecx);
    EXPECT_LE(draw.calls[0].ecx + 472, esp) << "the record lies on the guest stack";
    EXPECT_EQ(title, 279u);
    EXPECT_EQ(flag, 0u);
    EXPECT_EQ(rd32(pad::kPrimaryPort), 0xFFFFFFFFu);
    EXPECT_EQ(rd8(pad::kRangeComplete), 0);
    EXPECT_EQ(rdf(pad::kRangeMaxX), 0.0f);
}

TEST_F(ControllerQueries, PortQueries) {
    EXPECT_EQ(ask(0x000E8300), 0x500u);
    EXPECT_EQ(ask(0x000E8370), 0x500u);
    bench_.open_port(2);
    bench_.open_port(3);
    wr8(rec(3) + pad::kRemoved, 1);
    EXPECT_EQ(ask(0x000E8300), 0x201u);
    EXPECT_EQ(ask(0x000E8370), 0x301u);

    GuestCallResult r = GuestCall(0x000E8360).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.ecx, 0xFFFFFFFFu);
    primary(3);
    r = GuestCall(0x000E8360).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.eax, 1u);
    EXPECT_EQ(r.ecx, 3u);
    EXPECT_EQ(ask(0x000E8460), 3u);
    GuestCall(0x000E8320).pops(0).result(Result::None).run();
    EXPECT_EQ(ask(0x000E8460), 0xFFFFFFFFu);

    // Claim by any press: a button, or an analog button above 30.
    const struct {
        uint16_t buttons;
        uint8_t analog;
        uint32_t claimed;
    } claims[] = {{0, 30, 0xFFFFFFFF}, {0, 31, 2}, {0x0100, 0, 2}};
    for (const auto& c : claims) {
        primary(0xFFFFFFFF);
        wr16(rec(2) + pad::kButtons, c.buttons);
        wr8(rec(2) + pad::kAnalog + 7, c.analog);
        wr16(rec(1) + pad::kButtons, 0xFFFF);  // no handle: not looked at
        const uint32_t eax = GuestCall(0x000E87D0).pops(0).result(Result::Al).run().eax;
        EXPECT_EQ(rd32(pad::kPrimaryPort), c.claimed) << int(c.analog);
        EXPECT_EQ(eax & 0xFF, c.claimed != 0xFFFFFFFF ? 1u : 0u);
        if (c.claimed == 0xFFFFFFFF) {
            EXPECT_EQ(eax, 0u);
        }
    }
}

// The entry inside the held test, given the registers and stack the test
// has at its analog-button branch, ends as the routine does.
TEST_F(ControllerQueries, TheAnalogButtonEntryEndsAsTheHeldTest) {
    bench_.open_port(1);
    primary(1);
    for (uint8_t pressure : {77, 0}) {
        wr8(rec(1) + pad::kAnalog + 1, pressure);  // control 7
        const uint32_t esp = g_esp;
        const uint32_t kRa = 0x000C1234, kEsi = 0x51515151, kEdi = 0xD1D1D1D1, kEbx = 0xB1B1B1B1;

        vavodo_push32(7);
        vavodo_push32(1);
        g_esi = kEsi;
        g_edi = kEdi;
        g_ebx = kEbx;
        vavodo_call(sub_000E88B0, kRa);
        const uint32_t eax = g_eax, ecx = g_ecx, edx = g_edx, esi = g_esi, edi = g_edi, ebx = g_ebx, end = g_esp;
        std::vector<uint8_t> memory(4 * pad::kRecordBytes);
        vavodo_copy_out(memory.data(), pad::kRecords, 4 * pad::kRecordBytes);

        g_esp = esp;
        vavodo_push32(7);
        vavodo_push32(1);
        vavodo_push32(kRa);
        vavodo_push32(kEsi);
        vavodo_push32(kEdi);
        g_eax = 0xEEEEEEEE;
        g_ecx = 332;
        g_edx = 7;
        g_esi = rec(1);
        g_edi = mask_of(7);
        g_ebx = kEbx;
        vavodo_abi_reports_clear();
        vavodo_checked_run(sub_000E890D, 0x000E890D);
        EXPECT_EQ(g_eax, eax);
        EXPECT_EQ(g_eax, pressure ? 1u : 0u);
        EXPECT_EQ(g_edx, edx);
        EXPECT_EQ(g_ecx, ecx);
        EXPECT_EQ(g_esi, esi);
        EXPECT_EQ(g_edi, edi);
        EXPECT_EQ(g_ebx, ebx);
        EXPECT_EQ(g_esp, end);
        EXPECT_EQ(g_esp, esp - 8) << "the caller's two arguments stay";
        std::vector<uint8_t> again(4 * pad::kRecordBytes);
        vavodo_copy_out(again.data(), pad::kRecords, 4 * pad::kRecordBytes);
        EXPECT_EQ(again, memory);
        g_esp = esp;
    }
}

}  // namespace
