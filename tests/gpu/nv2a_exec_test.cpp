// The method executor: change tracking, collection caps, semaphores,
// callbacks and address resolution.
#include <memory>

#include "gpu_test_util.h"
#include "gpu/gpu_surfaces.h"
#include "gpu/present_hooks.h"
#include "gpu/raw_batch_buffers.h"
#include "gpu/sw3d.h"
#include "gpu/texture_cache.h"
#include "kernel/upper_hooks.h"
#include "kernel/timer_thread.h"
#include "runtime/address_space.h"
#include "runtime/contiguous_memory.h"
#include "runtime/guest_memory.h"


namespace VAVODO_TEST_FILE {
using namespace gpu_test;

// Calls of the draw entries (immediate, inline, primitive, depth check) seen through their test seam.
int g_entry_calls[4];
// The kind is used directly as the index, so it must stay within 0 to 3. SetUp installs this
// function as the draw probe, and the tests read the counts to learn which entry an end of
// primitive reached.
void count_entry(int kind) {
    g_entry_calls[kind]++;
}

// The test framework builds a new fixture object for each test, but the counters and probes are
// static or global and outlive it. SetUp therefore resets them by hand and TearDown takes the
// probes out again. Tests drive the executor through m() and then inspect the global state, mainly
// s_gpu, s_3d and s_chg.
class Exec : public ::testing::Test {
protected:
    // Declared before nv2a_, so it is constructed first and destroyed last.
    vavodo_test::GuestMemory memory_;
    std::unique_ptr<vavodo_test::Nv2aMemory> nv2a_{new vavodo_test::Nv2aMemory(true)};
    void SetUp() override {
        fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_GPU_SYNC", "1"}});
        g_nv2a_exec_probe = nullptr;
        for (int& c : g_entry_calls) c = 0;
        g_draw_entry_probe = count_entry;
        s_flushes = 0;
        // The lambda captures nothing, so it can become a plain function pointer. That is why
        // s_flushes has to be a static member.
        g_mb_flush_probe = [] { s_flushes++; };
        // No contiguous bytes, no high area and an empty image range: a test that relies on
        // address resolution sets up the ranges it needs itself.
        xbox_ContiguousSetAllocatedBytes(0);
        xbox_ContiguousHighSetInUse(0);
        g_xbox_image_lo = g_xbox_image_hi = 0;
    }
    void TearDown() override {
        g_draw_entry_probe = nullptr;
        g_mb_flush_probe = nullptr;
        g_xbox_image_lo = g_xbox_image_hi = 0;
        xbox_ContiguousReset();
    }
    static inline int s_flushes = 0;
    static int flushes() { return s_flushes; }
    // Moves the subchannel to the end so that it can default to 0; the executor itself takes it
    // first.
    static void m(uint32_t method, uint32_t p, uint32_t sub = 0) { nv2a_pb_exec_method(sub, method, p); }
};

// The probe, the verbose lines and the position bounds each see the methods
// from the moment they are on, constants included, and only then.
TEST_F(Exec, ProbeVerboseLinesAndBoundsSeeTheMethodsWhileOn) {
    // The 7 is a marker. It must survive the constant word and give way to 1e30 at the first other
    // method. The minimum starts at 1e30 and the maximum at -1e30, so any ordinary position
    // replaces both.
    s_gpu.pos_min_x = 7.0f;
    m(0x0B80, 1);
    EXPECT_EQ(s_gpu.pos_min_x, 7.0f) << "a constant word does not set the bounds up";
    m(0x0300, 1);
    EXPECT_EQ(s_gpu.pos_min_x, 1e30f);
    EXPECT_EQ(s_gpu.pos_max_y, -1e30f);
    s_gpu.pos_min_x = 5.0f;
    m(0x0304, 1);
    EXPECT_EQ(s_gpu.pos_min_x, 5.0f) << "only the first method sets them up";

    // Static, so that the captureless probe lambda can reach it. It keeps its contents if the test
    // is run again in the same process, hence the clear.
    static std::vector<uint32_t> seen;
    seen.clear();
    m(0x0308, 1);
    // Packs one call into one word: subchannel 2, method 0x0300, parameter 4 becomes 0x02030004.
    // This stays unambiguous as long as the parameters are below 0x100.
    g_nv2a_exec_probe = [](uint32_t sub, uint32_t method, uint32_t p) { seen.push_back(sub << 24 | method << 8 | p); };
    // Taken after the 0x0308 write above. Three methods with the probe on and one with it off
    // follow, so the command count grows by four while the probe records three.
    const uint64_t count = g_gpu_cmd_count;
    m(0x0B84, 2);
    m(0x0308, 3);
    m(0x0300, 4, 2);
    g_nv2a_exec_probe = nullptr;
    m(0x030C, 5);
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x000B8402u, 0x00030803u, 0x02030004u}));
    EXPECT_EQ(g_gpu_cmd_count, count + 4);
    EXPECT_EQ(s_3d.constants[0][1], 2u);

    // The settings are reloaded after the variable changes and before the capture starts, so the
    // captured text comes from the one method. Both calls write the same value, so the line
    // depends on the setting and not on a state change.
    auto verbose_log = [](const char* value) {
        mk_setenv("VAVODO_PB_EXEC_VERBOSE", value);
        mk_env_reset_for_tests();
        nv2a_exec_settings_reload();
        testing::internal::CaptureStderr();
        m(0x0210, 0x00123400);
        return testing::internal::GetCapturedStderr();
    };
    EXPECT_EQ(verbose_log("1"), "  [GPU] subch 0 method 0x0210 param 0x00123400\n");
    EXPECT_EQ(verbose_log(nullptr), "");
    EXPECT_EQ(s_gpu.color_offset, 0x00123400u);
}

