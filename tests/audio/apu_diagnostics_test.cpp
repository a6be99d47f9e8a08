/*
 * Checks the text that the audio processor's diagnostic switches write to stderr. The fixture
 * turns the switches on, and the tests capture stderr around register writes, register reads,
 * voice fetches or trapped accesses. Two tests put fake_ms in place of the clock to step across
 * the time limits between log lines, and take it out again before they check the text.
 */
#include <vector>

#include "apu_fixture.h"
#include "platform/faults.h"
#include "runtime/clock.h"
#include "runtime/env.h"

using apu_test::ApuTest;

namespace VAVODO_TEST_FILE {

class DiagnosticsTest : public ApuTest {
protected:
    void SetUp() override {
        // The switches must be set before the base SetUp, which rereads the settings.
        for (const char* name : kLogs) apu_test::set_setting(name, "1");
        ApuTest::SetUp();
        // The tally test counts to exactly 500, so reads made earlier must not be included.
        apu_read_tally_reset_for_tests();
    }

    static constexpr const char* kLogs[] = {"VAVODO_APU_VOLLOG", "VAVODO_APU_PITCHLOG", "VAVODO_APU_RTRACE",
                                            "VAVODO_APU_TRACE", "VAVODO_APU_SITES"};
    // Built with the fixture object, so before SetUp changes any of these switches.
    apu_test::SavedSettings saved{kLogs[0], kLogs[1], kLogs[2], kLogs[3], kLogs[4]};
};

TEST_F(DiagnosticsTest, PitchLogShowsChangesOnly) {
    state->regs[APU_FECV] = 5;
    ::testing::internal::CaptureStderr();
    method(0x37C, 0x01000000);
    // The pitch is the signed upper half: 0x0100 is 256 and 0xFF00 is -256. This write differs
    // only in the lower half, so it logs nothing.
    method(0x37C, 0x0100FFFF);
    method(0x37C, 0xFF000000);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "  [PITCH] voice 5 0 -> 256\n  [PITCH] voice 5 256 -> -256\n");
}

TEST_F(DiagnosticsTest, VolumeLogNamesVoiceAndArgument) {
    state->regs[APU_FECV] = 7;
    ::testing::internal::CaptureStderr();
    method(0x360, 0xABCD0123);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.rfind("  [VOLA] ", 0), 0u) << log;
    EXPECT_NE(log.find(" 7 ABCD0123\n"), std::string::npos) << log;
}

TEST_F(DiagnosticsTest, ReadTallyEvery500Reads) {
    state->regs[0x1234] = 9;
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 499; i++) xbox_apu_r32(APU_BASE + 0x1234);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ::testing::internal::CaptureStderr();
    // This is read 500, which prints the tally; the next read falls in another register range and
    // gets a line of its own.
    xbox_apu_r32(APU_BASE + 0x1238);
    xbox_apu_r32(APU_BASE + 0x20014);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "  [APURD] 500: 01234 x499=00000009 01238 x1=00000000\n  [APUVPRD] 00014\n");
}

TEST_F(DiagnosticsTest, SwitchesTurnedOffAreReadAgain) {
    state->regs[APU_FECV] = 9;
    ::testing::internal::CaptureStderr();
    method(0x37C, 0x01000000);
    // Shows that the switch was on, so the silence below comes from turning it off.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "  [PITCH] voice 9 0 -> 256\n");
    for (const char* name : kLogs) apu_test::set_setting(name, nullptr);
    ::testing::internal::CaptureStderr();
    method(0x37C, 0x02000000);
    method(0x360, 0xABCD0123);
    for (int i = 0; i < 500; i++) xbox_apu_r32(APU_BASE + 0x1234);
    xbox_apu_r32(APU_BASE + 0x20014);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Shared by the tests and not reset between them, so they rely on differences in time only.
uint64_t s_now = 1000;
uint64_t fake_ms() { return s_now; }

TEST_F(DiagnosticsTest, VoiceTraceAtMostEveryOneAndAHalfSeconds) {
    mk_clock_override_for_tests(fake_ms);
    set_phys32(apu_test::kSge, 0x00402000);
    // Bit 25 is the loop flag. It keeps this one-frame voice active, where a voice without it
    // would be switched off by the first fetch.
    set_word(3, VD_FMT, 0x50000000 | (1u << 25));
    set_word(3, VD_STATE, VS_ACTIVE);
    set_word(3, VD_BASE, 0x10);
    set_word(3, VD_END, 0);
    ::testing::internal::CaptureStderr();
    apu_frame f;
    rs_fetch(state, 3, &f);
    s_now += 1499;
    rs_fetch(state, 3, &f);
    s_now += 1;
    rs_fetch(state, 3, &f);
    std::string log = ::testing::internal::GetCapturedStderr();
    mk_clock_override_for_tests(nullptr);
    const char* line =
        "  [VOICE] v3 st0 loop1 pers0 pause0 ch1 cs2 ss1 ba 00000010 cbo 0 lbo 0 ebo 0 prd 00402000 sum 00000000 "
        "sge 00300000\n";
    std::string twice = line;
    twice += line;
    EXPECT_EQ(log, twice);
}

TEST_F(DiagnosticsTest, TrappedAccessTraceAndSites) {
    mk_clock_override_for_tests(fake_ms);
    std::vector<uint8_t> code = {0x89, 0x03, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90,
                                 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90};
    plat_fault ctx{};
    uint64_t host = g_xbox_mem_offset + APU_BASE + 0x2100;
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; i++) {
        ctx.rip = reinterpret_cast<uint64_t>(code.data());
        ctx.regs[PLAT_RBX] = host;
        ctx.regs[PLAT_RAX] = 0x42;
        ASSERT_TRUE(apu_mmio_emulate(state, &ctx, host, APU_BASE + 0x2100, 1));
        // The third access finds 10000 ms gone and prints the summary, itself included.
        if (i == 1) s_now += 10000;
    }
    std::string log = ::testing::internal::GetCapturedStderr();
    mk_clock_override_for_tests(nullptr);
    EXPECT_NE(log.find("  [APUMMIO] write 0x02100 = 00000042\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  [APUSITES] 3 trapped accesses in 10000 ms; top sites:\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" off 02100\n"), std::string::npos) << log;
}

}  // namespace
