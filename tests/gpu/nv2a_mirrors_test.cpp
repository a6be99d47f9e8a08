// The acknowledge pass over the register aperture, with a stepped clock.
#include <memory>
#include <string>
#include <vector>

#include "gpu_test_util.h"
#include "runtime/address_space.h"
#include "runtime/guest_memory.h"

using vavodo_test::PushbufferBuilder;

namespace VAVODO_TEST_FILE {
using namespace gpu_test;

// Runs one acknowledge pass at a time on the test's own thread and checks what it leaves in
// registers and guest memory. SetUp restarts the pushbuffer front in synchronous mode, so a walk
// has finished when pass() returns, and puts the clock under now_ms(), so time moves only where a
// test adds to it. The clock override and the acknowledge and poke counts are shared by the whole
// process; TearDown clears them so that the next test starts from none.
class Ack : public ::testing::Test {
protected:
    vavodo_test::GuestMemory memory_;
    std::unique_ptr<vavodo_test::Nv2aMemory> nv2a_{new vavodo_test::Nv2aMemory()};
    void SetUp() override {
        fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_GPU_SYNC", "1"}});
        now_ms() = 100000;
        mk_clock_override_for_tests(stepped_clock);
        s_nv2a_trace = 0;
        g_dsp_ack_count = g_poke_count = 0;
    }
    void TearDown() override {
        mk_clock_override_for_tests(nullptr);
        g_dsp_ack_count = g_poke_count = 0;
        pb_front_reset_for_tests();
    }
    // A pass with its log captured.
    static std::string pass() {
        testing::internal::CaptureStderr();
        nv2a_ack_pass();
        return testing::internal::GetCapturedStderr();
    }
};

// The rows show which bits a pass changes and which it must leave: 0x00010003 loses bit 16 and
// keeps the low two, 3 at 0xFD600100 becomes 1 because bit 1 alone is cleared, and in the last two
// rows bit 4 is set instead. Rows whose value stays the same have nothing left to acknowledge.
TEST_F(Ack, RegisterAcknowledgements) {
    const struct {
        uint32_t address, before, after;
    } rows[] = {
        {0xFD100410u, 0x00010003u, 0x00000003u}, {0xFD100410u, 0x00000003u, 0x00000003u},
        {0xFD000100u, 0x01000110u, 0x01000000u}, {0xFD000100u, 0x00000110u, 0x00000000u},
        {0xFD001100u, 0x7u, 0u},                 {0xFD002100u, 0x1u, 0u},
        {0xFD400100u, 0x80000000u, 0u},          {0xFD600100u, 0x3u, 0x1u},
        {0xFD600100u, 0x2u, 0x0u},               {0xFD600100u, 0x1u, 0x1u},
        {0xFD002400u, 0x0u, 0x10u},              {0xFD003214u, 0x3u, 0x13u},
    };
    for (const auto& r : rows) {
        wr32(r.address, r.before);
        pass();
        EXPECT_EQ(rd32(r.address), r.after) << std::hex << r.address << " from " << r.before;
    }
}

TEST_F(Ack, FenceAndCounterMirrorsSkipUnusableAddresses) {
    const uint32_t device_ptr = 0x20000, device = 0x30000, fence_word = 0x40000;
    wr32(device_ptr, device);
    wr32(device + 0x10, 0x1234);      // put
    wr32(device + 0x14, fence_word);  // where the get mirror goes
    wr32(device + 0x20, 77);          // counter source
    // A fence takes its destination address from the device: 0x1234 at +0x10 goes to the word that
    // +0x14 points at. A counter is copied inside the device, from +0x20 to +0x24.
    ASSERT_EQ(xbox_Nv2aMirrorFence(device_ptr, 0x10, 0x14), 0);
    ASSERT_EQ(xbox_Nv2aMirrorCounter(device_ptr, 0x20, 0x24), 0);
    ASSERT_EQ(xbox_Nv2aMirrorFence(0x100, 0x10, 0x14), 0);          // below 0x4000: skipped
    ASSERT_EQ(xbox_Nv2aMirrorCounter(0x10000000, 0x20, 0x24), 0);   // outside memory: skipped
    wr32(0x50000, 0x01000000);                                       // a device pointer past RAM
    ASSERT_EQ(xbox_Nv2aMirrorFence(0x50000, 0, 4), 0);
    // This is the fourth fence, since the skipped ones at 0x100 and 0x50000 are accepted and keep
    // their slots. Each kind has four slots, and a fifth registration gets -1.
    EXPECT_EQ(xbox_Nv2aMirrorFence(device_ptr, 0, 0), 0);
    EXPECT_EQ(xbox_Nv2aMirrorFence(device_ptr, 0, 0), -1) << "a fifth registration";
    EXPECT_EQ(xbox_Nv2aMirrorCounter(device_ptr, 0, 0), 0);
    EXPECT_EQ(xbox_Nv2aMirrorCounter(device_ptr, 0, 0), 0);
    EXPECT_EQ(xbox_Nv2aMirrorCounter(device_ptr, 0, 0), -1);
    pass();
    EXPECT_EQ(rd32(fence_word), 0x1234u);
    EXPECT_EQ(rd32(device + 0x24), 77u);
}

TEST_F(Ack, FrameCountersRunOnlyWithoutFlips) {
    const uint32_t device_ptr = 0x20000, device = 0x30000;
    wr32(device_ptr, device);
    ASSERT_EQ(xbox_Nv2aFrameCounter(device_ptr, 0x8), 0);
    pass();  // never flipped: advances
    EXPECT_EQ(rd32(device + 8), 1u);
    now_ms() += 15;
    pass();  // not more than 15 ms
    EXPECT_EQ(rd32(device + 8), 1u);
    now_ms() += 1;
    pass();
    EXPECT_EQ(rd32(device + 8), 2u);

    xbox_Nv2aFrameCounterFlip();
    EXPECT_EQ(rd32(device + 8), 3u);
    // A hundred steps of 16 ms make 1600 ms, still within 2 s of the flip. The 2000 ms added after
    // the loop bring that to 3600 ms, and the pass counts again.
    for (int i = 0; i < 100; i++) {
        now_ms() += 16;
        pass();
    }
    EXPECT_EQ(rd32(device + 8), 3u) << "a flip in the last 2 s stops the thread's advances";
    now_ms() += 2000;
    pass();
    EXPECT_EQ(rd32(device + 8), 4u);
}

TEST_F(Ack, UnchangedPutIsWalkedAgainAfterTwoSeconds) {
    PushbufferBuilder pb(0x80100000u);
    wr32(vavodo_test::NV2A_GET_REG, 0x00100000u);
    pb.method(0, 0x0400, {1});
    pb.put();
    pass();
    EXPECT_EQ(executed().size(), 1u);
    EXPECT_EQ(rd32(vavodo_test::NV2A_GET_REG), pb.offset());
    // Taken after the first walk, so the checks below count repeated walks only.
    uint32_t runs = g_pb_runs.load();
    now_ms() += 2000;
    pass();
    EXPECT_EQ(g_pb_runs.load(), runs) << "put unchanged for 2 s exactly: no walk yet";
    now_ms() += 1;
    pass();
    EXPECT_EQ(g_pb_runs.load(), runs + 1) << "walked again";
    EXPECT_EQ(executed().size(), 1u) << "a no-op walk";
    pb.method(0, 0x0400, {2});
    pb.put();
    pass();
    EXPECT_EQ(executed().size(), 2u) << "a moved put is walked at once";
}

// The game's kick round the ring's end, from the seam: a jump back to the
// ring's start and one command there.
void kick_round_the_end() {
    // The method at 0x80110000 took a header and one data word, so the jump goes to 0x80110008,
    // where put stood.
    PushbufferBuilder(0x80110008u).jump(0x80100000u);
    PushbufferBuilder round(0x80100000u);
    round.method(0, 0x0400, {2});
    round.put();
    xbox_Nv2aKickNow();
}

// The game kicks between the pass's first reading of put and its walk, round
// the ring's end to a lower address: the pass walks no further than put
// stands then, not on through the last lap's commands to its first reading.
TEST_F(Ack, AKickBetweenTheReadingOfPutAndTheWalkIsNotOvertaken) {
    // These words lie exactly where the new put will stand. A walk that ran on towards the first
    // reading, 0x00110008, would execute 0xDEAD.
    PushbufferBuilder last_lap(0x80100008u);
    last_lap.method(0, 0x0400, {0xDEAD});
    PushbufferBuilder pb(0x80110000u);
    wr32(vavodo_test::NV2A_GET_REG, pb.offset());
    pb.method(0, 0x0400, {1});
    pb.put();
    // Brings the walk's position up to put, so the pass's first reading holds nothing new.
    xbox_Nv2aKickNow();
    g_ack_kick_seam_for_tests = kick_round_the_end;
    pass();
    g_ack_kick_seam_for_tests = nullptr;
    const std::vector<Call> expected = {Call{0, 0x0400, 1}, Call{0, 0x0400, 2}};
    EXPECT_EQ(executed(), expected);
    EXPECT_EQ(rd32(vavodo_test::NV2A_GET_REG), 0x00100008u);
}

TEST_F(Ack, DspAcksPokesAndTickCount) {
    g_dsp_ack[0] = 0x21000;
    g_dsp_ack[1] = 0x10;  // unusable: skipped
    g_dsp_ack_count = 2;
    g_poke[0] = {0x22000, 0x55};
    g_poke_count = 1;
    wr32(0x21000, 9);
    pass();
    EXPECT_EQ(rd32(0x21000), 0u);
    EXPECT_EQ(rd32(0x22000), 0x55u);
    EXPECT_EQ(rd32(0x960020), static_cast<uint32_t>(now_ms()));
}

TEST_F(Ack, TraceLogsTheFramebufferHashAndCrtcStart) {
    s_nv2a_trace = 1;
    // 2560 bytes a row are 640 pixels of 4 bytes; with 480 rows that gives the 307200 in the log,
    // one of them non-zero.
    xbox_SetDisplayFramebuffer(0x100000, 2560);
    wr32(0x100000, 5);
    std::string log = pass();
    EXPECT_NE(log.find("  [FB] 0x00100000 sum="), std::string::npos) << log;
    EXPECT_NE(log.find("nonzero=1/307200 CHANGED\n"), std::string::npos) << log;
    now_ms() += 1000;
    log = pass();
    EXPECT_NE(log.find("nonzero=1/307200 same\n"), std::string::npos) << log;
    wr32(0xFD600800u, 0x1234);
    log = pass();
    EXPECT_NE(log.find("  [NV2A] PCRTC_START = 0x00001234\n"), std::string::npos);
}

}  // namespace