// The first 1 differs from the state and flushes, the second 1 is equal and does not, and the 0
// differs again, which makes two flushes in all.
TEST_F(Exec, SameStateValueTwiceFlushesOnce) {
    m(0x0300, 1);
    m(0x0300, 1);
    EXPECT_EQ(flushes(), 1);
    EXPECT_EQ(s_chg, CHG_STATE);
    m(0x0300, 0);
    EXPECT_EQ(flushes(), 2);
    EXPECT_EQ(s_3d.alpha_test, 0u);
}

// A register that was not written yet must count as different from one that holds zero. Comparing
// the new value with a zeroed field alone would miss this write.
TEST_F(Exec, FirstWriteOfZeroStillCountsAsAChange) {
    m(0x0354, 0);
    EXPECT_EQ(flushes(), 1);
}

TEST_F(Exec, ConstantWritesMarkConstantsAndNeverFlush) {
    // Set by hand so that the check below can tell that the constant writes brought it back to 0.
    s_vpc_dirty = 1;
    m(0x1EA4, 2);
    int before = flushes();
    // Starting at slot 2, the words 100 to 103 fill constants[2] and 104 goes to constants[3][0].
    // The cursor is then at slot 3, word 1.
    for (uint32_t i = 0; i < 5; i++) m(0x0B80 + 4 * i, 100 + i);
    EXPECT_EQ(flushes(), before);
    EXPECT_TRUE(s_chg & CHG_CONSTANTS);
    EXPECT_EQ(s_vpc_dirty, 0u);
    EXPECT_EQ(s_3d.constants[2][0], 100u);
    EXPECT_EQ(s_3d.constants[3][0], 104u);
    EXPECT_EQ(s_3d.constant_load, 3u);
    EXPECT_EQ(s_3d.constant_word, 1u);
}

TEST_F(Exec, ProgramAndConstantSlotsPastTheEndAreIgnored) {
    m(0x1E9C, 135);
    // Masking with 3 repeats the same four method addresses, so the slot advances through the load
    // cursor. The words 7 to 10 fill slot 135, the last one. The words 11 to 14 fall on slot 136
    // and are dropped, and the cursor stays at 136.
    for (uint32_t i = 0; i < 8; i++) m(0x0B00 + 4 * (i & 3), 7 + i);
    EXPECT_EQ(s_3d.program[135][3], 10u);
    EXPECT_EQ(s_3d.program_load, 136u);
    m(0x1EA4, 191);
    const uint32_t words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The same rule on the block path: 1 to 4 fill slot 191, 5 to 8 are dropped, and the cursor
    // rests at 192 instead of wrapping to the start.
    nv2a_pb_exec_consts(words, 8);
    EXPECT_EQ(s_3d.constants[191][3], 4u);
    EXPECT_EQ(s_3d.constant_load, 192u);
    s_chg = 0;
    m(0x0B80, 9);
    EXPECT_EQ(s_chg, CHG_CONSTANTS) << "a write past the end still marks constants";
}

TEST_F(Exec, GroupTable) {
    // The rows sit at the edges of the groups, where a wrong range bound shows. For instance
    // 0x02A0 is in group 4 although its neighbours 0x029C and 0x02A4 are in group 2, and 0x0300 is
    // in group 4 while 0x0304 is in group 0.
    const struct {
        uint32_t method, group;
    } rows[] = {
        {0x1B00, 1}, {0x1BFC, 1}, {0x09C0, 2}, {0x1E40, 2}, {0x1E7C, 2}, {0x0260, 2}, {0x028C, 2}, {0x0A60, 2},
        {0x0ADC, 2}, {0x029C, 2}, {0x02A4, 2}, {0x02A8, 2}, {0x02F0, 2}, {0x033C, 2}, {0x0340, 2}, {0x1E90, 0},
        {0x1EA4, 0}, {0x1720, 0}, {0x17BC, 0}, {0x0B00, 0}, {0x0BFC, 0}, {0x0304, 0}, {0x03FC, 0}, {0x0300, 4},
        {0x0200, 4}, {0x1D94, 4}, {0x02A0, 4},
    };
    for (const auto& r : rows) EXPECT_EQ(grp_of(r.method), r.group) << std::hex << r.method;
}

TEST_F(Exec, IndexCollection) {
    m(0x17FC, 5);
    // The top byte is the number of indices less one and the low part is the first index: 0x02 and
    // 5 give the three indices 5, 6 and 7.
    m(0x1810, 0x02000005);
    EXPECT_EQ(s_gpu.index_count, 3u);
    EXPECT_EQ(s_gpu.index[0], 5u);
    EXPECT_EQ(s_gpu.index[2], 7u);
    s_gpu.index_count = 0;
    // One word carries two indices, the low half first: 0x00070003 gives 3, then 7.
    m(0x1800, 0x00070003);
    EXPECT_EQ(s_gpu.index_count, 2u);
    EXPECT_EQ(s_gpu.index[0], 3u);
    EXPECT_EQ(s_gpu.index[1], 7u);
}

