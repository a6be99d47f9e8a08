// The load-game screen's enter over a scripted package: the main-menu
// path's loader step and fade end, the picture handles and element file by
// code, the once-a-run view set-up, the element texts and the fade-in.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "guest/screens/load_game_screen.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "screen_assets_bench.h"

using namespace vavodo_test;
using screens::LoadGameElements;

namespace VAVODO_TEST_FILE {

// The enter routine at 0x78510 is run with the number of the previous screen, over the fakes and
// package entries that the shared bench supplies. The tests look at the calls it makes, the fields
// it resets and the picture words it fills. Entries must be set before enter(), since the package
// is walked during the call. Some set-up happens only on the first of several enters, so call
// lists that are left to grow across cases carry meaning.
class LoadGameEnter : public ScreenAssetsBench {
protected:
    void SetUp() override {
        ScreenAssetsBench::SetUp();
        ImagePlanter().u32(0x1AC914, 0x1357).f32(0x173E70, 2.75f);
    }
    void enter(uint32_t previous) {
        GuestCall(0x00078510).ecx(screen_).args({previous}).pops(4).result(Result::None).run();
    }
};

// Only previous screen 4 takes the loader step and starts the music. If the step's low byte is
// set, the fade end is skipped: 0xFFFFFF00 still counts as zero and the fade end is called.
TEST_F(LoadGameEnter, FromTheMainMenuOnly) {
    struct Case {
        const char* name;
        uint32_t previous, step;
        size_t steps, fade_ends, music;
    } cases[] = {
        {"main menu, step reports nothing", 4, 0xFFFFFF00, 1, 1, 1},
        {"main menu, step reports", 4, 1, 1, 0, 1},
        {"another screen", 5, 0, 0, 0, 0},
        {"screen 3", 3, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Just these three lists are emptied for each case. The others add up over the four enters
        // and are checked after the loop.
        for (FakeFn* f : {&f_->step, &f_->fade_end, &f_->music}) f->calls.clear();
        f_->step.returns_eax(c.step);
        // 0x77 makes a field the routine forgot to clear visible, since a fresh block might hold
        // zero already.
        for (uint32_t off : {0x04u, 0x10u, 0x204u, 0x1F0u, 0x208u, 0x218u, 0x21Cu}) wr32(screen_ + off, 0x77);
        wr8(screen_ + 0x20C, 1);
        wr8(screen_ + 0x3F8, 1);
        enter(c.previous);
        EXPECT_EQ(f_->step.calls.size(), c.steps);
        if (c.steps) { EXPECT_EQ(f_->step.calls[0].ecx, 0x6B9AC0u); }
        EXPECT_EQ(f_->fade_end.calls.size(), c.fade_ends);
        ASSERT_EQ(f_->music.calls.size(), c.music);
        if (c.music) { EXPECT_EQ(f_->music.calls[0].args, (std::vector<uint32_t>{0, 1})); }
        for (uint32_t off : {0x04u, 0x10u, 0x204u, 0x1F0u, 0x208u, 0x218u, 0x21Cu}) EXPECT_EQ(rd32(screen_ + off), 0u) << off;
        // The screen starts in state 5 with its fade in phase 1, zero time elapsed and the planted
        // length of 2.75.
        EXPECT_EQ(rd32(screen_ + 0x14), 5u);
        EXPECT_EQ(rd8(screen_ + 0x20C), 0u);
        EXPECT_EQ(rd8(screen_ + 0x3F8), 0u);
        EXPECT_EQ(rd32(screen_ + 0x1F4), 1u);
        EXPECT_EQ(rd32(screen_ + 0x1F8), 0u);
        EXPECT_EQ(rdf(screen_ + 0x1FC), 2.75f);
        EXPECT_EQ(f_->fade_colour.calls.back().ecx, screen_ + 0x1F4);
        EXPECT_EQ(f_->fade_colour.calls.back().args, (std::vector<uint32_t>{0, 0, 0}));
        EXPECT_EQ(f_->info.calls.back().ecx, screen_ + 0x220);
        EXPECT_EQ(f_->info.calls.back().arg(0), 6u);
    }
    EXPECT_EQ(f_->package.calls[0].args, (std::vector<uint32_t>{0x1357, 3}));
    // Four enters make one call here and one exit registration, so the view is set up behind a
    // flag that lasts beyond a single enter.
    EXPECT_EQ(f_->place_view.calls.size(), 1u);  // once a run
    ASSERT_EQ(f_->at_exit.calls.size(), 1u);
    EXPECT_EQ(f_->at_exit.calls[0].arg(0), 0x1149E0u);
    EXPECT_EQ(f_->place_view.calls[0].ecx, 0x432010u);
    EXPECT_EQ(f_->loading_off.calls.size(), 4u);
    EXPECT_EQ(f_->timing.calls.size(), 4u);
}

TEST_F(LoadGameEnter, PackageEntriesByCode) {
    // The third number is the code and the second the index. Code 350 stores a picture and code
    // 700 loads the element file. The neighbours 349 and 351 show that the match is exact, and
    // index 18 lies one past the last of the 18 words.
    entries_ = {{0x100, 0, 350}, {0x200, 3, 350}, {0x300, 17, 350}, {0x400, 18, 350},
                {0x500, 1, 700}, {0x600, 5, 349}, {0x700, 2, 351}};
    // A nineteenth word is planted to catch a write past the table. The first 18 are zeroed by the
    // routine before it fills any, which the expected zeros confirm.
    for (uint32_t k = 0; k < 19; k++) wr32(0x4AB630 + 4 * k, 0xAAAA);
    enter(5);
    std::vector<uint32_t> words;
    for (uint32_t k = 0; k < 19; k++) words.push_back(rd32(0x4AB630 + 4 * k));
    std::vector<uint32_t> want(18, 0);
    want[0] = 0x9100;
    want[3] = 0x9200;
    want[17] = 0x9300;
    want.push_back(0xAAAA);  // past the 18 words: the value 18 is refused
    EXPECT_EQ(words, want);
    ASSERT_EQ(f_->lookup.calls.size(), 4u);
    EXPECT_EQ(f_->lookup.calls[0].args, (std::vector<uint32_t>{0x100, 0, 0}));
    ASSERT_EQ(f_->elements.calls.size(), 1u);
    EXPECT_EQ(f_->elements.calls[0].args, (std::vector<uint32_t>{0x500, 0x432010}));
    EXPECT_EQ(f_->elements.calls[0].ecx, 0x4A02F8u);
    ASSERT_EQ(f_->room_view.calls.size(), 2u);
    EXPECT_EQ(f_->room_view.calls[0].ecx, 0x49F4C0u);
    EXPECT_EQ(f_->room_view.calls[1].ecx, 0x432010u);
    // The view has to be prepared before the element file is loaded, because that load is given
    // the same view, 0x432010.
    EXPECT_LT(f_->room_view.calls[1].seq, f_->elements.calls[0].seq);
    // The count is asked again before every step: seven entries make seven passing tests and one
    // that ends the loop.
    EXPECT_EQ(f_->count.calls.size(), entries_.size() + 1);

    EXPECT_EQ(rd32(LoadGameElements::element(0) + 0xB8), 0x9100u);
    // Element 2 shows picture word 3, not word 2, so its handle comes from the entry whose first
    // word is 0x200.
    EXPECT_EQ(rd32(LoadGameElements::element(2) + 0xB8), 0x9200u);
    EXPECT_EQ(rd32(LoadGameElements::element(1) + 0x34), 0x2700000u + 70);
    EXPECT_EQ(rd32(LoadGameElements::element(3) + 0x34), 0x2700000u + 53);
    EXPECT_EQ(rd32(LoadGameElements::element(14) + 0x34), 0x2700000u + 2);
    ASSERT_EQ(f_->restart.calls.size(), 5u);
    for (uint32_t k = 0; k < 5; k++) EXPECT_EQ(f_->restart.calls[k].arg(0), 34 + k);
    EXPECT_EQ(f_->texts_on.calls.size(), 1u);
    // The texts are switched on before elements 34 to 38 are restarted.
    EXPECT_LT(f_->texts_on.calls[0].seq, f_->restart.calls[0].seq);
}

// Without a code-350 entry the picture words and E0, E2 handles stay 0.
TEST_F(LoadGameEnter, NoPicturesLeavesZeroHandles) {
    entries_ = {{0x500, 1, 700}};
    for (uint32_t k = 0; k < 18; k++) wr32(0x4AB630 + 4 * k, 0xAAAA);
    // A nonzero start value proves that the zero handle is really written and not just left over.
    wr32(LoadGameElements::element(0) + 0xB8, 5);
    wr32(LoadGameElements::element(2) + 0xB8, 5);
    enter(8);
    for (uint32_t k = 0; k < 18; k++) EXPECT_EQ(rd32(0x4AB630 + 4 * k), 0u) << k;
    EXPECT_EQ(rd32(LoadGameElements::element(0) + 0xB8), 0u);
    EXPECT_EQ(rd32(LoadGameElements::element(2) + 0xB8), 0u);
}

}  // namespace
