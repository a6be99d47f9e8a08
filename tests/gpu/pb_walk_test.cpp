// The pushbuffer walk and the render ring, driven through the put register.
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "gpu_test_util.h"
#include "kernel/timer_thread.h"
#include "platform/affinity.h"
#include "runtime/address_space.h"
#include "runtime/clock.h"
#include "runtime/guest_memory.h"

using vavodo_test::PushbufferBuilder;

namespace VAVODO_TEST_FILE {
using namespace gpu_test;

// Lays command words in guest memory, moves the put register and kicks, then checks the methods
// executed, the position reached and the log. The variables given to fresh choose the path: with
// VAVODO_GPU_SYNC methods run on the kicking thread, without it they pass through the ring to a
// render thread. Get has to be written before the first kick, since the walk starts there.
// TearDown resets the front and drops the probe, which are shared by the whole process.
class PbWalk : public ::testing::Test {
protected:
    vavodo_test::GuestMemory memory_;
    std::unique_ptr<vavodo_test::Nv2aMemory> nv2a_{new vavodo_test::Nv2aMemory()};
    void TearDown() override {
        pb_front_reset_for_tests();
        g_nv2a_exec_probe = nullptr;
    }
};

// Builders take addresses in the 0x80000000 window, while the get and put registers hold the low
// 28 bits: 0x80100000 here is 0x00100000 there.
constexpr uint32_t kBase = 0x80100000u;
constexpr uint32_t kSub = 0x80101000u;   // a subroutine / jump target
constexpr uint32_t kFar = 0x80102000u;
constexpr uint32_t kM = 0x0400;          // a method with no effect (recorded as unhandled)

struct FlowRow {
    const char* name;
    void (*build)(PushbufferBuilder& pb);  // ends where put goes
    // Subchannel, method and data of each call, in the order of execution.
    std::vector<Call> expected;
    const char* range;                      // VAVODO_PB_RANGE, null: unset
    bool range2;                            // second range covers kFar
    const char* log;                        // expected in the log, or null
};

// Method 1, a jump to kSub and method 5 (never reached); method 2 at kSub.
void jump_to_sub(PushbufferBuilder& pb) {
    // In bytes from kBase, method 1 lies at 0, the jump at 8 and method 5 at 0xC. The seek moves
    // the builder, so put ends at kSub + 8.
    pb.method(0, kM, {1}).jump(kSub).method(0, kM, {5});
    pb.seek(kSub).method(0, kM, {2});
}
// The same without the target's method: put stays after method 5.
void jump_to_sub_refused(PushbufferBuilder& pb) {
    // A refused jump makes the walk resync to put, here kBase + 0x14. Method 5 is dropped with it,
    // which leaves method 1 as the whole expected list.
    pb.method(0, kM, {1}).jump(kSub).method(0, kM, {5});
}

void run_row(const FlowRow& row, bool sync, std::vector<Call>* out, std::string* log) {
    // Both lists are named variables because an initializer_list does not own its elements: the
    // conditional below copies only the handle, and the elements last as long as these two locals.
    // A null range leaves VAVODO_PB_RANGE unset.
    std::initializer_list<std::pair<const char*, const char*>> with_sync = {
        {"VAVODO_PB_EXEC", "1"}, {"VAVODO_GPU_SYNC", "1"}, {"VAVODO_PB_RANGE", row.range}};
    std::initializer_list<std::pair<const char*, const char*>> ring = {{"VAVODO_PB_EXEC", "1"},
                                                                       {"VAVODO_PB_RANGE", row.range}};
    fresh(sync ? with_sync : ring);
    if (row.range2) xbox_PbRange2(kFar & 0x0FFFFFFF, (kFar & 0x0FFFFFFF) + 0x1000);
    PushbufferBuilder pb(kBase);
    wr32(vavodo_test::NV2A_GET_REG, kBase & 0x0FFFFFFF);
    row.build(pb);
    pb.put();
    testing::internal::CaptureStderr();
    kick();
    *log = testing::internal::GetCapturedStderr();
    // Confirms that the row ran in the mode asked for; otherwise the comparison of ring and
    // synchronous results could compare one mode with itself.
    EXPECT_EQ(pb_ring_mode(), sync ? 0 : 1);
    *out = executed();
}

TEST_F(PbWalk, ControlFlowTableIsTheSameInRingAndSynchronousMode) {
    const FlowRow rows[] = {
        {"methods", [](PushbufferBuilder& pb) { pb.method(0, kM, {1, 2}).method(1, 0x0100, {3}); },
         {{0, kM, 1}, {0, kM + 4, 2}, {1, 0x0100, 3}}, nullptr, false, nullptr},
        {"non-increasing", [](PushbufferBuilder& pb) { pb.method_ni(0, kM, {7, 8, 9}); },
         {{0, kM, 7}, {0, kM, 8}, {0, kM, 9}}, nullptr, false, nullptr},
        {"jump",
         [](PushbufferBuilder& pb) {
             // The word after the jump is there to be passed over. If the jump were not taken, it
             // would be decoded as a command.
             pb.method(0, kM, {1}).jump(kSub).word(0xDEADBEEF);
             pb.seek(kSub).method(0, kM, {2});
         },
         {{0, kM, 1}, {0, kM, 2}}, nullptr, false, nullptr},
        {"old jump drops bit 29",
         [](PushbufferBuilder& pb) {
             pb.method(0, kM, {1}).old_jump(kSub);
             pb.seek(kSub).method(0, kM, {2});
         },
         {{0, kM, 1}, {0, kM, 2}}, nullptr, false, nullptr},
        {"call then return resumes after the call",
         [](PushbufferBuilder& pb) {
             // The subroutine is laid first so that the builder finishes in the main stream. Put
             // is then kBase + 0x14, behind the method that follows the call.
             pb.seek(kSub).method(0, kM, {2}).ret();
             pb.seek(kBase).method(0, kM, {1}).call(kSub).method(0, kM, {3});
         },
         {{0, kM, 1}, {0, kM, 2}, {0, kM, 3}}, nullptr, false, nullptr},
        {"return outside a call is skipped",
         [](PushbufferBuilder& pb) { pb.method(0, kM, {1}).ret().method(0, kM, {2}); },
         {{0, kM, 1}, {0, kM, 2}}, nullptr, false, nullptr},
        {"unrecognised word is skipped",
         [](PushbufferBuilder& pb) { pb.method(0, kM, {1}).word(0x00010000).method(0, kM, {2}); },
         {{0, kM, 1}, {0, kM, 2}}, nullptr, false, nullptr},
        {"jump outside both ranges resyncs",
         [](PushbufferBuilder& pb) { pb.method(0, kM, {1}).jump(kFar).method(0, kM, {5}); },
         {{0, kM, 1}}, "0x100000-0x101800", false,
         "  [PB] GPU fetch lost its place (GET 80100008, PUT 80100014); resyncing\n"
         "  [PB]   flow -0: @80100008 00102001\n"},
        // Each range holds its low bound and stops before its high bound.
        {"jump to the last word below the high bound", jump_to_sub, {{0, kM, 1}, {0, kM, 2}}, "0x100000-0x101004",
         false, nullptr},
        {"jump to exactly the high bound resyncs", jump_to_sub_refused, {{0, kM, 1}}, "0x100000-0x101000", false,
         "  [PB]   flow -0: @80100008 00101001\n"},
        {"jump to exactly the low bound", jump_to_sub, {{0, kM, 1}, {0, kM, 2}}, "0x101000-0x102000", false, nullptr},
        {"jump to the word below the low bound resyncs", jump_to_sub_refused, {{0, kM, 1}}, "0x101004-0x102000", false,
         "  [PB]   flow -0: @80100008 00101001\n"},
        {"a single number is the low bound", jump_to_sub, {{0, kM, 1}, {0, kM, 2}}, "0x101000", false, nullptr},
        {"second range accepted",
         [](PushbufferBuilder& pb) {
             // The first range ends at 0x101800, so this target at 0x102000 is accepted through
             // the second range alone.
             pb.method(0, kM, {1}).jump(kFar);
             pb.seek(kFar).method(0, kM, {2});
         },
         {{0, kM, 1}, {0, kM, 2}}, "0x100000-0x101800", true, nullptr},
    };
    for (const FlowRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Call> ring, sync;
        std::string ring_log, sync_log;
        run_row(row, false, &ring, &ring_log);
        // The ring result is checked against the table and the synchronous one against the ring,
        // so a difference between the modes shows up separately from a wrong walk.
        run_row(row, true, &sync, &sync_log);
        EXPECT_EQ(ring, row.expected);
        EXPECT_EQ(sync, ring);
        if (row.log) {
            // The dump starts 12 bytes below kBase, so method 1's header appears at +00C and its
            // data at +010. Header 0x00040400 is a count of 1 at bit 18 with method 0x0400. Forty
            // words of 4 bytes put the last one at +09C.
            EXPECT_NE(ring_log.find("  [PB]   seg+00C: 00040400\n  [PB]   seg+010: 00000001\n"), std::string::npos);
            EXPECT_NE(ring_log.find("  [PB]   seg+09C: "), std::string::npos) << "40 words";
            EXPECT_NE(ring_log.find(row.log), std::string::npos) << ring_log;
            EXPECT_NE(sync_log.find(row.log), std::string::npos) << sync_log;
        } else {
            EXPECT_EQ(ring_log.find("resyncing"), std::string::npos) << ring_log;
        }
    }
}

TEST_F(PbWalk, AfterAResyncTheNextWalkStartsAtPut) {
    fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_PB_RANGE", "0x100000-0x101800"}});
    PushbufferBuilder pb(kBase);
    wr32(vavodo_test::NV2A_GET_REG, kBase & 0x0FFFFFFF);
    pb.method(0, kM, {1}).jump(kFar).method(0, kM, {5});
    pb.put();
    testing::internal::CaptureStderr();
    kick();
    testing::internal::GetCapturedStderr();
    // The resync has moved get from the refused jump at kBase + 8 to put at kBase + 0x14. Method 6
    // is laid from there and runs; method 5 before it stays lost.
    EXPECT_EQ(rd32(vavodo_test::NV2A_GET_REG), pb.offset());
    pb.method(0, kM, {6});
    pb.put();
    kick();
    EXPECT_EQ(executed(), (std::vector<Call>{{0, kM, 1}, {0, kM, 6}}));
    EXPECT_EQ(rd32(vavodo_test::NV2A_GET_REG), pb.offset());
}

TEST_F(PbWalk, CallLeavesTheSubroutineRegisterSetUntilItReturns) {
    fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_GPU_SYNC", "1"}});
    PushbufferBuilder pb(kBase);
    wr32(vavodo_test::NV2A_GET_REG, kBase & 0x0FFFFFFF);
    pb.call(0x80200000u);  // another 64 KB page, so the return is not a stale put
    PushbufferBuilder sub(0x80200000u);
    sub.method(0, kM, {1});
    // Put is set inside the subroutine, right behind its method, so the first walk stops in the
    // middle of the call and the return has to be found by the next walk.
    wr32(vavodo_test::NV2A_PUT_REG, sub.offset());
    kick();
    // The return address is the word after the call and bit 0 marks a call in progress: 0x80100004
    // is stored as 0x00100005. The return sets the register to 0.
    EXPECT_EQ(rd32(vavodo_test::NV2A_SUBR_REG), ((kBase + 4) & 0x0FFFFFFE) | 1);
    sub.ret();
    wr32(vavodo_test::NV2A_PUT_REG, pb.offset());
    kick();
    EXPECT_EQ(rd32(vavodo_test::NV2A_SUBR_REG), 0u);
    EXPECT_EQ(executed(), (std::vector<Call>{{0, kM, 1}}));
}

TEST_F(PbWalk, DrainedWhenGetReachedPutAndTheRingIsEmpty) {
    fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_GPU_SYNC", "1"}});
    PushbufferBuilder pb(kBase);
    wr32(vavodo_test::NV2A_GET_REG, kBase & 0x0FFFFFFF);
    pb.method(0, kM, {1});
    pb.put();
    EXPECT_EQ(xbox_Nv2aDrained(), 0);
    kick();
    EXPECT_EQ(xbox_PbRingEmpty(), 1);
    EXPECT_EQ(xbox_Nv2aDrained(), 1);
    kick();  // nothing new
    // The second kick had nothing to execute but still counts here. In ring mode an empty walk is
    // not counted, as PutEqualToThePositionEmitsNothingAndNoMarker checks.
    EXPECT_EQ(g_pb_runs.load(), 2u) << "synchronous mode counts every walk";
}

TEST_F(PbWalk, FlowTraceNamesEveryControlWord) {
    fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_GPU_SYNC", "1"}, {"VAVODO_PB_FLOW", "1"}});
    PushbufferBuilder pb(kBase);
    wr32(vavodo_test::NV2A_GET_REG, kBase & 0x0FFFFFFF);
    PushbufferBuilder(kSub).ret();
    // The call at kBase returns to kBase + 4, where the old jump leads on to kFar, so the trace
    // meets a call, a return and an old jump before the single method.
    pb.call(kSub).old_jump(kFar);
    pb.seek(kFar).method(0, kM, {1});
    pb.put();
    testing::internal::CaptureStderr();
    kick();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("  [PBFLOW] run GET 80100000 -> PUT 80102008\n"
                       "  [PBFLOW] 80100000 call 00101000\n"
                       "  [PBFLOW] 80101000 return (in call 1 -> 80100004)\n"
                       "  [PBFLOW] 80100004 oldjump 00102000\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(executed(), (std::vector<Call>{{0, kM, 1}}));
}

// --- walk guards ---------------------------------------------------------------------

TEST_F(PbWalk, PutEqualToThePositionEmitsNothingAndNoMarker) {
    fresh({{"VAVODO_PB_EXEC", "1"}});
    PushbufferBuilder pb(kBase);
    wr32(vavodo_test::NV2A_GET_REG, kBase & 0x0FFFFFFF);
    pb.method(0, kM, {1});
    pb.put();
    kick();
    EXPECT_EQ(g_pb_runs.load(), 1u);
    // Position and put are equal, so the walk ends before it publishes its marker. The run count,
    // which follows the markers in ring mode, stays at 1.
    kick();  // put unchanged
    EXPECT_EQ(g_pb_runs.load(), 1u) << "no kick marker for an empty walk";
    EXPECT_EQ(executed().size(), 1u);
}

TEST_F(PbWalk, StalePutBehindInTheSamePageIsIgnored) {
    fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_GPU_SYNC", "1"}});
    PushbufferBuilder pb(kBase);
    wr32(vavodo_test::NV2A_GET_REG, kBase & 0x0FFFFFFF);
    pb.method(0, kM, {1}).method(0, kM, {2});
    pb.put();
    kick();
    testing::internal::CaptureStderr();
    // The position is 0x00100010 and put now says 0x00100008. A forward walk could not meet that
    // put, so it is treated as out of date and dropped without a resync or a log line.
    wr32(vavodo_test::NV2A_PUT_REG, (kBase + 8) & 0x0FFFFFFF);  // a few words behind
    kick();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(nv2a_pb_get(), pb.offset()) << "the position did not move back";
    EXPECT_EQ(executed().size(), 2u);
}

TEST_F(PbWalk, WordLimitStopsTheWalkAndResyncs) {
    fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_GPU_SYNC", "1"}});
    PushbufferBuilder pb(kBase);
    wr32(vavodo_test::NV2A_GET_REG, kBase & 0x0FFFFFFF);
    // Unrecognised words, each counted, more than the limit of one walk.
    for (uint32_t i = 0; i < 0x200010; i++) pb.word(0x00010000);
    // This method lies behind the limit and must not run. The filler takes 0x800040 bytes, so put
    // ends at 0x80900048, while the walk gives up after 0x200000 words, at 0x80900000.
    pb.method(0, kM, {1});
    pb.put();
    testing::internal::CaptureStderr();
    kick();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("GPU fetch lost its place (GET 80900000, PUT 80900048); resyncing"), std::string::npos)
        << log.substr(0, 200);
    EXPECT_TRUE(executed().empty());
    // The resync sets the position to put even though the words between were not read.
    EXPECT_EQ(nv2a_pb_get(), pb.offset());
}

TEST_F(PbWalk, MemoryEndStopsTheWalkAndResyncs) {
    fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_GPU_SYNC", "1"}});
    const uint32_t start = 0x83FFFFF0u;
    PushbufferBuilder pb(start);
    wr32(vavodo_test::NV2A_GET_REG, start & 0x0FFFFFFF);
    pb.method(0, kM, {1});
    // The header sits at 0x83FFFFF8 and asks for 8 data words, 32 bytes, but a single word is left
    // before the window ends at 0x84000000. The walk stops at 0x83FFFFFC, after the header; the
    // method before it has already run.
    pb.word(PushbufferBuilder::header(0, kM, 8));  // data would run past the window
    wr32(vavodo_test::NV2A_PUT_REG, 0x04000010u);
    testing::internal::CaptureStderr();
    kick();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("(GET 83FFFFFC, PUT 84000010); resyncing"), std::string::npos) << log.substr(0, 300);
    EXPECT_EQ(executed(), (std::vector<Call>{{0, kM, 1}}));
}