// A block of index pairs of every length up to eleven words, written at an
// even and an odd index position, and with room for only some of its pairs:
// each word gives its low half, then its high half, in order, and nothing
// past the pairs that fit is written.
TEST_F(Exec, IndexBlocksOfEveryLengthAndRoom) {
    uint32_t words[11];
    // The low halves rise from 0x8001 and the high halves fall from 0xFFFF, so all values differ
    // and have the top bit set. Swapped halves, a repeated word or a sign extension would each
    // give a wrong index.
    for (uint32_t i = 0; i < 11; i++) words[i] = (0xFFFFu - 3 * i) << 16 | (0x8001u + 5 * i);
    auto low = [&](uint32_t i) { return 0x8001u + 5 * i; };
    auto high = [&](uint32_t i) { return 0xFFFFu - 3 * i; };
    m(0x17FC, 5);
    for (uint32_t count = 0; count <= 11; count++)
        for (uint32_t at : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << count << " words at " << at);
            // The longest case ends at index 1 + 22 = 23, so 32 marked entries also cover the one
            // just past the block that is checked at the end.
            for (uint32_t k = 0; k < 32; k++) s_gpu.index[k] = 0xDEADu;
            s_gpu.index_count = at;
            // The last flag of the block code is true here, which sends every word to 0x1800
            // instead of stepping the method address. The final argument is the number of words of
            // the block already done.
            nv2a_pb_exec_block(pb_block_code(0, 0x1800, true), words, count, 0);
            ASSERT_EQ(s_gpu.index_count, at + 2 * count);
            for (uint32_t i = 0; i < count; i++) {
                EXPECT_EQ(s_gpu.index[at + 2 * i], low(i)) << i;
                EXPECT_EQ(s_gpu.index[at + 2 * i + 1], high(i)) << i;
            }
            EXPECT_EQ(s_gpu.index[at + 2 * count], 0xDEADu);
        }
    for (uint32_t pairs = 0; pairs <= 11; pairs++) {
        SCOPED_TRACE(testing::Message() << "room for " << pairs << " pairs and one index");
        // Leaves 2 * pairs + 1 free entries. For three pairs that is seven: six are filled, and
        // the odd one left over must keep its marker, because a pair is stored whole or not at
        // all.
        const uint32_t at = NV2A_BUF_MAX - 2 * pairs - 1;
        s_gpu.index_count = at;
        s_gpu.index[NV2A_BUF_MAX - 1] = 0xDEADu;
        nv2a_pb_exec_block(pb_block_code(0, 0x1800, true), words, 11, 0);
        ASSERT_EQ(s_gpu.index_count, at + 2 * pairs);
        for (uint32_t i = 0; i < pairs; i++) {
            EXPECT_EQ(s_gpu.index[at + 2 * i], low(i)) << i;
            EXPECT_EQ(s_gpu.index[at + 2 * i + 1], high(i)) << i;
        }
        EXPECT_EQ(s_gpu.index[NV2A_BUF_MAX - 1], 0xDEADu);
    }
}

TEST_F(Exec, IndicesOutsideBeginEndAreIgnored) {
    m(0x1808, 4);
    m(0x1800, 0x00010002);
    const uint32_t w[1] = {0x00030004};
    // The block path is checked as well as the single methods, since it must honour the missing
    // begin in the same way.
    nv2a_pb_exec_block(pb_block_code(0, 0x1800, true), w, 1, 0);
    EXPECT_EQ(s_gpu.index_count, 0u);
}

TEST_F(Exec, BuffersStopAtTheirCaps) {
    m(0x17FC, 5);
    // The count is set directly, so the cap can be reached without sending a full buffer of
    // indices. The tests below use the same shortcut for the inline and immediate counts.
    s_gpu.index_count = NV2A_BUF_MAX - 1;
    m(0x1800, 0x00010002);  // a pair does not fit
    EXPECT_EQ(s_gpu.index_count, NV2A_BUF_MAX - 1);
    // Unlike a pair, a run of indices is cut at the cap: the top byte 5 asks for six, the first is
    // stored and the other five are dropped.
    m(0x1810, 0x05000000);  // six indices, one fits
    EXPECT_EQ(s_gpu.index_count, NV2A_BUF_MAX);
    m(0x1808, 1);
    EXPECT_EQ(s_gpu.index_count, NV2A_BUF_MAX);
    // A block of index pairs: the pairs that fit whole, in order.
    s_gpu.index_count = NV2A_BUF_MAX - 5;
    const uint32_t pairs[4] = {0x00020001, 0x00040003, 0x00060005, 0x00080007};
    // Five entries are free. Two pairs take four of them, and the third pair needs two where one
    // is left, so the count stops at the cap less one with 1, 2, 3, 4 stored.
    nv2a_pb_exec_block(pb_block_code(0, 0x1800, true), pairs, 4, 0);
    ASSERT_EQ(s_gpu.index_count, NV2A_BUF_MAX - 1);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(s_gpu.index[NV2A_BUF_MAX - 5 + i], i + 1);

    s_gpu.inline_count = NV2A_BUF_MAX - 2;
    const uint32_t w[5] = {1, 2, 3, 4, 5};
    // Two of the five words fit and three are counted as dropped. The single word sent to 0x1818
    // afterwards meets a full buffer and raises the same counter to four.
    nv2a_pb_exec_inline(w, 5);
    EXPECT_EQ(s_gpu.inline_count, NV2A_BUF_MAX);
    EXPECT_EQ(g_inline_dropped, 3u);
    m(0x1818, 6);
    EXPECT_EQ(g_inline_dropped, 4u);
}

