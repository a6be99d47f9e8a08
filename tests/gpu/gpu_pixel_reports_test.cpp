// Pixel-count reports with the card drawing: each interval of counting is
// an occlusion query of the fake device; a report is written once the card
// has answered, in guest pixels, in the order the reports were asked for,
// and at the latest when it has waited two flips.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d3d_test_util.h"
#include "gpu/d3d_device.h"
#include "gpu/draw_roads.h"
#include "gpu/nv2a_exec.h"
#include "gpu/pixel_reports.h"
#include "runtime/contiguous_memory.h"

namespace VAVODO_TEST_FILE {

constexpr uint32_t kSlots = 0x400000u;  // NV2A offset of the report slots

class CardReports : public d3d_test::RunningBackEnd {
public:
    void ready() override {
        xbox_ContiguousSetAllocatedBytes(0x1000000);
        nv2a_pb_exec_method(0, 0x01A8, 0);
        for (uint32_t slot = 0; slot < 4; slot++) arm(slot);
    }
    static void m(uint32_t method, uint32_t p) { nv2a_pb_exec_method(0, method, p); }
    static uint32_t at(uint32_t slot) { return 0x80000000u + kSlots + 16 * slot; }
    static void arm(uint32_t slot) {
        wr32(at(slot) + 8, 0xA5A5A5A5u);
        wr32(at(slot) + 12, 0xFFFFFFFFu);
    }
    static bool complete(uint32_t slot) { return rd32(at(slot) + 12) != 0xFFFFFFFFu; }
    static uint32_t count(uint32_t slot) { return rd32(at(slot) + 8); }
    // The card's samples for `pixels` guest pixels.
    static uint64_t samples(uint32_t pixels) {
        return static_cast<uint64_t>(pixels * (g_msaa > 1 ? g_msaa : 1) * g_rsx * g_rsy + 0.5);
    }
    // One test: counting on with the card counting `pixels`, off, reported
    // into `slot`.
    void test(uint32_t slot, uint32_t pixels) {
        m(0x17C8, 1);
        m(0x17CC, 1);
        dev().query_samples = samples(pixels);
        m(0x17CC, 0);
        m(0x17D0, (kSlots + 16 * slot) | 0x01000000u);
    }
};

TEST_F(CardReports, ReportHoldsTheCardsCountInGuestPixels) {
    const int queries = dev().count(vavodo_test::FakeD3dDevice::QUERY);
    test(0, 256);
    EXPECT_TRUE(complete(0));
    EXPECT_EQ(count(0), 256u);
    EXPECT_EQ(dev().count(vavodo_test::FakeD3dDevice::QUERY) - queries, 3) << "made, begun, ended";
    // Counting off: no query, the report written at once with the count 0.
    m(0x17C8, 1);
    m(0x17D0, (kSlots + 16) | 0x01000000u);
    EXPECT_TRUE(complete(1));
    EXPECT_EQ(count(1), 0u);
}

TEST_F(CardReports, ReportsWaitForTheCardInTheirOrder) {
    dev().queries_known = false;
    test(0, 100);
    m(0x17C8, 1);
    m(0x17D0, (kSlots + 16) | 0x01000000u);  // no query of its own: still after the first
    test(2, 200);
    pixel_reports_on_flip();
    for (uint32_t slot = 0; slot < 3; slot++) EXPECT_FALSE(complete(slot)) << slot;
    dev().queries_known = true;
    pixel_reports_on_flip();
    for (uint32_t slot = 0; slot < 3; slot++) EXPECT_TRUE(complete(slot)) << slot;
    EXPECT_EQ(count(0), 100u);
    EXPECT_EQ(count(1), 0u);
    EXPECT_EQ(count(2), 200u);
}

// Points and lines are counted as triangles are: drawn inside the interval's
// query.
TEST_F(CardReports, PointsAndLinesAreDrawnInsideTheirQuery) {
    colour_surface(d3d_test::kColour, 64, 64);
    s_3d.color_mask = 0x01010101u;
    s_gpu.attr[0] = {0x00100000u, 2, 4, 16};
    for (uint32_t i = 0; i < 12; i++) wr32(0x00100000u + 4 * i, 0);
    for (uint32_t k = 0; k < 3; k++) s_gpu.index[k] = k;
    struct Row {
        uint32_t prim, count;
    };
    for (const Row& r : {Row{1, 1}, Row{2, 2}, Row{4, 3}, Row{5, 3}}) {
        s_gpu.prim = r.prim;
        s_gpu.index_count = r.count;
        dev().clear_log();
        m(0x17C8, 1);
        m(0x17CC, 1);
        gpu_draw_on_card();
        m(0x17CC, 0);
        std::vector<std::string> seq;
        for (const std::string& line : dev().log()) {
            const std::string head = line.substr(0, line.find(' '));
            if (head == "begin_query" || head == "draw_indexed" || head == "end_query") seq.push_back(head);
        }
        EXPECT_EQ(seq, (std::vector<std::string>{"begin_query", "draw_indexed", "end_query"})) << r.prim;
    }
}

// A card that never answers: the second flip completes the report anyway
// (with the pixels it could not count as none).
TEST_F(CardReports, ReportIsCompletedByTheSecondFlipWhateverTheCard) {
    dev().queries_known = false;
    test(0, 100);
    pixel_reports_on_flip();
    EXPECT_FALSE(complete(0));
    pixel_reports_on_flip();
    EXPECT_TRUE(complete(0));
    EXPECT_EQ(count(0), 0u);
}

}  // namespace
