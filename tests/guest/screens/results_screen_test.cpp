// The results screen's enter (from play and from elsewhere) and its gauge.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "answered_fakes.h"
#include "guest/screens/results_screen.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using screens::ResultsScreen;
using screens::TallySteps;
using Call = screens_test::AnsweredFakes::Call;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kEa = 0x4A02F8;

// Runs the real enter at 0x71F60 and records its calls in order. A logged call is the address,
// then ecx, then the stack arguments, so index 2 is the first argument. Tests fill assets_ and
// edition_ before enter(), because the fakes read both when they are called.
class ResultsEnter : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        self_ = heap(ResultsScreen::kBytes);
        // Recognisable words that the enter test looks for again: 0x1234 in the field at 0x600, 77
        // as the argument of 0xC9240, and 0x3E4CCCCD in the field at 0x3C0.
        ImagePlanter().u32(0x173C2C, 0x1234).u32(0x1A4000, 77).u32(0x173C20, 0x3E4CCCCD);
        const struct {
            // Pops is the number of stack bytes the callee removes: 12 for the three arguments of
            // 0xCAE90, or 0 where the caller cleans up. A wrong value would leave the guest stack
            // unbalanced. Args is how many arguments go into the log.
            uint32_t address, pops, args;
        } list[] = {{0xD27F0, 0, 1},  {0xEB440, 0, 0},  {0xD1BB0, 0, 0},  {0xD3C00, 0, 2},  {0xF0FA0, 0, 0},  {0xCB060, 0, 0},
                    {0xFFECB, 0, 1},  {0xCAE90, 12, 3}, {0xCB0B0, 8, 2},  {0xCB7E0, 0, 0},  {0x71970, 0, 0},
                    {0xC33E0, 0, 1},  {0x3ED40, 0, 1},  {0x71780, 0, 0},  {0xC9240, 4, 1},  {0x3EBE0, 12, 3},
                    {0xE7940, 0, 0},  {0xE32A0, 0, 0},  {0xEC940, 0, 0}};
        for (const auto& f : list) fakes_.add(f.address, f.pops, f.args);
        fakes_.answers[0xD1BB0] = [](const FakeCall&) { return 0x2222u; };
        fakes_.answers[0xF0FA0] = [this](const FakeCall&) { return edition_; };
        fakes_.package_list(&assets_);
        fakes_.picture_loader(heap(16), heap(0x40));
    }
    void enter(uint32_t previous) {
        fakes_.clear();
        GuestCall(0x00071F60).ecx(self_).args({previous}).pops(4).result(Result::None).run();
    }
    // Keeps the calls to the marked addresses in their original order, so comparing several marks
    // at once also checks how they interleave.
    std::vector<Call> of(std::set<uint32_t> marks) const {
        std::vector<Call> out;
        for (const Call& c : fakes_.log)
            if (marks.count(c[0])) out.push_back(c);
        return out;
    }
    uint32_t self_ = 0, edition_ = 1;
    screens_test::AnsweredFakes fakes_;
    std::vector<std::vector<uint32_t>> assets_;
};

// Entered from screen 5, so the scene calls must be absent although an asset is listed. Each of
// the 15 steps has its first word copied to offset 4 and its byte at 8 cleared. The word after the
// table must survive, which catches a loop that runs one step too far.
TEST_F(ResultsEnter, ResetsTheStepsFadeAndListsFromAnyScreen) {
    for (uint32_t n = 0; n < 15; n++) {
        wrf(TallySteps::at(n), 0.5f + n);
        wrf(TallySteps::at(n) + 4, 9.0f);
        wr8(TallySteps::at(n) + 8, 1);
    }
    wr32(TallySteps::at(15), 0x3456);  // the word after the table; the list ids follow it
    // Fills the screen with a nonzero pattern, so that a zero found later was really written by
    // the enter. The first word is left alone.
    for (uint32_t o = 4; o < ResultsScreen::kBytes; o += 4) wr32(self_ + o, 0x5A5A5A5A);
    assets_ = {{0x100, 1, 350}};
    enter(5);
    EXPECT_TRUE(of({0xD3C00, 0xD3A10, 0x71970, 0x102C}).empty());
    for (uint32_t n = 0; n < 15; n++) {
        EXPECT_EQ(rdf(TallySteps::at(n) + 4), 0.5f + n) << n;
        EXPECT_EQ(rd8(TallySteps::at(n) + 8), 0u) << n;
    }
    EXPECT_EQ(rd32(TallySteps::at(15)), 0x3456u);
    EXPECT_EQ(rd32(0x1A4000), 77u);
    EXPECT_EQ(rd32(self_ + 4), 0u);
    EXPECT_EQ(rd32(self_ + 0x3B0), 0u);
    EXPECT_EQ(rd8(self_ + 0x3B4), 0u);
    EXPECT_EQ(rd32(self_ + 0x3B8), 1u);
    EXPECT_EQ(rd32(self_ + 0x3BC), 0u);
    EXPECT_EQ(rd32(self_ + 0x3C0), 0x3E4CCCCDu);
    EXPECT_EQ(rd32(self_ + 0x3C8), 0u);
    EXPECT_EQ(rd32(self_ + 0x3E0), 0u);
    EXPECT_EQ(rd32(self_ + 0x414), 0u);
    EXPECT_EQ(rd32(self_ + 0x418), 0u);
    EXPECT_EQ(rd8(self_ + 0x5FC), 0u);
    EXPECT_EQ(rd32(self_ + 0x600), 0x1234u);
    std::vector<Call> got = fakes_.log;
    // Ecx is compared for five functions only; for the others it is set to 0 here, and the
    // expected list has 0 in that place.
    for (Call& c : got)
        if (c[0] != 0xEB440 && c[0] != 0x71780 && c[0] != 0xC9240 && c[0] != 0x3EBE0 && c[0] != 0xEC940) c[1] = 0;
    EXPECT_EQ(got, (std::vector<Call>{{0xD27F0, 0, 1},
                                      {0xEB440, 0x6B4550},
                                      {0xC33E0, 0, 1},
                                      {0x3ED40, 0, 2},
                                      {0x71780, self_},
                                      {0xC9240, self_ + 0x424, 77},
                                      {0x3EBE0, self_ + 0x3B8, 0, 0, 0},
                                      {0xE7940, 0},
                                      {0xE32A0, 0},
                                      {0xEC940, 0x6B4550}}));
}