TEST_F(Exec, ImmediateVerticesStopAtTheCapAndDrawThroughDrawImmediate) {
    m(0x17FC, 5);
    m(0x1818, 77);  // inline words as well
    // One vertex below the cap. A vertex is emitted by the write to 0x1524, the last of its four
    // components, so the three writes before it leave the count alone. The repeated 0x1524 would
    // emit another vertex and is refused.
    s_gpu.imm_count = NV2A_BUF_MAX / 7 - 1;
    m(0x1518, 1);
    m(0x151C, 2);
    m(0x1520, 3);
    m(0x1524, 4);  // emitted: the last that fits
    EXPECT_EQ(s_gpu.imm_count, NV2A_BUF_MAX / 7);
    m(0x1524, 4);
    EXPECT_EQ(s_gpu.imm_count, NV2A_BUF_MAX / 7);
    // Immediate vertices and an inline word are both waiting here. The immediate entry is chosen
    // and the other two are not called, yet both buffers are emptied, so the inline word cannot
    // leak into the next draw.
    m(0x17FC, 0);
    EXPECT_EQ(g_entry_calls[0], 1);
    EXPECT_EQ(g_entry_calls[1], 0);
    EXPECT_EQ(g_entry_calls[2], 0);
    EXPECT_EQ(s_gpu.prim, 0u);
    EXPECT_EQ(s_gpu.imm_count, 0u);
    EXPECT_EQ(s_gpu.inline_count, 0u);
}

// The first begin and end pair holds an inline word and goes to the inline entry. The second holds
// nothing and goes to the primitive entry. Entry 3 is called at both ends, hence two.
TEST_F(Exec, EndDrawsInlineThenPrimitive) {
    m(0x17FC, 6);
    m(0x1818, 1);
    m(0x17FC, 0);
    m(0x17FC, 6);
    m(0x17FC, 0);
    EXPECT_EQ(g_entry_calls[1], 1);
    EXPECT_EQ(g_entry_calls[2], 1);
    EXPECT_EQ(g_entry_calls[3], 2);
}

TEST_F(Exec, IncreasingBlockContinuesWhereTheFirstPieceStopped) {
    const uint32_t w[2] = {0xA, 0xB};
    // With the flag false the method address steps by four per word, and the 3 says that three
    // words of this block came earlier. The first word therefore goes to 0x0A60 + 12 = 0x0A6C,
    // which is factor0[3].
    nv2a_pb_exec_block(pb_block_code(0, 0x0A60, false), w, 2, 3);
    EXPECT_EQ(s_3d.factor0[3], 0xAu);
    EXPECT_EQ(s_3d.factor0[4], 0xBu);
}

// The first and last method of each range reach their own field and nothing
// else of the 3D and GPU state; the methods just outside a range leave the 3D
// state as it was.
TEST_F(Exec, RangeMethodsWriteOnlyTheirFieldAtBothEnds) {
    // Each function applies the expected change to a copy of the state, which is then compared
    // with the real state byte by byte.
    typedef void (*apply_fn)(nv2a_3d_state&, nv2a_gpu_state&, uint32_t);
    const struct {
        uint32_t method;
        apply_fn apply;  // the expected change; null: an outside neighbour
    } rows[] = {
        {0x0260, [](nv2a_3d_state& d, nv2a_gpu_state&, uint32_t p) { d.alpha_icw[0] = p, d.combiners_set = 1; }},
        {0x027C, [](nv2a_3d_state& d, nv2a_gpu_state&, uint32_t p) { d.alpha_icw[7] = p, d.combiners_set = 1; }},
        {0x0360, [](nv2a_3d_state& d, nv2a_gpu_state&, uint32_t p) { d.stencil_write_mask = p & 0xFF; }},
        {0x0378, [](nv2a_3d_state& d, nv2a_gpu_state&, uint32_t p) { d.stencil_zpass = p; }},
        {0x0680, [](nv2a_3d_state& d, nv2a_gpu_state&, uint32_t p) { memcpy(&d.composite[0], &p, 4); }},
        {0x06BC, [](nv2a_3d_state& d, nv2a_gpu_state&, uint32_t p) { memcpy(&d.composite[15], &p, 4); }},
        {0x09C0, [](nv2a_3d_state& d, nv2a_gpu_state&, uint32_t p) { memcpy(&d.fog_params[0], &p, 4); }},
        {0x09C8, [](nv2a_3d_state& d, nv2a_gpu_state&, uint32_t p) { memcpy(&d.fog_params[2], &p, 4); }},
        {0x0A60, [](nv2a_3d_state& d, nv2a_gpu_state&, uint32_t p) { d.factor0[0] = p; }},
        {0x0A7C, [](nv2a_3d_state& d, nv2a_gpu_state&, uint32_t p) { d.factor0[7] = p; }},
        {0x0A80, [](nv2a_3d_state& d, nv2a_gpu_state&, uint32_t p) { d.factor1[0] = p; }},
        {0x0A9C, [](nv2a_3d_state& d, nv2a_gpu_state&, uint32_t p) { d.factor1[7] = p; }},
        {0x0AA0, [](nv2a_3d_state& d, nv2a_gpu_state&, uint32_t p) { d.alpha_ocw[0] = p; }},
        {0x0ABC, [](nv2a_3d_state& d, nv2a_gpu_state&, uint32_t p) { d.alpha_ocw[7] = p; }},
        {0x0AC0, [](nv2a_3d_state& d, nv2a_gpu_state&, uint32_t p) { d.color_icw[0] = p, d.combiners_set = 1; }},
        {0x0ADC, [](nv2a_3d_state& d, nv2a_gpu_state&, uint32_t p) { d.color_icw[7] = p, d.combiners_set = 1; }},
        {0x1720, [](nv2a_3d_state&, nv2a_gpu_state& g, uint32_t p) { g.attr[0].offset = p; }},
        {0x175C, [](nv2a_3d_state&, nv2a_gpu_state& g, uint32_t p) { g.attr[15].offset = p; }},
        {0x1760, [](nv2a_3d_state&, nv2a_gpu_state& g, uint32_t p) {
             // The word holds three fields. In this row p is 0x13143658, which gives type 8, size
             // 5 and stride 0x36.
             g.attr[0].type = p & 0xF, g.attr[0].size = (p >> 4) & 0xF, g.attr[0].stride = (p >> 8) & 0xFF;
         }},
        {0x179C, [](nv2a_3d_state&, nv2a_gpu_state& g, uint32_t p) {
             g.attr[15].type = p & 0xF, g.attr[15].size = (p >> 4) & 0xF, g.attr[15].stride = (p >> 8) & 0xFF;
         }},
        {0x1BFC, [](nv2a_3d_state&, nv2a_gpu_state&, uint32_t) {}},  // the last texture register: kept aside
        {0x1E40, [](nv2a_3d_state& d, nv2a_gpu_state&, uint32_t p) { d.color_ocw[0] = p; }},
        {0x1E5C, [](nv2a_3d_state& d, nv2a_gpu_state&, uint32_t p) { d.color_ocw[7] = p; }},
        {0x025C, nullptr}, {0x0280, nullptr}, {0x037C, nullptr}, {0x067C, nullptr}, {0x06C0, nullptr},
        {0x09BC, nullptr}, {0x09CC, nullptr}, {0x0A5C, nullptr}, {0x0AE0, nullptr}, {0x171C, nullptr},
        {0x17A0, nullptr}, {0x1C00, nullptr}, {0x1E3C, nullptr},
    };
    // Without this the bounds would be set up during the first row, and the GPU state would differ
    // from its copy in fields that the row does not expect.
    m(0x0394, 0);  // the first method sets the position bounds up
    std::unique_ptr<nv2a_3d_state> want3d(new nv2a_3d_state);
    std::unique_ptr<nv2a_gpu_state> want_gpu(new nv2a_gpu_state);
    uint32_t p = 0x00012345u;
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << "method 0x" << r.method);
        // A new value for each row, so that a write which reaches no register cannot pass by
        // matching what is already there. The first row writes 0x01022446.
        p += 0x01010101u;
        // On the heap: the GPU state's buffers are larger than a thread's stack.
        memcpy(want3d.get(), &s_3d, sizeof s_3d);
        // Copying raw bytes also copies any padding, which is what makes the later memcmp of whole
        // structures meaningful.
        memcpy(want_gpu.get(), &s_gpu, sizeof s_gpu);
        const uint32_t unhandled = s_gpu.unhandled_total;
        m(r.method, p);
        if (r.apply) {
            r.apply(*want3d, *want_gpu, p);
            EXPECT_EQ(memcmp(&s_gpu, want_gpu.get(), sizeof s_gpu), 0);
        } else {
            // The GPU state is not compared for these rows, because the unhandled count is part of
            // it and is expected to change.
            EXPECT_EQ(s_gpu.unhandled_total, unhandled + 1);
        }
        EXPECT_EQ(memcmp(&s_3d, want3d.get(), sizeof s_3d), 0);
    }
    uint32_t regs[32][2];
    const int n = nv2a_tex_reg_log(regs, 32);
    ASSERT_GE(n, 1);
    // The newest entry comes last in the log. The row 0x1C00 was written later but lies outside
    // the texture registers, so 0x1BFC is still the last one. Its index in s_tex_reg is (0x1BFC -
    // 0x1B00) / 4 = 63.
    EXPECT_EQ(regs[n - 1][0], 0x1BFCu);
    EXPECT_EQ(s_tex_reg[63], regs[n - 1][1]);
}