TEST_F(PbWalk, NonIncreasingBlocksOnSubchannelsSixAndSevenTravelAsSingleMethods) {
    fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_PB_NO_RAW", "1"}});
    PushbufferBuilder pb(kBase);
    wr32(vavodo_test::NV2A_GET_REG, kBase & 0x0FFFFFFF);
    pb.method_ni(6, 0x0B80, {1, 2, 3}).method_ni(6, 0x1818, {4, 5}).method_ni(7, 0x0400, {6, 7});
    pb.put();
    kick();
    EXPECT_EQ(executed(), (std::vector<Call>{{6, 0x0B80, 1}, {6, 0x0B80, 2}, {6, 0x0B80, 3}, {6, 0x1818, 4},
                                            {6, 0x1818, 5}, {7, 0x0400, 6}, {7, 0x0400, 7}}));
    // The same method number on subchannel 0 loads constants, as the wrap test below uses it. Had
    // the subchannel been ignored, the first data word would have landed here.
    EXPECT_EQ(s_3d.constants[0][0], 0u) << "not read as a constant block";
}

// --- ring wrap -------------------------------------------------------------------------

struct WrapRow {
    const char* name;
    const char* no_raw;
    uint32_t entries_before;  // ring entries before the block that must wrap
    void (*build)(PushbufferBuilder& pb);
};

