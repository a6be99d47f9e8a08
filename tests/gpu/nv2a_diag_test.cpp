// Front-end diagnostics: frame buckets, guest probes, inventory and reports.
#include <memory>
#include <string>

#include "gpu_test_util.h"
#include "runtime/guest_memory.h"

using namespace gpu_test;
using vavodo_test::PushbufferBuilder;

namespace {

class Diag : public ::testing::Test {
protected:
    vavodo_test::GuestMemory memory_;
    std::unique_ptr<vavodo_test::Nv2aMemory> nv2a_{new vavodo_test::Nv2aMemory()};
    void TearDown() override {
        for (const char* name : {"VAVODO_PEEK", "VAVODO_PEEK_CHAIN", "VAVODO_PB_INVENTORY", "VAVODO_PB_SCAN"})
            mk_setenv(name, nullptr);
        mk_env_reset_for_tests();
        pb_front_reset_for_tests();
    }
    static std::string report() {
        testing::internal::CaptureStderr();
        nv2a_pb_exec_report();
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(Diag, FrameTimeBuckets) {
    const struct {
        double ms;
        int bucket;
    } rows[] = {{5, 0}, {20, 0}, {20.5, 1}, {33, 1}, {37, 1}, {40, 2}, {54, 2}, {54.1, 3}, {500, 3}};
    for (const auto& r : rows) EXPECT_EQ(nv2a_fps_bucket(r.ms), r.bucket) << r.ms;
}

TEST_F(Diag, PeekPrintsOnlyGuestAddressesFromOnePage) {
    fresh({{"VAVODO_PEEK", "0x800,0x2000,0x4000000,0x3FFFFFC"}});
    wr32(0x2000, 0x3F800000);
    std::string log = report();
    EXPECT_EQ(log.find("[PEEK] 0x00000800"), std::string::npos);
    EXPECT_NE(log.find("  [PEEK] 0x00002000 = 3F800000  (1)\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("[PEEK] 0x04000000"), std::string::npos);
    EXPECT_NE(log.find("  [PEEK] 0x03FFFFFC = 00000000  (0)\n"), std::string::npos);
}

TEST_F(Diag, ChainEndsAtTheFirstValueThatIsNotAGuestPointer) {
    fresh({{"VAVODO_PEEK_CHAIN", "0x3000,0x10,0x4"}});
    wr32(0x3010, 0);  // the first dereference gives 0
    std::string log = report();
    EXPECT_NE(log.find("  [CHAIN] start 0x00003000\n"
                       "  [CHAIN] step 1: deref +0x10 -> 0x00000000\n"
                       "  [CHAIN] step 2: 0x00000000 is not a guest pointer -- chain ends\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("[CHAIN] final"), std::string::npos);

    fresh({{"VAVODO_PEEK_CHAIN", "0x3000,0x10"}});
    wr32(0x3010, 0x5000);
    wr32(0x5000, 42);
    log = report();
    EXPECT_NE(log.find("  [CHAIN] final value at 0x00005000 = 0x0000002A\n"), std::string::npos) << log;
}

TEST_F(Diag, NanMatrixSearch) {
    fresh({{"VAVODO_FIND_NAN", "1"}});
    std::string log = report();
    EXPECT_NE(log.find("  [GPU]   none in RAM -- the NaNs are computed into registers, not stored\n"),
              std::string::npos);
    for (uint32_t i = 0; i < 16; i++) wr32(0x8000 + 4 * i, 0xFFC00000u);
    log = report();
    EXPECT_NE(log.find("  [GPU]   0x00008000: FFC00000"), std::string::npos) << log;
    EXPECT_EQ(log.find("  [GPU]   0x00008004:"), std::string::npos) << "the 16 printed words are skipped";
    mk_setenv("VAVODO_FIND_NAN", nullptr);
}

TEST_F(Diag, QuadSearchRunsOncePerRun) {
    fresh({{"VAVODO_FIND_QUAD", "1"}});
    wr32(0x9000, 0x44200000u);  // 640.0
    wr32(0x9008, 0x43F00000u);  // 480.0
    wr32(0xA000, 0x44200000u);  // alone: not a pair
    std::string log = report();
    EXPECT_NE(log.find("  [GPU]   0x00009000: 44200000 00000000 43F00000"), std::string::npos) << log;
    EXPECT_EQ(log.find("0x0000A000"), std::string::npos);
    log = report();
    EXPECT_EQ(log.find("640.0f/480.0f"), std::string::npos) << "once per run";
    mk_setenv("VAVODO_FIND_QUAD", nullptr);
}

TEST_F(Diag, ReportWithoutUnhandledMethodsEndsAfterTheBatchLine) {
    fresh({});
    std::string log = report();
    const std::string last = "[GPU] batches: 0 textured, 0 with no texcoords, 0 with texcoords but no usable stage\n";
    ASSERT_GE(log.size(), last.size());
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
    nv2a_pb_exec_method(5, 0x0400, 0x3F800000);
    log = report();
    EXPECT_NE(log.find("| 1 unhandled methods (1 distinct)\n"), std::string::npos);
    EXPECT_NE(log.find("  [GPU]   0x0400 x1        last=0x3F800000 (1.0000)\n"), std::string::npos) << log;
}

TEST_F(Diag, InventoryTableFullIsLoggedOnce) {
    fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_GPU_SYNC", "1"}, {"VAVODO_PB_INVENTORY", "1"}});
    g_nv2a_exec_probe = nullptr;
    PushbufferBuilder pb(0x80100000u);
    wr32(vavodo_test::NV2A_GET_REG, 0x00100000u);
    for (uint32_t i = 0; i < 4096; i++) pb.method(4 + i / 2048, (i % 2048) * 4, {i});
    pb.method(6, 0x0400, {1}).method(6, 0x0404, {2}).method(4, 0, {3});
    pb.put();
    testing::internal::CaptureStderr();
    xbox_Nv2aKickNow();
    std::string log = testing::internal::GetCapturedStderr();
    const std::string line = "[PB] method table full at 4096 -- inventory is truncated\n";
    size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "once";
    int pairs = 0;
    const pb_seen* seen = nv2a_pb_inventory(&pairs);
    EXPECT_EQ(pairs, 4096);
    EXPECT_EQ(seen[0].count, 2u) << "known pairs still count";
}

TEST_F(Diag, ScanReportListsThePairsWithTheirNames) {
    fresh({{"VAVODO_PB_SCAN", "1"}});
    PushbufferBuilder pb(0x80100000u);
    pb.method(0, 0x17FC, {5}).method(0, 0x1D94, {0}).word(0x00010000).method(0, 0x17FC, {0});
    EXPECT_EQ(nv2a_pb_scan(0x80100000u, pb.here()), 0);
    EXPECT_TRUE(executed().empty()) << "scan without execution only counts";
    testing::internal::CaptureStderr();
    nv2a_pb_scan_report();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[PB] 1 segments, 7 words, 0 jumps, 1 unrecognised -- 2 distinct (subchannel, method) pairs\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("  [PB]   subch 0  method 0x17FC  x2      SET_BEGIN_END\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  [PB]   subch 0  method 0x1D94  x1      CLEAR_SURFACE\n"), std::string::npos);
}

}  // namespace