// An asset is {id, slot, kind}. Kind 350 always fills its slot, 351 does so in edition 1 and 352
// in edition 2; kind 700 sets up the view, and 800 leaves its slot empty. Asset 0x100 in slot 0 is
// therefore found as 0xD100, while slot 6 stays 0 until edition 2.
TEST_F(ResultsEnter, FromPlayBuildsTheSceneAndTexts) {
    // One word more than the 43 slots is filled. The enter must clear the unused slots, but leave
    // the extra word at 0xEEEE even though asset 0x102 asks for slot 43.
    for (uint32_t k = 0; k < 44; k++) wr32(0x4AB580 + 4 * k, 0xEEEE);
    assets_ = {{0x100, 0, 350},  {0x101, 42, 350}, {0x102, 43, 350}, {0x103, 5, 351},
               {0x104, 6, 352},  {0x105, 3, 700},  {0x106, 4, 700},  {0x107, 7, 800}};
    testing::internal::CaptureStderr();
    enter(6);
    const std::string log = testing::internal::GetCapturedStderr();
    for (uint32_t k = 0; k < 43; k++) {
        const uint32_t want = k == 0 ? 0xD100 : k == 42 ? 0xD101 : k == 5 ? 0xD103 : 0;
        EXPECT_EQ(rd32(0x4AB580 + 4 * k), want) << k;
    }
    EXPECT_EQ(rd32(0x4AB580 + 4 * 43), 0xEEEEu);
    EXPECT_NE(log.find("[RESULTS] scene slot 43 beyond the 43 slots"), std::string::npos) << log;
    EXPECT_EQ(of({0xD3C00}).at(0)[2], 0x2222u);
    EXPECT_EQ(of({0xD3C00}).at(0)[3], 3u);
    // One call for each listed asset and one more, so the walk goes through the whole list,
    // including the kinds it has no use for.
    EXPECT_EQ(of({0xD3A10}).size(), assets_.size() + 1);
    // The view placed once ever, set up and its file made for each entry.
    EXPECT_EQ(of({0xCB060}), (std::vector<Call>{{0xCB060, 0x429110}}));
    EXPECT_EQ(of({0xFFECB}).at(0)[2], 0x1149C0u);
    EXPECT_EQ(of({0xCAE90, 0xCB0B0, 0xCB7E0}), (std::vector<Call>{{0xCAE90, 0x429110, 0, 0, 0},
                                                                  {0xCB0B0, kEa, 0x105, 0x429110},
                                                                  {0xCB7E0, kEa},
                                                                  {0xCAE90, 0x429110, 0, 0, 0},
                                                                  {0xCB0B0, kEa, 0x106, 0x429110},
                                                                  {0xCB7E0, kEa}}));
    EXPECT_EQ(of({0x71970}), (std::vector<Call>{{0x71970, self_}}));
    // The texts come before the rest of the enter.
    EXPECT_EQ(fakes_.log.at(fakes_.log.size() - 9)[0], 0x71970u);
    // The second enter swaps the edition, so slot 5 must be emptied and slot 6 filled. It lists a
    // kind 700 asset again, so the missing 0xCB060 and 0xFFECB calls show that the view is placed
    // once, not that no view was asked for.
    edition_ = 2;
    assets_ = {{0x103, 5, 351}, {0x104, 6, 352}, {0x105, 3, 700}};
    enter(6);
    EXPECT_EQ(rd32(0x4AB580 + 20), 0u);
    EXPECT_EQ(rd32(0x4AB580 + 24), 0xD104u);
    EXPECT_TRUE(of({0xCB060, 0xFFECB}).empty());
}