// Copies both state structures as raw bytes, so a field added to either is compared without being
// named here.
std::vector<uint8_t> state_bytes() {
    std::vector<uint8_t> out(sizeof s_gpu + sizeof s_3d);
    memcpy(out.data(), &s_gpu, sizeof s_gpu);
    memcpy(out.data() + sizeof s_gpu, &s_3d, sizeof s_3d);
    return out;
}

TEST_F(PbWalk, BlocksThatWrapTheRingGiveTheSameStateAsSingleWords) {
    // Each row runs twice: word by word on this thread for the reference, then through the ring
    // with the start chosen so that the block straddles its end. With one entry before the block
    // the ring starts at 0x7FFFC: marker there, the single method at 0x7FFFD, the block header at
    // 0x7FFFE, data at 0x7FFFF and on from 0. The raw row leaves VAVODO_PB_NO_RAW unset, so the
    // words travel as a segment.
    static const WrapRow rows[] = {
        {"method block", "1", 0,
         [](PushbufferBuilder& pb) {
             pb.method(0, 0x0A60, {1, 2, 3, 4, 5, 6, 7, 8});  // factor0 then factor1: increasing across the wrap
         }},
        {"constant block", "1", 1,
         [](PushbufferBuilder& pb) {
             pb.method(0, 0x1EA4, {3});
             pb.method_ni(0, 0x0B80, {10, 11, 12, 13, 14, 15, 16});
         }},
        {"inline block", "1", 1,
         [](PushbufferBuilder& pb) {
             pb.method(0, 0x17FC, {5});
             pb.method_ni(0, 0x1818, {21, 22, 23, 24, 25, 26, 27});
         }},
        {"index pairs", "1", 1,
         [](PushbufferBuilder& pb) {
             pb.method(0, 0x17FC, {5});
             pb.method_ni(0, 0x1800, {0x00010000, 0x00030002, 0x00050004, 0x00070006, 0x00090008});
         }},
        {"raw segment", nullptr, 0,
         [](PushbufferBuilder& pb) {
             pb.method(0, 0x0300, {1}).method(0, 0x0A60, {1, 2, 3, 4, 5}).method(0, 0x1EA4, {1});
             pb.method_ni(0, 0x0B80, {7, 8, 9}).method(0, 0x17FC, {6}).method_ni(0, 0x1818, {31, 32, 33});
         }},
    };
    for (const WrapRow& row : rows) {
        SCOPED_TRACE(row.name);
        // One word at a time on this thread.
        fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_GPU_SYNC", "1"}, {"VAVODO_PB_NO_RAW", row.no_raw}});
        PushbufferBuilder a(kBase);
        wr32(vavodo_test::NV2A_GET_REG, kBase & 0x0FFFFFFF);
        row.build(a);
        a.put();
        kick();
        // Copied out now, because the second run records its calls and changes the state in the
        // same places.
        std::vector<Call> single = executed();
        std::vector<uint8_t> expected = state_bytes();
        // Through the ring: the kick marker, then the block header on entry
        // 0x7FFFE, so its data straddles entry 0x7FFFF -> 0.
        fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_PB_NO_RAW", row.no_raw}}, 0x7FFFD - row.entries_before);
        PushbufferBuilder b(kBase);
        wr32(vavodo_test::NV2A_GET_REG, kBase & 0x0FFFFFFF);
        row.build(b);
        b.put();
        kick();
        // Compared inside EXPECT_TRUE, so a mismatch does not print both byte arrays.
        EXPECT_TRUE(state_bytes() == expected);
        // The plain method block is also compared call by call; for the other rows the resulting
        // state is the measure.
        if (std::string(row.name) == "method block") {
            EXPECT_EQ(executed(), single);
        }
    }
}