// How each kind of method marks the draw's changes, written twice with the
// same value: commands and immediate vertex data flush every time, indices,
// begin/end and the window cursors never, state values only when they change.
TEST_F(Exec, ChangeTrackingOfEachKindOfMethod) {
    const struct {
        uint32_t method, p;
        int flushes;   // over both writes
        uint32_t chg;  // the change flags after them
    } rows[] = {
        {0x0110, 0, 2, CHG_STATE | CHG_COMMAND},   {0x0128, 3, 2, CHG_STATE | CHG_COMMAND},
        {0x1710, 0, 2, CHG_STATE | CHG_COMMAND},   {0x1714, 0, 2, CHG_STATE | CHG_COMMAND},
        {0x1D6C, 0x40, 2, CHG_STATE | CHG_COMMAND}, {0x01A4, 7, 2, CHG_STATE | CHG_COMMAND},
        {0x1808, 4, 0, 0},                          {0x1818, 4, 0, 0},
        {0x1E9C, 3, 0, 0},                          {0x1EA4, 3, 0, 0},
        {0x1500, 0x3F800000u, 2, CHG_STATE},        {0x1AFC, 1, 2, CHG_STATE},
        {0x0354, 0x207, 1, CHG_STATE},              {0x1E60, 5, 1, CHG_STATE},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << "method 0x" << r.method);
        // Clears the change flags between rows, but not the registers. The expected flags of a row
        // therefore come from its own two writes alone.
        s_chg = s_grp = 0;
        const int before = flushes();
        m(r.method, r.p);
        m(r.method, r.p);
        EXPECT_EQ(flushes() - before, r.flushes);
        EXPECT_EQ(s_chg, r.chg);
    }
    // The program window: a change only when the word differs from the one
    // at the cursor.
    m(0x1E9C, 5);
    s_chg = 0;
    const int before = flushes();
    // Writes back the word that is already stored, so nothing may flush. The next write adds 1 to
    // the stored word, which makes it differ whatever the slot held before.
    m(0x0B00, s_3d.program[5][0]);
    EXPECT_EQ(flushes(), before);
    EXPECT_EQ(s_chg, 0u);
    m(0x0B04, s_3d.program[5][1] + 1);
    EXPECT_EQ(flushes(), before + 1);
    EXPECT_EQ(s_chg, CHG_STATE);
}