class ResultsGauge : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        self_ = heap(ResultsScreen::kBytes);
        ImagePlanter().roles();  // 0x18AC34 = 0.625, 0x18AC38 = 1.25
        ImagePlanter().f32(0x170580, 0.375f).f32(0x171338, 0.875f).f32(0x1705F8, 2.0f).f32(0x173C38, 0.3125f);
        wrf(0x4290EC, 3.0f);
        ImagePlanter().f32(0x1702FC, 0.5f);
    }
    uint32_t self_ = 0;
};

// The segments start to count at steps 2, 5, 8 and 11. A running one adds 0.375 * counter / target
// to the boundary before it: at step 8 with 2 of 4, 2 * (0.625 + 0.1875) = 1.625. A complete one
// jumps to its own boundary, so the second gives 2 * 0.625 = 1.25 and not 2 * 0.75.
TEST_F(ResultsGauge, FillsBySegmentAsTheStepsReachIt) {
    struct Case {
        const char* name;
        int32_t step;
        float counters[4];
        int32_t targets[4];
        float old;
        float value;
        bool raised, shown;
    } cases[] = {
        {"step 1", 1, {4, 4, 4, 4}, {4, 4, 4, 4}, 0.0f, 0.0f, false, true},
        {"step -1", -1, {4, 4, 4, 4}, {4, 4, 4, 4}, 0.0f, 0.0f, false, true},
        {"step 2, first half", 2, {2, 4, 4, 4}, {4, 4, 4, 4}, 0.0f, 0.375f, true, true},       // 2 * 0.375 * 2 / 4
        {"step 4, first complete", 4, {4, 4, 4, 4}, {4, 4, 4, 4}, 0.0f, 0.75f, true, true},
        {"step 4, first one short", 4, {3, 4, 4, 4}, {4, 4, 4, 4}, 0.0f, 0.5625f, true, true},
        {"step 5, second a quarter", 5, {4, 1, 4, 4}, {4, 4, 4, 4}, 0.0f, 0.9375f, true, true},  // 2 * (0.375 + 0.09375)
        {"step 5, second complete", 5, {4, 4, 0, 0}, {4, 4, 4, 4}, 0.0f, 1.25f, true, true},    // 2 * 0.625
        {"step 7, third waits", 7, {4, 4, 0, 0}, {4, 4, 4, 4}, 0.0f, 1.25f, true, true},
        {"step 8, third half", 8, {4, 4, 2, 0}, {4, 4, 4, 4}, 0.0f, 1.625f, true, true},         // 2 * (0.625 + 0.1875)
        {"step 10, fourth waits", 10, {4, 4, 4, 0}, {4, 4, 4, 4}, 0.0f, 1.75f, true, true},      // 2 * 0.875
        {"step 11, fourth none", 11, {4, 4, 4, 0}, {4, 4, 4, 4}, 0.0f, 1.75f, true, true},
        {"step 11, all complete", 11, {4, 4, 4, 4}, {4, 4, 4, 4}, 0.0f, 2.5f, true, true},       // 2 * 1.25
        {"no rise", 4, {4, 4, 4, 4}, {4, 4, 4, 4}, 0.75f, 0.75f, false, true},
        {"a fall", 4, {2, 4, 4, 4}, {4, 4, 4, 4}, 0.75f, 0.375f, false, true},
        {"below zero", 2, {-4, 0, 0, 0}, {4, 4, 4, 4}, 0.0f, -0.75f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each pass, so its call list covers this case alone.
        FakeFn after(0x00071280, 0);
        wr32(self_ + 0x414, static_cast<uint32_t>(c.step));
        for (uint32_t k = 0; k < 4; k++) {
            wrf(self_ + ResultsScreen::kCounters[k], c.counters[k]);
            wr32(self_ + ResultsScreen::kTargets[k], static_cast<uint32_t>(c.targets[k]));
        }
        wrf(self_ + 0x3E0, c.old);
        // 9.0, 0 and 7.0 are marks for "not written". The first two must change only when the
        // gauge rises above its old value, the third only when the gauge is shown.
        wrf(self_ + 0x41C, 9.0f);
        wr8(0x428BE4, 0);
        wrf(0x428BB8, 7.0f);
        GuestCall(0x000721C0).ecx(self_).pops(0).result(Result::None).run();
        EXPECT_EQ(rdf(self_ + 0x3E0), c.value);
        EXPECT_EQ(rdf(self_ + 0x41C), c.raised ? 0.3125f : 9.0f);
        EXPECT_EQ(rd8(0x428BE4), c.raised ? 1u : 0u);
        // The factor 1.5 is the planted 3.0 * 0.5, so a full gauge of 2.5 gives 3.75. A value of 0
        // is still shown, but -0.75 is not: then the mark stays and 0x71280 is not called.
        EXPECT_EQ(rdf(0x428BB8), c.shown ? 1.5f * c.value : 7.0f);
        ASSERT_EQ(after.calls.size(), c.shown ? 1u : 0u);
        if (c.shown) { EXPECT_EQ(after.calls[0].ecx, self_); }
    }
}

}  // namespace