// The render thread waits awake for the next kick (0.2 ms) only where the
// program has more than one processor: on one, its spin would keep the
// kicking thread out. One processor alone, the lowest and the highest, and
// the two highest, which leave processor 0 out where there are three or more.
TEST_F(PbWalk, TheRenderThreadLingersForAKickOnlyWhereTheProgramHasTwoProcessors) {
    uint64_t started = 0, system = 0;
    ASSERT_TRUE(plat_process_affinity(&started, &system));
    // The destructor gives the process its first mask back on each way out of the test, including
    // an ASSERT that returns early.
    struct Restore {
        uint64_t mask;
        ~Restore() { plat_restrict_process(mask); }
    } put_back{started};
    // The mask must not be 0, for which the shift count would be -1. For 0b1011 there are 60
    // leading zeros, so the result is bit 3.
    const auto highest_of = [](uint64_t mask) { return uint64_t{1} << (63 - std::countl_zero(mask)); };
    // Adding 1 to the complement negates the mask, and the AND keeps its lowest set bit: 0b1100
    // gives 0b0100.
    const uint64_t lowest = started & (~started + 1), highest = highest_of(started);
    // One five-thousandth of a second in clock ticks, which is 0.2 ms: at 10 MHz it is 2000 ticks.
    const uint64_t linger = mk_perf_frequency() / 5000;
    struct Case {
        const char* name;
        uint64_t mask, linger;
    };
    std::vector<Case> cases = {{"the lowest alone", lowest, 0}, {"the highest alone", highest, 0}};
    // The count is checked first because highest_of needs a bit left over once the highest is
    // removed. For 0b1011 the two highest are 0b1010.
    if (std::popcount(started) > 1) cases.push_back({"the two highest", highest | highest_of(started & ~highest), linger});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mask is narrowed before the front is restarted and kicked, so the ring and its
        // thread come up under the processors of this case.
        ASSERT_TRUE(plat_restrict_process(c.mask));
        fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_PB_NO_RAW", "1"}});
        PushbufferBuilder pb(kBase);
        wr32(vavodo_test::NV2A_GET_REG, kBase & 0x0FFFFFFF);
        pb.method(0, kM, {1});
        pb.put();
        kick();
        ASSERT_EQ(pb_ring_mode(), 1);
        EXPECT_EQ(pb_render_linger_ticks(), c.linger);
        pb_front_reset_for_tests();
    }
}