// Which methods of the 3D object the executor knows: every one of its
// ranges and single methods, and none other, whose writes go to the
// unhandled-method records. Flip, semaphore release, clear and the
// pixel-count reports have tests of their own.
TEST_F(Exec, EveryMethodOfTheObjectIsKnownOrRecordedAsUnhandled) {
    const struct {
        uint32_t first, last;
    } known[] = {
        {0x0100, 0x0100}, {0x0120, 0x0130}, {0x01A4, 0x01A8}, {0x0200, 0x0214}, {0x0260, 0x027C}, {0x0288, 0x028C},
        {0x029C, 0x029C}, {0x02A4, 0x02A8}, {0x0300, 0x030C}, {0x032C, 0x032C}, {0x033C, 0x0378}, {0x0394, 0x03A0},
        {0x0680, 0x06BC}, {0x09C0, 0x09C8}, {0x0A60, 0x0ADC}, {0x0B00, 0x0BFC}, {0x1500, 0x1508}, {0x1518, 0x1524},
        {0x1720, 0x179C}, {0x17C8, 0x17D0}, {0x17FC, 0x1800}, {0x1808, 0x1808}, {0x1810, 0x1810}, {0x1818, 0x1818}, {0x1880, 0x18FC},
        {0x1940, 0x197C}, {0x1A00, 0x1BFC}, {0x1D6C, 0x1D70}, {0x1D8C, 0x1D94}, {0x1E40, 0x1E60}, {0x1E70, 0x1E78},
        {0x1E94, 0x1EA4},
    };
    for (uint32_t method = 0; method < 0x2000; method += 4) {
        // These three are in the table of known methods but do more than store a value: flip,
        // semaphore release and clear. They are left out so that the sweep does not trigger them.
        if (method == 0x0130 || method == 0x1D70 || method == 0x1D94) continue;
        bool listed = false;
        for (const auto& k : known) listed = listed || (method >= k.first && method <= k.last);
        const uint32_t before = s_gpu.unhandled_total;
        m(method, 0);
        // Each write adds at most one to the total, and the difference is taken per method. For
        // example 0x0104 lies in no range and must add exactly one.
        EXPECT_EQ(s_gpu.unhandled_total - before, listed ? 0u : 1u) << std::hex << "method 0x" << method;
    }
}

