// The mark-point pass over the real graphics library's visibility tests and
// report slots, the test playing the graphics processor: after each frame it
// completes the reports the frame asked for with the pixels each test square
// would pass (or leaves one incomplete). A sprite appears one frame after
// its test with the opacity its report gave, and a sprite whose report drops
// to nothing forgets its pending reports.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "guest/core/core_recorders.h"
#include "guest/d3d/library_fixture.h"
#include "guest/render/pass_state_fakes.h"
#include "guest/render/render_records.h"
#include "runtime/vavodo.h"
#include "support/image_planter.h"
#include "support/pushbuffer_decoder.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using render::MarkPoint;
using render::MarkPointTable;

constexpr uint32_t kIssueSlot = 0x0018D284;
constexpr uint32_t kReportBlocks = 0x39C;  // the device's 64 pointers to blocks of 256 report slots
constexpr int64_t kNever = -1;             // a report the processor does not complete

class MarkPointReports : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        ImagePlanter().roles();
        calls_ = std::make_unique<CallOrder>();
        state_ = std::make_unique<PassStateFakes>(*calls_);
        draws_ = std::make_unique<DrawRecorder>();
        view_ = heap(0x6F0, 16);
        for (uint32_t e = 0; e < 16; e += 5) wrf(view_ + 0x570 + 4 * e, 1.0f);
        wrf(view_ + 0x530, 2.0f);
        wrf(view_ + 0x5B0, 3.0f);
        wr32(kIssueSlot, 4);
        wr32(MarkPointTable::kReadSlot, 3);  // reports are read one frame after their test
    }
    void TearDown() override {
        draws_.reset();
        state_.reset();
        calls_.reset();
        for (uint32_t k = 0; k < 64; k++)
            if (field(kReportBlocks + 4 * k) != 0) release_contiguous(field(kReportBlocks + 4 * k));
        LibraryTest::TearDown();
    }

    // Entry k at screen (x, 240) through the identity view (inv = One = 1.25).
    static void post(uint32_t k, float x) {
        const uint32_t e = MarkPointTable::entry(k);
        wr32(e + MarkPoint::kTexture, 0x00C0FFE0);
        const float p[4] = {x / 1.25f, 192.0f, 80.0f, 1.0f};
        for (uint32_t c = 0; c < 4; c++) wrf(e + MarkPoint::kPoint + 4 * c, p[c]);
        wrf(e + MarkPoint::kSize, 4.0f);
        wr8(e + MarkPoint::kFlag, 0);
    }

    // One frame of the pass, then the processor's part: every report the
    // frame asked for is written with the pixels `passed` gives its test
    // index (report index 5 k + slot). Returns the opacities of the sprites
    // drawn.
    std::vector<uint32_t> frame(const std::function<int64_t(uint32_t)>& passed) {
        draws_->draws.clear();
        const uint32_t from = put();
        GuestCall(0x00023AD0).args({view_}).pops(0).result(Result::None).run();
        const std::vector<PbCommand> commands = decode_pushbuffer(from, put());
        uint32_t begins = 0;
        for (const PbCommand& c : commands) {
            if (c.method == 0x17C8) begins++;
            if (c.method != 0x17D0) continue;
            bool found = false;
            for (uint32_t index = 0; index < 50; index++) {
                const uint32_t block = field(kReportBlocks + 4 * (index >> 8));
                const uint32_t slot = block + 16 * (index & 0xFF);
                if (block == 0 || ((slot & 0x0EFFFFFF) | 0x01000000) != c.data) continue;
                found = true;
                EXPECT_EQ(rd32(slot + 12), 0xFFFFFFFFu) << "armed by the library";
                const int64_t n = passed(index);
                if (n == kNever) continue;
                wr32(slot, 0x1111);
                wr32(slot + 4, 0x2222);
                wr32(slot + 8, static_cast<uint32_t>(n));
                wr32(slot + 12, 0);
            }
            EXPECT_TRUE(found) << std::hex << c.data;
        }
        EXPECT_EQ(begins, tests_expected_) << "one visibility test per point in front of the eye";
        std::vector<uint32_t> alphas;
        for (const RecordedDraw& d : draws_->draws)
            if (d.vertices.at(0).colour != 0xFF000000u) alphas.push_back(d.vertices[0].colour >> 24);
        return alphas;
    }

    std::unique_ptr<CallOrder> calls_;
    std::unique_ptr<PassStateFakes> state_;
    std::unique_ptr<DrawRecorder> draws_;
    uint32_t view_ = 0, tests_expected_ = 3;
};

TEST_F(MarkPointReports, SpritesFollowTheReportsOfTheFrameBefore) {
    // Entry 0 at the centre passes all 256 pixels of its square, entry 1
    // half off the right edge 128, entry 2's reports never complete.
    auto pixels = [](uint32_t index) -> int64_t {
        switch (index / 5) {
        case 0: return 256;
        case 1: return 128;
        default: return kNever;
        }
    };
    auto post_all = [] {
        post(0, 320.0f);
        post(1, 640.0f);
        post(2, 100.0f);
        wr32(MarkPointTable::kCount, 3);
    };
    post_all();
    EXPECT_EQ(frame(pixels), std::vector<uint32_t>{}) << "frame 1: nothing read yet";
    EXPECT_EQ(rd32(MarkPointTable::kCount), 0u);
    post_all();
    EXPECT_EQ(frame(pixels), (std::vector<uint32_t>{255, 127})) << "frame 2: frame 1's reports";
    for (uint32_t k : {0u, 1u}) EXPECT_EQ(rd8(MarkPointTable::kVisible + k), 1u);
    EXPECT_EQ(rd8(MarkPointTable::kVisible + 2), 0u);

    // Frame 3: entry 0's square is now covered (frame 2's report: none).
    post_all();
    EXPECT_EQ(frame([&](uint32_t index) -> int64_t { return index / 5 == 0 ? 0 : pixels(index); }),
              (std::vector<uint32_t>{255, 127}));
    post_all();
    EXPECT_EQ(frame(pixels), std::vector<uint32_t>{127}) << "frame 4: entry 0 hidden";
    for (uint32_t s = 0; s < 5; s++) {
        EXPECT_EQ(rd8(MarkPointTable::kPending + s), 0u) << "entry 0 forgot its reports";
        EXPECT_EQ(rd8(MarkPointTable::kPending + 10 + s), s < 4 ? 1u : 0u) << "entry 2 keeps its own";
    }
    EXPECT_EQ(rd8(MarkPointTable::kVisible + 0), 0u);
}

}  // namespace
}  // namespace vavodo_test