// --- back-pressure -------------------------------------------------------------------------

TEST_F(PbWalk, MoreEntriesThanTheRingHoldsAllExecuteOnceAgainstASlowConsumer) {
    fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_PB_NO_RAW", "1"}});
    // 0x90000 methods against 0x80000 ring entries: the walk has to wait for the consumer to free
    // entries before it can finish.
    const uint32_t n = 0x90000;
    PushbufferBuilder pb(kBase);
    wr32(vavodo_test::NV2A_GET_REG, kBase & 0x0FFFFFFF);
    for (uint32_t i = 0; i < n; i++) pb.method(0, kM, {i});
    pb.put();
    // Room is made beforehand so that the vector does not reallocate while the render thread
    // appends to it.
    executed().reserve(n);
    // The hook is a plain function pointer, so its lambda cannot capture and the counter has to be
    // static. A static keeps its value, hence the assignment below.
    static std::atomic<uint32_t> consumed;
    consumed = 0;
    // One entry in 0x4000 costs a sleep, which is enough to let the producer fill the ring without
    // making the test slow.
    g_pb_consumer_delay_for_tests = [] {
        if ((consumed.fetch_add(1) & 0x3FFF) == 0) hs_sleep(1, false);
    };
    kick();
    ASSERT_EQ(executed().size(), n);
    for (uint32_t i = 0; i < n; i++) {
        // Stops at the first wrong entry; a single lost or doubled one would shift all those
        // behind it.
        if (executed()[i] != Call{0, kM, i}) {
            ADD_FAILURE() << "entry " << i;
            break;
        }
    }
    EXPECT_EQ(g_pb_runs.load(), 1u);
}

