// The save game screen's enter: the idle state and cleared fields, the
// package's assets (the element file made without a name), the view object
// once a run by its guard byte, the element texts, fade and popup list.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "guest/screens/save_game_screen.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "screen_assets_bench.h"

using namespace vavodo_test;
using screens::SaveGameElements;

namespace VAVODO_TEST_FILE {

// Runs the enter on the shared assets bench, with the routine at 0xC3340 faked as well so that its
// calls can be counted.
class SaveGameEnter : public ScreenAssetsBench {
protected:
    std::unique_ptr<FakeFn> stop_;
    void SetUp() override {
        ScreenAssetsBench::SetUp();
        stop_ = std::make_unique<FakeFn>(0x000C3340, 0);
        // The first value must turn up as the first argument of the package call, the second as
        // the float at +0x1FC.
        ImagePlanter().u32(0x1B092C, 0x2468).f32(0x174008, 1.625f);
    }
    void enter(uint32_t previous) {
        GuestCall(0x0007D460).ecx(screen_).args({previous}).pops(4).result(Result::None).run();
    }
};

TEST_F(SaveGameEnter, StartsIdleWithTheAssetsLoaded) {
    entries_ = {{0x100, 0, 350}, {0x200, 3, 350}, {0x300, 18, 350}, {0x500, 1, 700}, {0x600, 2, 701}};
    // The fields start dirty, so a zero afterwards shows that the enter wrote it and not that the
    // memory was fresh.
    for (uint32_t off : {0x04u, 0x10u, 0x204u, 0x1F0u, 0x214u, 0x218u}) wr32(screen_ + off, 0x77);
    wr8(screen_ + 0x20C, 1);
    wr8(screen_ + 0x3F4, 1);
    wr8(0x436FCD, 1);
    wr8(0x436FCC, 1);
    wr32(0x436FC8, 4);
    wr8(0x437700, 0xFE);  // bit 0 clear: the view object is set up once
    // Two enters in one run tell the work done each time from the work done once: the lookups come
    // to 6, three an enter, but the view is placed a single time.
    for (uint32_t previous : {9u, 4u}) {
        SCOPED_TRACE(previous);
        enter(previous);
        EXPECT_EQ(rd32(screen_ + 0x210), previous);
        for (uint32_t off : {0x04u, 0x10u, 0x204u, 0x1F0u, 0x214u, 0x218u}) EXPECT_EQ(rd32(screen_ + off), 0u) << off;
        EXPECT_EQ(rd32(screen_ + 0x14), 11u);
        EXPECT_EQ(rd8(screen_ + 0x20C), 0u);
        EXPECT_EQ(rd8(screen_ + 0x3F4), 0u);
        EXPECT_EQ(rd8(0x436FCD), 0u);
        EXPECT_EQ(rd8(0x436FCC), 0u);
        EXPECT_EQ(rd32(0x436FC8), 0u);
        EXPECT_EQ(rd32(screen_ + 0x1F4), 1u);
        EXPECT_EQ(rd32(screen_ + 0x1F8), 0u);
        EXPECT_EQ(rdf(screen_ + 0x1FC), 1.625f);
        EXPECT_EQ(f_->package.calls.back().args, (std::vector<uint32_t>{0x2468, 3}));
        EXPECT_EQ(f_->info.calls.back().ecx, screen_ + 0x21C);
        EXPECT_EQ(f_->info.calls.back().arg(0), 4u);
        EXPECT_EQ(rd32(0x4AB630), 0x9100u);
        EXPECT_EQ(rd32(0x4AB630 + 12), 0x9200u);
        EXPECT_EQ(rd32(SaveGameElements::element(0) + 0xB8), 0x9100u);
        EXPECT_EQ(rd32(SaveGameElements::element(2) + 0xB8), 0x9200u);
        EXPECT_EQ(rd32(SaveGameElements::element(1) + 0x34), 0x2700000u + 69);
        EXPECT_EQ(rd32(SaveGameElements::element(3) + 0x34), 0x2700000u + 54);
        EXPECT_EQ(rd32(SaveGameElements::element(14) + 0x34), 0x2700000u + 2);
        EXPECT_EQ(f_->elements.calls.back().args, (std::vector<uint32_t>{0, 0x436FF0}));
        EXPECT_EQ(f_->room_view.calls.back().ecx, 0x436FF0u);
    }
    EXPECT_EQ(stop_->calls.size(), 2u);
    // The enter only starts the fade, at state 1 and time 0; stepping it is left to the frame.
    EXPECT_EQ(f_->step.calls.size(), 0u);
    EXPECT_EQ(f_->lookup.calls.size(), 6u);
    EXPECT_EQ(f_->elements.calls.size(), 2u);
    ASSERT_EQ(f_->place_view.calls.size(), 1u);
    EXPECT_EQ(f_->place_view.calls[0].ecx, 0x436FF0u);
    EXPECT_EQ(f_->at_exit.calls.at(0).arg(0), 0x114A00u);
    // From 0xFE to 0xFF: bit 0 is set as the guard and the other bits are kept. The second enter
    // finds it set and does not place the view again.
    EXPECT_EQ(rd8(0x437700), 0xFFu);
    // Five an enter, as many as the entries planted above.
    EXPECT_EQ(f_->restart.calls.size(), 10u);
}

}  // namespace
