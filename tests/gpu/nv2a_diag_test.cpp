// Front-end diagnostics: frame buckets, guest probes, inventory and reports.
#include <atomic>
#include <memory>
#include <string>

#include "gpu_test_util.h"
#include "runtime/guest_memory.h"

using vavodo_test::PushbufferBuilder;

namespace VAVODO_TEST_FILE {
using namespace gpu_test;

// Fixture for the diagnostics. They keep counters, tables and run-once flags outside any object,
// so TearDown clears the variables, the front end, the clocks and the diagnostic state for the
// next test.
class Diag : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so guest memory exists for the
    // whole life of nv2a_.
    vavodo_test::GuestMemory memory_;
    std::unique_ptr<vavodo_test::Nv2aMemory> nv2a_{new vavodo_test::Nv2aMemory()};
    void TearDown() override {
        for (const char* name : {"VAVODO_PEEK", "VAVODO_PEEK_CHAIN", "VAVODO_PB_INVENTORY", "VAVODO_PB_SCAN",
                                 "VAVODO_PERFRT", "VAVODO_APUVOICELOG"})
            mk_setenv(name, nullptr);
        // Follows the loop that unsets the variables, so later reads do not return this test's
        // values.
        mk_env_reset_for_tests();
        pb_front_reset_for_tests();
        // Both overrides are removed, because a stepped clock left in place would stand still in
        // the next test.
        mk_clock_override_for_tests(nullptr);
        mk_clock_overrides_for_tests({});
        nv2a_diag_reset_for_tests();
    }
    static std::string report() {
        testing::internal::CaptureStderr();
        nv2a_pb_exec_report();
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(Diag, FrameTimeBuckets) {
    // Upper limits belong to the lower bucket: 20 is still in bucket 0 and 20.5 in bucket 1, 54 is
    // in bucket 2 and 54.1 in bucket 3. The last bucket has no upper end.
    const struct {
        double ms;
        int bucket;
    } rows[] = {{5, 0}, {20, 0}, {20.5, 1}, {33, 1}, {37, 1}, {40, 2}, {54, 2}, {54.1, 3}, {500, 3}};
    for (const auto& r : rows) EXPECT_EQ(nv2a_fps_bucket(r.ms), r.bucket) << r.ms;
}

TEST_F(Diag, TheGamesCodeIsWhatTheFrameLeavesAndNeverNegative) {
    // The game's share is the frame time minus walking and waiting: 33.3 - 10 - 13.3 = 10. In the
    // third row 33.3 - 20 - 20 would be -6.7, which is cut to 0.
    const struct {
        double all, walk, wait, code;
    } rows[] = {{33.3, 10, 13.3, 10}, {33.3, 33.3, 0, 0}, {33.3, 20, 20, 0}, {16.6, 0, 40, 0}, {1000, 0, 0, 1000}};
    for (const auto& r : rows)
        EXPECT_NEAR(nv2a_game_code_ms(r.all, r.walk, r.wait), r.code, 1e-9) << r.all << " " << r.walk << " " << r.wait;
}

TEST_F(Diag, PeekPrintsOnlyGuestAddressesFromOnePage) {
    // The addresses straddle both limits. 0x800 lies below 0x1000 and is skipped, 0x4000000 is the
    // first address past 64 MB and is skipped too, and 0x3FFFFFC is the last word that still
    // counts.
    fresh({{"VAVODO_PEEK", "0x800,0x2000,0x4000000,0x3FFFFFC"}});
    // 0x3F800000 is the bit pattern of 1.0f. The probe prints the word both in hexadecimal and as
    // a float.
    wr32(0x2000, 0x3F800000);
    std::string log = report();
    EXPECT_EQ(log.find("[PEEK] 0x00000800"), std::string::npos);
    EXPECT_NE(log.find("  [PEEK] 0x00002000 = 3F800000  (1)\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("[PEEK] 0x04000000"), std::string::npos);
    EXPECT_NE(log.find("  [PEEK] 0x03FFFFFC = 00000000  (0)\n"), std::string::npos);
}

TEST_F(Diag, ChainEndsAtTheFirstValueThatIsNotAGuestPointer) {
    // The first item is the start address and the others are offsets. Step 1 reads the word at
    // 0x3000 + 0x10 = 0x3010 and step 2 would add 0x4 to the value found there.
    fresh({{"VAVODO_PEEK_CHAIN", "0x3000,0x10,0x4"}});
    wr32(0x3010, 0);  // the first dereference gives 0
    std::string log = report();
    EXPECT_NE(log.find("  [CHAIN] start 0x00003000\n"
                       "  [CHAIN] step 1: deref +0x10 -> 0x00000000\n"
                       "  [CHAIN] step 2: 0x00000000 is not a guest pointer -- chain ends\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("[CHAIN] final"), std::string::npos);

    // With one offset the chain ends normally: 0x3010 holds 0x5000, and the word at 0x5000 is 42,
    // printed as 0x2A.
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
    // Sixteen NaN words in a row, the size of a 4x4 matrix. The search reports the first address
    // and goes on behind the printed words, so one matrix does not fill the log with sixteen
    // overlapping hits.
    for (uint32_t i = 0; i < 16; i++) wr32(0x8000 + 4 * i, 0xFFC00000u);
    log = report();
    EXPECT_NE(log.find("  [GPU]   0x00008000: FFC00000"), std::string::npos) << log;
    EXPECT_EQ(log.find("  [GPU]   0x00008004:"), std::string::npos) << "the 16 printed words are skipped";
    // TearDown does not unset this variable, so the test does it; otherwise later reports would
    // search memory as well.
    mk_setenv("VAVODO_FIND_NAN", nullptr);
}

TEST_F(Diag, QuadSearchRunsOncePerRun) {
    fresh({{"VAVODO_FIND_QUAD", "1"}});
    // A hit needs 640.0 followed by 480.0 two words later, at 0x9000 and 0x9008. The word between
    // them may hold anything and is printed with them.
    wr32(0x9000, 0x44200000u);  // 640.0
    wr32(0x9008, 0x43F00000u);  // 480.0
    wr32(0xA000, 0x44200000u);  // alone: not a pair
    std::string log = report();
    EXPECT_NE(log.find("  [GPU]   0x00009000: 44200000 00000000 43F00000"), std::string::npos) << log;
    EXPECT_EQ(log.find("0x0000A000"), std::string::npos);
    // Memory is unchanged, so the pair is still there. The missing line shows that the search
    // itself did not run again.
    log = report();
    EXPECT_EQ(log.find("640.0f/480.0f"), std::string::npos) << "once per run";
    mk_setenv("VAVODO_FIND_QUAD", nullptr);
}

TEST_F(Diag, ReportWithoutUnhandledMethodsEndsAfterTheBatchLine) {
    fresh({});
    std::string log = report();
    // Compared with the end of the log, so anything printed after this line would fail the test.
    const std::string last = "[GPU] batches: 0 textured, 0 with no texcoords, 0 with texcoords but no usable stage\n";
    ASSERT_GE(log.size(), last.size());
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
    // One method that the executor does not handle adds the list. Its argument is printed in
    // hexadecimal and as a float, since the log cannot tell which of the two was meant.
    nv2a_pb_exec_method(5, 0x0400, 0x3F800000);
    log = report();
    EXPECT_NE(log.find("| 1 unhandled methods (1 distinct)\n"), std::string::npos);
    EXPECT_NE(log.find("  [GPU]   0x0400 x1        last=0x3F800000 (1.0000)\n"), std::string::npos) << log;
}

TEST_F(Diag, InventoryTableFullIsLoggedOnce) {
    fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_GPU_SYNC", "1"}, {"VAVODO_PB_INVENTORY", "1"}});
    g_nv2a_exec_probe = nullptr;
    PushbufferBuilder pb(0x80100000u);
    // The read position is the start of the buffer without its top address bit: 0x80100000 becomes
    // 0x00100000. The walk then begins at the first method written below.
    wr32(vavodo_test::NV2A_GET_REG, 0x00100000u);
    // Fills the table with 4096 different pairs. The first 2048 use subchannel 4 and the rest
    // subchannel 5, so i = 2049 gives subchannel 5, method 4.
    for (uint32_t i = 0; i < 4096; i++) pb.method(4 + i / 2048, (i % 2048) * 4, {i});
    // Two new pairs arrive when the table is full, and the warning must still appear a single
    // time. The last method repeats the very first pair, which is already in the table and can be
    // counted.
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
    // Each method takes a header and one value, so three methods make 6 words, and the stray word
    // makes 7. That word is the one unrecognised item. Method 0x17FC occurs twice, which leaves
    // two distinct pairs.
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

// --- frame statistics ------------------------------------------------------------------

// Millisecond tick and a microsecond performance counter, both stepped (the
// counter is atomic: the render thread reads it too).
std::atomic<uint64_t> g_perf_us;
uint64_t perf_us() {
    return g_perf_us.load();
}
uint64_t perf_hz() {
    return 1000000;
}

// One flip `ms` after the previous one, its log captured.
std::string flip_after(uint64_t ms) {
    now_ms() += ms;
    g_perf_us = now_ms() * 1000;
    testing::internal::CaptureStderr();
    nv2a_frame_stats_on_flip();
    return testing::internal::GetCapturedStderr();
}

uint32_t audio_periods() {
    return 300;
}
uint32_t audio_short() {
    return 4;
}
uint32_t audio_held() {
    return 2;
}
// Entry 1 is left untouched, and the report is expected to print 0 for it.
void audio_lists(int count[3], int active[3]) {
    count[0] = 3, active[0] = 1, count[2] = 2, active[2] = 2;
}

// Sets both clocks to the same moment, 100000 ms or 100000000 microseconds, before it installs
// them. With perf_hz at one million, 1000 counter ticks are one millisecond.
void stepped_clocks() {
    now_ms() = 100000;
    g_perf_us = now_ms() * 1000;
    mk_clock_override_for_tests(stepped_clock);
    mk_clock_overrides_for_tests({nullptr, perf_us, perf_hz});
}

TEST_F(Diag, FrameReportWithARenderThread) {
    fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_PB_NO_RAW", "1"}, {"VAVODO_PERFRT", "1"}, {"VAVODO_APUVOICELOG", "1"}});
    PushbufferBuilder pb(0x80100000u);
    wr32(vavodo_test::NV2A_GET_REG, 0x00100000u);
    pb.method(0, 0x0400, {1});
    pb.put();
    stepped_clocks();  // before the render thread starts: it reads the counter
    kick();
    ASSERT_EQ(pb_ring_mode(), 1);
    // The first flip takes 300 as the period count to start from. The hooks for short voices and
    // held frames are null here and are filled in before the report is due.
    g_nv2a_audio = {audio_periods, nullptr, nullptr, audio_lists};
    EXPECT_EQ(flip_after(0), "") << "the second begins";
    // The period count now reads 360, so the report shows 360 - 300 = 60 periods for this second.
    g_nv2a_audio = {[] { return 360u; }, audio_short, audio_held, audio_lists};
    // The report covers two flips, so the totals are halved: 20 updates become 10, 1000 commands
    // become 500 and 40 batches become 20 draws. The 7 rebinds become 3, because the division
    // drops the remainder.
    g_nv2a_d3d.vs_const_updates = 20;
    g_nv2a_d3d.tex_rebinds = 7;
    g_nv2a_d3d.joined_draws = 4;
    g_gpu_cmd_count += 1000;
    s_3d.batch_number += 40;
    g_nv2a_prof_ticks[PROF_DRAWS] = 8000;  // 8 ms of a 1000-tick-per-ms stamp
    g_nv2a_prof_ticks[PROF_OUTSIDE_INDICES] = 1000;
    g_nv2a_prof_counts[PROF_RAW_DRAWS] = 30;
    g_perf_present_ticks += 3000;  // 3 ms
    // Just 33 ms of the second have passed, so this flip is counted but prints nothing.
    EXPECT_EQ(flip_after(33), "");
    // 33 + 967 = 1000 ms completes the second. The 33 ms frame falls into the second bucket and
    // the 967 ms frame into the fourth, which gives "0 1 0 1"; the flip that began the second has
    // no length and is not counted.
    std::string log = flip_after(967);  // 1000 ms since the second began: 2 flips
    EXPECT_NE(log.find("  [FPS] 2 flips, apu 60 periods in 1000 ms (frames 1/2/3/4+ vblanks: 0 1 0 1); sound voices "
                       "short of data 4; sound frames held 2\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("  [APUVOICES] contig "), std::string::npos) << "on the first report";
    EXPECT_NE(log.find(" lists 2D 3 (1 active) 3D 0 (0 active) MP 2 (2 active)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("; render thread: "), std::string::npos) << log;
    EXPECT_NE(log.find("(1.50 of it in Present); 20 draws\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  [PERFD3D] per frame: 10 vertex-constant updates, 0 pixel-constant updates, 3 texture "
                       "rebinds, 0 pixel shader / 0 vertex shader / 0 layout changes, 0 blend-depth changes, 500 "
                       "commands; 2 draws joined across a constant change\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("  [PERFRT] per frame (ms): draws 4.00 = setup 0.00"), std::string::npos) << log;
    EXPECT_NE(log.find("raw draws 15, old draws 0;"), std::string::npos) << log;
    EXPECT_NE(log.find("indices 0.50 ms\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("[BADTRI]"), std::string::npos) << "only on every 10th report";
    // The counts start again at zero after a report, so the next one describes its own second.
    EXPECT_EQ(g_nv2a_d3d.vs_const_updates.load(), 0u) << "per-frame counters restart";
    EXPECT_EQ(g_nv2a_prof_ticks[PROF_DRAWS].load(), 0u);

    // The tenth report: dropped triangles and the card's shader counts.
    g_nv2a_badtri = 6;
    g_nv2a_hw.on = 1;
    g_nv2a_hw.vp_gpu_batches = 11;
    g_nv2a_hw.vp_known = 3;
    g_nv2a_hw.ps_general_batches = 5;
    g_nv2a_hw.ps_known = 9;
    // Each step of 1000 ms completes a second and yields one report. Report 1 was made above, so
    // the loop ends with the tenth.
    for (int report = 2; report <= 10; report++) {
        log = flip_after(1000);
        EXPECT_EQ(log.find("[APUVOICES]"), std::string::npos) << report;
        if (report < 10) {
            EXPECT_EQ(log.find("[BADTRI]"), std::string::npos) << report;
        }
    }
    EXPECT_NE(log.find("  [BADTRI] 6 triangles dropped (non-finite vertex)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  [HWVP] batches on GPU 11, on CPU 0; programs compiled 0, failed 0, known 3\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("  [HWPS] batches with a specialized shader 0, general 5; compiled 0, failed 0, known 9\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(g_nv2a_badtri.load(), 0u);
    EXPECT_EQ(g_nv2a_hw.vp_gpu_batches.load(), 0u);
    // Batch counts are cleared after printing, but the number of known programs is a running total
    // and stays.
    EXPECT_EQ(g_nv2a_hw.vp_known.load(), 3) << "totals are kept";
}

TEST_F(Diag, FrameReportInSynchronousModeAndWithoutTheProfile) {
    fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_GPU_SYNC", "1"}, {"VAVODO_PERFRT", "0"}});
    stepped_clocks();
    flip_after(0);
    g_perf_present_ticks += 2000;
    g_nv2a_d3d.vs_const_updates = 5;
    // 1200000 ticks are 1200 ms, more than the whole frame of 1000 ms. The remainder would be -200
    // ms, and the report must show 0.00 for the game's code.
    xbox_perf_wait_ticks += 1200000;  // a wait that began in the second before
    std::string log = flip_after(1000);
    EXPECT_NE(log.find("  [FPS] 1 flips, apu 0 periods in 1000 ms"), std::string::npos) << log;
    EXPECT_NE(log.find("  [PERF] per frame: 1000.00 ms in all, 0.00 ms turning GPU commands into Direct3D (2.00 of "
                       "it in Present), 1200.00 ms waiting on the GPU or the frame clock, 0.00 ms the game's code;"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("[PERFD3D]"), std::string::npos) << "no render thread";
    EXPECT_EQ(log.find("[PERFRT]"), std::string::npos) << "a value starting with 0 is off";
    EXPECT_EQ(log.find("[APUVOICES]"), std::string::npos) << "without VAVODO_APUVOICELOG";
}

TEST_F(Diag, PerfrtSwitchValues) {
    // The first character decides: "01" is off because it starts with 0, and "yes" is on. An empty
    // value counts the same as an unset one.
    const struct {
        const char* value;
        bool on;
    } rows[] = {{"1", true}, {"yes", true}, {"0", false}, {"01", false}, {"", false}, {nullptr, false}};
    for (const auto& r : rows) {
        fresh({{"VAVODO_PERFRT", r.value}});
        EXPECT_EQ(nv2a_perfrt_on(), r.on) << (r.value ? r.value : "(unset)");
    }
}

TEST_F(Diag, BulkPathsAddTheirTimeToTheProfile) {
    fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_GPU_SYNC", "1"}, {"VAVODO_PERFRT", "1"}});
    nv2a_exec_settings_reload();
    stepped_clocks();
    // Static, because a lambda can turn into the plain function pointer the clock override takes
    // only if it captures nothing.
    static uint64_t us;
    us = 0;
    // Each reading of the counter moves it on by 7. A path that reads it once at its start and
    // once at its end therefore measures exactly 7, and an extra reading in between would show up
    // as 14.
    mk_clock_overrides_for_tests({nullptr, [] { return us += 7; }, perf_hz});
    const uint32_t words[4] = {1, 2, 3, 4};
    nv2a_pb_exec_consts(words, 4);
    // Method 0x17FC is SET_BEGIN_END. It comes before the inline and index words so that they
    // arrive inside a begun primitive.
    nv2a_pb_exec_method(0, 0x17FC, 5);
    nv2a_pb_exec_inline(words, 4);
    nv2a_pb_exec_block(pb_block_code(0, 0x1800, true), words, 4, 0);
    EXPECT_EQ(g_nv2a_prof_ticks[PROF_OUTSIDE_CONSTANTS].load(), 7u);
    EXPECT_EQ(g_nv2a_prof_ticks[PROF_OUTSIDE_INLINE].load(), 7u);
    EXPECT_EQ(g_nv2a_prof_ticks[PROF_OUTSIDE_INDICES].load(), 7u);
}

TEST_F(Diag, TextureUsesAreListedByKindBeforeTheUnhandledMethods) {
    fresh({});
    // This texture is noted again at the end with the same address, size and format. The report
    // must merge the two uses into one line with 2 batches.
    nv2a_note_texture_use(0x80200000u, 256, 256, 0x0C);  // compressed
    nv2a_note_texture_use(0x80300000u, 64, 32, 0x06);    // swizzled
    nv2a_note_texture_use(0x80400000u, 640, 480, 0x12);  // linear
    nv2a_note_texture_use(0x80200000u, 256, 256, 0x0C);
    std::string log = report();
    const std::string uses = "  [TEXUSE] 0x80200000 256x256 fmt 0x0C dxt: 2 batches\n"
                             "  [TEXUSE] 0x80300000 64x32 fmt 0x06 swz: 1 batches\n"
                             "  [TEXUSE] 0x80400000 640x480 fmt 0x12 lin: 1 batches\n";
    ASSERT_GE(log.size(), uses.size());
    EXPECT_EQ(log.substr(log.size() - uses.size()), uses) << "with no unhandled methods the report ends here";
    // The addresses are 0x1000 apart, so these are 100 new textures on top of the three above. The
    // table stops at 64 entries and the report lists no more than that.
    for (uint32_t i = 0; i < 100; i++) nv2a_note_texture_use(0x81000000u + 0x1000 * i, 4, 4, 0x12);
    log = report();
    size_t n = 0;
    for (size_t at = log.find("[TEXUSE]"); at != std::string::npos; at = log.find("[TEXUSE]", at + 1)) n++;
    EXPECT_EQ(n, 64u) << "the table is bounded";
}

TEST_F(Diag, TextureUsesAskForPicturesOfNewTexturesAndEveryNthRepeat) {
    struct Row {
        uint32_t address, format;
        int want;
    };
    fresh({{"VAVODO_TEX_DUMP_EVERY", "2"}});
    // A new texture returns its table index, a repeat returns -1 or, when a picture is due, 1000
    // plus the picture's number. Repeats are counted over all textures together: with a setting of
    // 2, the second repeat (row 5) gives 1000 and the fourth (row 7) gives 1001, although each is
    // the first repeat of its own texture.
    const Row rows[] = {
        {0x80200000u, 0x0C, 0},  {0x80200000u, 0x0C, -1},   {0x80300000u, 0x06, 1},
        {0x80300000u, 0x12, 2},  // same address, other format: its own entry
        {0x80300000u, 0x06, 1000}, {0x80200000u, 0x0C, -1}, {0x80300000u, 0x12, 1001},
    };
    for (const Row& r : rows)
        EXPECT_EQ(nv2a_note_texture_use(r.address, 4, 4, r.format), r.want) << std::hex << r.address << " " << r.format;
    // Repeats 5 to 105 take the remaining pictures; the 106th would be due but the 40 are used.
    for (int i = 0; i < 101; i++) nv2a_note_texture_use(0x80200000u, 4, 4, 0x0C);
    EXPECT_EQ(nv2a_note_texture_use(0x80200000u, 4, 4, 0x0C), -1) << "at most 40 periodic pictures";
    // The rows above made entries 0 to 2, so these 61 fill the table up to 64. They still return
    // their index after the periodic pictures have run out, because new textures are not charged
    // to that limit.
    for (uint32_t i = 3; i < 64; i++) EXPECT_EQ(nv2a_note_texture_use(0x81000000u + i, 4, 4, 0x12), int(i));
    EXPECT_EQ(nv2a_note_texture_use(0x82000000u, 4, 4, 0x12), -1) << "a full table takes no new entry";
    // Unset here because TearDown does not do it, and because the last part checks the behaviour
    // without the setting: the first use still asks for a picture and no repeat does.
    mk_setenv("VAVODO_TEX_DUMP_EVERY", nullptr);
    fresh({});
    EXPECT_EQ(nv2a_note_texture_use(0x80200000u, 4, 4, 0x0C), 0);
    for (int i = 0; i < 10; i++) EXPECT_EQ(nv2a_note_texture_use(0x80200000u, 4, 4, 0x0C), -1);
}

}  // namespace