// A waiter on another thread asks whether the ring is empty while a walk
// publishes exactly one lap of the ring (between the question's two index
// reads, through the seam), and the render thread is held before the lap's
// last entry: the tail is back where the ring stood empty, the head is not,
// and the answer must not be "empty".
TEST_F(PbWalk, EmptyTestOverlappingALapOfTheRingDoesNotReportPendingMethodsAsDone) {
    fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_PB_NO_RAW", "1"}});
    PushbufferBuilder pb(kBase);
    wr32(vavodo_test::NV2A_GET_REG, kBase & 0x0FFFFFFF);
    pb.method(0, kM, {0});
    pb.put();
    kick();  // the ring and its thread exist; head = tail, two entries in
    // With the walk's marker these methods make exactly PB_RING_ENTRIES entries, which brings the
    // tail's ring position back to where it was.
    const uint32_t lap = PB_RING_ENTRIES - 1;  // methods, after the walk's marker
    for (uint32_t i = 1; i <= lap; i++) pb.method(0, kM, {i});
    executed().reserve(lap + 1);
    static std::atomic<uint32_t> consumed;
    static std::atomic<int> hold;
    static PushbufferBuilder* walk;
    consumed = 0;
    hold = 1;
    walk = &pb;
    g_pb_consumer_delay_for_tests = [] {
        // The count before adding is PB_RING_ENTRIES - 1 at the lap's last entry, so every earlier
        // entry has run when the thread stops here.
        if (consumed.fetch_add(1) == PB_RING_ENTRIES - 1)
            while (hold.load()) hs_sleep(1, false);
    };
    g_pb_ring_empty_seam_for_tests = [] {
        // The seam removes itself first, so the lap is published once.
        g_pb_ring_empty_seam_for_tests = nullptr;
        walk->put();
        xbox_Nv2aKickNow();
    };
    const int empty = xbox_PbRingEmpty();
    // The render thread reaches the held entry (bounded wait), with the
    // lap's last method still to run.
    for (int i = 0; i < 100000 && consumed.load() < PB_RING_ENTRIES; i++) hs_sleep(1, false);
    ASSERT_EQ(consumed.load(), PB_RING_ENTRIES);
    // One method from the first kick and lap - 1 from this walk have run; the held one is the
    // difference.
    EXPECT_EQ(executed().size(), lap + 0u);
    EXPECT_EQ(empty, 0) << "reported empty with the lap's last method not executed";
    // The render thread sleeps in the hook until this is cleared, so the wait for the drain must
    // come after it.
    hold = 0;
    ASSERT_TRUE(drained());
    EXPECT_EQ(executed().size(), lap + 1u);
    g_pb_consumer_delay_for_tests = nullptr;
}