TEST_F(Exec, UnhandledMethodsAreKeyedByMethodAlone) {
    // The two writes to 0x0400 come from subchannels 5 and 0 and share one record, which keeps the
    // later parameter. Method 0 gets a record of its own, so there are two records while the total
    // counts three writes.
    m(0x0400, 1, 5);
    m(0x0400, 2, 0);
    m(0x0000, 3, 1);
    int n = 0;
    const nv2a_unhandled* r = nv2a_unhandled_records(&n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(r[0].method, 0x0400u);
    EXPECT_EQ(r[0].count, 2u);
    EXPECT_EQ(r[0].last, 2u);
    EXPECT_EQ(s_gpu.unhandled_total, 3u);
}

TEST_F(Exec, TextureSizeFromTheFormatForCompressedFormats) {
    m(0x1B1C, (64u << 16) | 32);
    // The size is given as powers of two: 3 at bit 20 is a width of 8 and 4 at bit 24 is a height
    // of 16. For format 0x0C these replace the 64 by 32 written to 0x1B1C just before.
    m(0x1B04, (0x0Cu << 8) | (3u << 20) | (4u << 24));
    EXPECT_EQ(s_gpu.tex0_width, 8u);
    EXPECT_EQ(s_gpu.tex0_height, 16u);
    m(0x1B00, 0x1000);
    EXPECT_EQ(s_gpu.tex0_valid, 1u);
    // Index 1 is the format register, as (0x1B04 - 0x1B00) / 4 = 1.
    EXPECT_TRUE(s_tex_set[1]);
}

// Texture formats sized by their format word: the swizzled formats of the
// guest's texture library and the three compressed ones.
TEST_F(Exec, FormatsSizedByTheFormatWord) {
    // Runs past 0xFF to cover format values wider than a byte. The literal lists below pin the
    // answers on their own, so the test still notices if both functions change together.
    for (uint32_t f = 0; f < 0x200; f++) {
        const bool compressed = f == 0x0C || f == 0x0E || f == 0x0F;
        EXPECT_EQ(nv2a_tex_format_swizzled(f), compressed || d3d8_format_is_swizzled(f) != 0) << std::hex << f;
    }
    const uint32_t sized[] = {0x00, 0x06, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x19, 0x1A,
                              0x21, 0x29, 0x34, 0x3C, 0x53, 0x64, 0x7B, 0xFF, 0x100};
    const uint32_t linear[] = {0x10, 0x12, 0x1B, 0x1E, 0x2A, 0x30, 0x40, 0x54, 0x63, 0x65, 0x7A};
    for (uint32_t f : sized) EXPECT_TRUE(nv2a_tex_format_swizzled(f)) << std::hex << f;
    for (uint32_t f : linear) EXPECT_FALSE(nv2a_tex_format_swizzled(f)) << std::hex << f;
}

// --- dma_resolve and dma_object_base ----------------------------------------------------

TEST_F(Exec, DmaResolveTable) {
    xbox_ContiguousSetAllocatedBytes(0x200000);
    xbox_ContiguousHighSetInUse(0x100000);
    g_xbox_image_lo = 0x10000;
    g_xbox_image_hi = 0x400000;
    const struct {
        uint32_t offset, expected;
    } rows[] = {
        {0x1000, 0x80001000}, {0x1FFFFC, 0x801FFFFC},  // below the allocated contiguous bytes
        {0x4000000, 0x84000000}, {0x40FFFFC, 0x840FFFFC}, {0x4100000, 0x4100000},  // high area in use
        {0x300000, 0x80300000}, {0x400000, 0x400000},                               // the image range
        {0x1000000, 0x1000000},                                                     // elsewhere
    };
    // The allocated, high and image ranges all exclude their end. 0x40FFFFC is the last word of
    // the high area and moves to the window, while 0x4100000 comes back unchanged. 0x300000 is
    // past the allocated bytes but inside the image, so it still maps to 0x80300000.
    for (const auto& r : rows) EXPECT_EQ(dma_resolve(r.offset), r.expected) << std::hex << r.offset;
}

// One hash table entry {handle, context} and the object it names.
void put_object(uint32_t table, uint32_t slot, uint32_t handle, uint32_t context, uint32_t w0, uint32_t w2) {
    wr32(table + 8 * slot, handle);
    wr32(table + 8 * slot + 4, context);
    // The low 16 bits of the context count units of 16 bytes from the start of instance memory:
    // 0x0200 names the object at 0xFD702000. Words 0 and 2 are filled because the base address is
    // built from them.
    uint32_t object = 0xFD700000u + (context & 0xFFFF) * 16;
    wr32(object, w0);
    wr32(object + 8, w2);
}

TEST_F(Exec, DmaObjectBaseFromTheInstanceHashTable) {
    wr32(0xFD002210u, 0);  // table at instance memory, 0x10000 bytes
    // A table of 0x10000 bytes has 0x2000 entries of 8 bytes, so slot 0x1FFF is the last one and
    // the search has to reach it.
    put_object(0xFD700000u, 0x1FFF, 0xBEEF, 0x0200, 0x12300000, 0x00456789);
    // The base takes its page from word 2 and its low 12 bits from the top of word 0: 0x00456789
    // gives 0x456000 and 0x12300000 gives 0x123, together 0x456123. A handle that is not found
    // gives 0.
    EXPECT_EQ(dma_object_base(0xBEEF), 0x00456000u | 0x123u);
    EXPECT_EQ(dma_object_base(0xCAFE), 0u);

    wr32(0xFD002210u, 0x00010020);  // base 0x2000 into instance memory, 8 KB
    put_object(0xFD702000u, 3, 0xCAFE, 0, 0, 0);          // context 0: skipped
    // Same handle as the entry before it. The search must go on past the one with context 0 and
    // find this one, whose base is 0x7000 with 1 from the top bits of word 0.
    put_object(0xFD702000u, 4, 0xCAFE, 0x0300, 0x00100000, 0x7000);
    EXPECT_EQ(dma_object_base(0xCAFE), 0x7001u);
    put_object(0xFD702000u, 0x400, 0xF00D, 0x0310, 0, 0x9000);  // past 8 KB: outside the table
    EXPECT_EQ(dma_object_base(0xF00D), 0u);
}

TEST_F(Exec, SemaphoreReleaseWritesTheResolvedTarget) {
    xbox_ContiguousSetAllocatedBytes(0x200000);
    wr32(0xFD002210u, 0);
    put_object(0xFD700000u, 0, 0x10, 0x0100, 0, 0x00100000);
    m(0x01A4, 0x10);
    m(0x1D6C, 0x40);
    // This write triggers the release. The object base 0x100000 plus the offset 0x40 is below the
    // allocated 0x200000 bytes, so the value lands at 0x80100040.
    m(0x1D70, 0x1234);
    EXPECT_EQ(rd32(0x80100040u), 0x1234u);
    EXPECT_TRUE(s_chg & CHG_COMMAND);
}

TEST_F(Exec, SemaphoreTargetOverlappingTheImageIsNotWritten) {
    g_xbox_image_lo = 0x10000;
    g_xbox_image_hi = 0x400000;
    wr32(0xFD002210u, 0);
    put_object(0xFD700000u, 0, 0x10, 0x0100, 0, 0x0);
    m(0x01A4, 0x10);
    m(0x1D6C, 0xFFF0);  // just below the image: written
    m(0x1D70, 0x5555);
    EXPECT_EQ(rd32(0xFFF0), 0x5555u);
    // The four bytes would cover 0xFFFE to 0x10001. Checking the start address alone would let
    // this through. The whole write is dropped, including the two bytes in front of the image.
    m(0x1D6C, 0xFFFE);  // its last two bytes would land in the image
    m(0x1D70, 0xFFFFFFFF);
    EXPECT_EQ(rd16(0xFFFE), 0u);
    EXPECT_EQ(rd16(0x10000), 0u);
}

TEST_F(Exec, SemaphoreTargetOutsideMappedMemoryIsDropped) {
    wr32(0xFD002210u, 0);
    m(0x01A4, 0x77);  // no object: base 0
    m(0x1D6C, 0x50001230);
    m(0x1D70, 0x13572468);  // would fault on unmapped memory
    // Nor did it land where the offset would fall in RAM or either window.
    for (uint32_t alias : {0x00001230u, 0x80001230u, 0x84001230u}) EXPECT_EQ(rd32(alias), 0u) << std::hex << alias;
}

// --- callbacks ---------------------------------------------------------------------------------

TEST_F(Exec, CallbackRules) {
    uint32_t fn = 0xAA, ctx = 0xBB;
    // Taking from an empty queue returns 0 and leaves both outputs as they were, which the two
    // marker values show.
    EXPECT_EQ(xbox_PbTakeCallback(&fn, &ctx), 0);
    EXPECT_EQ(fn, 0xAAu);
    EXPECT_EQ(ctx, 0xBBu);

    m(0x0100, 6);  // scratch 0 is 0: nothing
    EXPECT_EQ(xbox_PbCallbacksPending(), 0);
    m(0x1D8C, 0x11000);
    m(0x1D90, 0x22);
    // Parameter 7 queues the function and context from the scratch registers, while 5 queues
    // 0xFFFFFFFF with the parameter itself as context. Both come out in the order they went in.
    m(0x0100, 7);
    m(0x0100, 5);
    m(0x0100, 4);  // nothing
    ASSERT_EQ(xbox_PbTakeCallback(&fn, &ctx), 1);
    EXPECT_EQ(fn, 0x11000u);
    EXPECT_EQ(ctx, 0x22u);
    ASSERT_EQ(xbox_PbTakeCallback(&fn, &ctx), 1);
    EXPECT_EQ(fn, 0xFFFFFFFFu);
    EXPECT_EQ(ctx, 5u);
    EXPECT_EQ(xbox_PbTakeCallback(&fn, &ctx), 0);

    // The queue is empty at this point. Each entry keeps the context that was set when it was
    // queued, so the contexts 0 to 62 come out and the one that does not fit is the newest, not
    // the oldest.
    for (uint32_t i = 0; i < 64; i++) {
        m(0x1D90, i);
        m(0x0100, 6);
    }
    uint32_t taken = 0, last = 0;
    while (xbox_PbTakeCallback(&fn, &ctx)) taken++, last = ctx;
    EXPECT_EQ(taken, 63u) << "the 64th entry is dropped";
    EXPECT_EQ(last, 62u);
}

TEST_F(Exec, WakeIfPendingSignalsOnceUntilCleared) {
    hs_object* saved = g_pb_cb_wake;
    // A private event replaces the global one, so no other waiter can take the signal. The checks
    // below do not abort the test, so the old event is put back even when one fails.
    g_pb_cb_wake = hs_event_create(false, false);
    g_pb_cb_poke.store(0);
    xbox_PbWakeIfPending();  // empty queue: nothing
    EXPECT_EQ(hs_wait(g_pb_cb_wake, 0, false), HS_WAIT_TIMEOUT);
    m(0x0100, 5);
    xbox_PbWakeIfPending();
    EXPECT_EQ(g_pb_cb_poke.load(), 1u);
    EXPECT_EQ(hs_wait(g_pb_cb_wake, 0, false), 0u);
    xbox_PbWakeIfPending();
    EXPECT_EQ(hs_wait(g_pb_cb_wake, 0, false), HS_WAIT_TIMEOUT) << "a wake is already pending";
    // Clearing the poke stands for the waiter having run. The callback is still queued, so the
    // next call signals again.
    g_pb_cb_poke.store(0);
    xbox_PbWakeIfPending();
    EXPECT_EQ(hs_wait(g_pb_cb_wake, 0, false), 0u);
    hs_close(g_pb_cb_wake);
    g_pb_cb_wake = saved;
}

// --- flip --------------------------------------------------------------------------------------

TEST_F(Exec, FlipPresentsTheDrawSurfaceAndAdvancesFrameCounters) {
    xbox_ContiguousSetAllocatedBytes(0x800000);
    // The frame counter is registered through a pointer: the word at 0x20000 holds 0x80300000, and
    // with the offset 0x10 the counter lies at 0x80300010, where the flip must raise it from 0 to
    // 1.
    wr32(0x20000, 0x80300000u);
    ASSERT_EQ(xbox_Nv2aFrameCounter(0x20000, 0x10), 0);
    m(0x020C, 0x0A000A00);
    m(0x0210, 0x100000);
    m(0x0124, 3);
    // With the software renderer chosen (no Direct3D device, whatever the
    // host has) the software presenter shows the frame: it asks the overlay
    // for its items once, and the device's presenter counts no present.
    mk_setenv("VAVODO_RENDERER", "software");
    mk_env_reset_for_tests();
    gpu_device_reset_for_tests();
    static int overlay_asks;
    overlay_asks = 0;
    // The plus sign turns the lambda into a function pointer. The comma expression counts the call
    // and returns 0, so the presenter is told that there are no overlay items.
    const xbox_overlay_fn saved = xbox_overlay_cb.exchange(+[](xbox_overlay_item*, int) { return overlay_asks++, 0; });
    ASSERT_EQ(gpu_on(), 0);
    const uint32_t presents_before = g_present_n;
    uint32_t flips_before = g_nv2a_flips;
    m(0x0130, 0);
    // The callback and the renderer setting are put back before the checks, so a failed check
    // cannot leave them changed for later tests.
    xbox_overlay_cb.store(saved);
    mk_setenv("VAVODO_RENDERER", nullptr);
    mk_env_reset_for_tests();
    gpu_device_reset_for_tests();
    EXPECT_EQ(s_gpu.flip_read, 3u);
    EXPECT_EQ(g_nv2a_flips, flips_before + 1);
    EXPECT_EQ(rd32(0x80300010u), 1u);
    EXPECT_EQ(overlay_asks, 1) << "the software presenter ran";
    EXPECT_EQ(g_present_n, presents_before) << "no Direct3D device";
    // The colour offset 0x100000 lies within the allocated contiguous bytes and is therefore
    // presented at its window address.
    EXPECT_EQ(g_upper_hook_calls.window_va, 0x80100000u);
    EXPECT_EQ(g_upper_hook_calls.window_pitch, 0x0A00u);
}

}  // namespace