TEST_F(PbWalk, AcknowledgeThreadAndGameThreadKicksShareTheWalk) {
    fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_PB_NO_RAW", "1"}});
    PushbufferBuilder pb(kBase);
    wr32(vavodo_test::NV2A_GET_REG, kBase & 0x0FFFFFFF);
    pb.put();  // put == get before the thread starts polling
    const uint32_t rounds = 2000;
    executed().reserve(rounds * 3);
    g_nv2a_ack_stop.store(0);
    std::thread ack(nv2a_ack_thread);
    for (uint32_t i = 0; i < rounds; i++) {
        // Three increasing methods per round, so each round leaves entries 3i to 3i + 2 in the
        // list with data that names the round.
        pb.method(0, kM, {i, i + 1, i + 2});
        pb.put();
        // Two rounds in three are left to the acknowledge thread or to a later kick, so both
        // threads find words to walk.
        if (i % 3 == 0) xbox_Nv2aKickNow();
    }
    // Waited for as the time-stamp wait does, while the acknowledge thread
    // still walks: drained means every method is executed.
    for (int spins = 0; spins < 100000 && !xbox_Nv2aDrained(); spins++) hs_sleep(1, false);
    ASSERT_EQ(xbox_Nv2aDrained(), 1);
    EXPECT_EQ(executed().size(), rounds * 3);
    g_nv2a_ack_stop.store(1);
    ack.join();
    ASSERT_TRUE(drained());
    ASSERT_EQ(executed().size(), rounds * 3);
    // With the total already exact, the middle call of each round standing at 3i + 1 shows that no
    // round was lost, repeated or moved.
    for (uint32_t i = 0; i < rounds; i++)
        ASSERT_EQ(executed()[3 * i + 1], (Call{0, kM + 4, i + 1})) << i;
}

}  // namespace
