// The results screen end to end: entered through its real enter, the real
// frame, draw, gauge and step timer count a planted level result up into
// the current hero's experience over frames, category by category, then
// show the rank and open the pages; an accept before that only shortens
// the steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "guest/app/game_progress.h"
#include "guest/screens/results_screen.h"
#include "logged_fakes.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using screens::ResultsScreen;
using screens::TallySteps;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kHero = 2;
constexpr uint32_t kElements = 0x426B18;
uint32_t element(uint32_t n) { return kElements + 220 * n; }

std::u16string text_of(uint32_t n) {
    std::u16string s;
    for (uint32_t a = element(n) + 0x38; rd16(a) != 0 && s.size() < 64; a += 2) s.push_back(static_cast<char16_t>(rd16(a)));
    return s;
}

class ResultsEndToEnd : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        self_ = heap(ResultsScreen::kBytes);
        ImagePlanter().roles();  // 0.0 = 0.125, 1.0 = 1.25
        ImagePlanter().cstr(0x17B4CC, "<%d>");
        ImagePlanter().f32(0x173C34, 0.8f).f32(0x173C30, 2.5f).f32(0x173C20, 0.75f).u32(0x173C2C, 0x40400000);
        ImagePlanter().f32(0x170580, 0.375f).f32(0x171338, 0.875f).f32(0x1705F8, 2.0f).f32(0x173C38, 0.3125f);
        ImagePlanter().f32(0x1702FC, 0.5f);
        ImagePlanter().u32(0x1B16E4, 53).u32(0x1B1704, 54).u32(0x1B16C4, 52).u32(0x1B16A4, 51).u32(0x1B1684, 50);
        // The steps in the order the gauge reads them: start, first, a pause,
        // then header, count and pause for the others, the rank, the close.
        const uint32_t table[14] = {0x72392, 0x724ED, 0x72E01, 0x7261A, 0x726FD, 0x72E01, 0x727F3,
                                    0x728AA, 0x72E01, 0x729F1, 0x72AA8, 0x72E01, 0x72C92, 0x72D76};
        for (uint32_t i = 0; i < 14; i++) ImagePlanter().u32(0x72E84 + 4 * i, table[i]);
        // Shown steps take 0.4 s; counting steps wait for their count; the
        // last entry ends the table.
        for (uint32_t n = 0; n < 15; n++) {
            const bool counting = n == 2 || n == 5 || n == 8 || n == 11;
            wrf(TallySteps::at(n), n == 14 ? -1.0f : counting ? 100.0f : 0.4f);
        }
        wrf(0x4B8BA0, 0.25f);
        wrf(0x4290EC, 3.0f);
        wr8(0x4AB69D, kHero);
        wrf(app::GameProgress::hero_progress(kHero) + 0x90, 500.0f);
        wr32(app::GameProgress::hero_progress(kHero) + 0x64, 7);
        for (uint32_t a : {0xD27F0u, 0xEB440u, 0xC33E0u, 0x3ED40u, 0x71780u, 0xE7940u, 0xE32A0u, 0xEC940u, 0xE8B20u,
                           0xE00E0u, 0xE01E0u, 0xE0370u, 0xE3540u, 0xE8510u, 0x71480u, 0xE0280u, 0x71350u, 0x3ECD0u,
                           0x71630u, 0x71E70u, 0x71280u, 0xD27E0u, 0x988D0u, 0xE8460u, 0xE89B0u, 0xE8960u})
            fakes_.add(a, nullptr);
        fakes_.x87(0xE86D0, [](const FakeCall&) { return 0.125; });  // the planted zero: neither side
        fakes_.add(0xD26F0, [](const FakeCall& c) { g_eax = app::GameProgress::hero_progress(c.arg(0)); return ""; });
        fakes_.add(0xC9240, nullptr, 4);
        fakes_.add(0x3EBE0, nullptr, 12);
        fakes_.add(0xE8740, [](const FakeCall&) { g_eax = 1; return ""; });
        fakes_.add(0xD2310, [](const FakeCall&) { g_eax = kHero; return ""; });
        fakes_.add(0xD2920, [](const FakeCall&) { g_eax = 2; return ""; });
        fakes_.add(0x3FA60, [](const FakeCall& c) { g_eax = 0x7000 + c.arg(0); return ""; }, 4);
        fakes_.add(0xC9150, [](const FakeCall& c) { return "append " + std::to_string(c.arg(1)); });
        fakes_.add(0xCB130, [](const FakeCall& c) { return "flag " + std::to_string(c.arg(0)); }, 8);
        fakes_.add(0xCB4C0, [](const FakeCall& c) { return "menu text " + std::to_string(c.arg(0)); }, 4);
        fakes_.add(0xC3640, [](const FakeCall& c) { g_eax = 0x900 + c.arg(0); return "sound " + std::to_string(c.arg(0)); });
        fakes_.add(0xC36E0, [](const FakeCall& c) { return "stop " + std::to_string(c.arg(0)); });
        fakes_.add(0x71250, [](const FakeCall&) { return "shorten"; });
        fakes_.add(0xE8AA0, [this](const FakeCall&) { g_eax = accept_; return ""; });
        // The fade stays as the test sets it.
        fakes_.add(0x3EC40, nullptr, 4);
    }
    void enter() {
        GuestCall(0x00071F60).ecx(self_).args({5}).pops(4).result(Result::None).run();
        // The level's result as the page set-up copies it.
        const int32_t targets[4] = {30, 20, 40, 10};
        for (uint32_t k = 0; k < 4; k++) wr32(self_ + ResultsScreen::kTargets[k], static_cast<uint32_t>(targets[k]));
        wr32(self_ + 0x404, 40);
        wr32(self_ + 0x3D4, 16);
        wr32(self_ + 0x3CC, 2);  // a tick of 1.25 * 8 = 10
    }
    uint32_t frame() {
        return GuestCall(0x00072ED0).ecx(self_).pops(0).result(Result::Al).run().eax & 0xFF;
    }
    double experience() const { return rdf(app::GameProgress::hero_progress(kHero) + 0x90); }
    int count(const std::string& event) const {
        int n = 0;
        for (const std::string& e : fakes_.events) n += e == event;
        return n;
    }

    uint32_t self_ = 0, accept_ = 0;
    screens_test::EventFakes fakes_;
};

TEST_F(ResultsEndToEnd, CountsTheLevelResultIntoTheHerosExperience) {
    enter();
    wr32(self_ + 0x3B8, 2);  // shown: the pages take input
    std::vector<double> seen;
    for (int f = 0; f < 120; f++) {
        ASSERT_EQ(frame(), 0u) << f;
        seen.push_back(experience());
    }
    // Ten at a tick, never down, to 100 more than the hero had.
    EXPECT_EQ(experience(), 600.0);
    for (size_t f = 1; f < seen.size(); f++) {
        EXPECT_GE(seen[f], seen[f - 1]) << f;
        EXPECT_LE(seen[f] - seen[f - 1], 10.0) << f;
    }
    const float targets[4] = {30, 20, 40, 10};
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rdf(self_ + ResultsScreen::kCounters[k]), targets[k]) << k;
    EXPECT_EQ(rdf(self_ + 0x3D0), 100.0f);
    EXPECT_EQ(rd32(self_ + 0x414), 14u);
    EXPECT_EQ(text_of(42), u"<100>");
    EXPECT_EQ(text_of(30), u"<30>");
    EXPECT_EQ(text_of(27), u"<10>");
    EXPECT_EQ(text_of(10), u"<607>");
    EXPECT_EQ(count("sound 2719"), 4);
    EXPECT_EQ(count("stop " + std::to_string(0x900 + 2719)), 4);
    for (const char* e : {"flag 53", "flag 54", "flag 52", "flag 51", "flag 50", "menu text 28", "menu text 29"})
        EXPECT_EQ(count(e), 1) << e;
    // Every category complete: the gauge is full.
    EXPECT_EQ(rdf(self_ + 0x3E0), 2.5f);
    // The rank is shown with its text, and the pages open.
    EXPECT_EQ(rd32(element(43) + 0x34), 0x7000u + 452);
    EXPECT_EQ(rd8(0x429030), 1u);
    for (uint32_t n = 11; n <= 30; n++) EXPECT_EQ(rd8(element(n) + 0x24), 1u) << n;
    // Accept now leaves towards the map.
    wr32(0x1BB2A4, 5);
    accept_ = 1;
    frame();
    EXPECT_EQ(rd32(self_ + 4), 10u);
    EXPECT_EQ(count("shorten"), 0);
}

TEST_F(ResultsEndToEnd, AcceptDuringTheTallyOnlyShortensTheSteps) {
    enter();
    wr32(self_ + 0x3B8, 2);
    for (int f = 0; f < 6; f++) frame();
    EXPECT_EQ(rd8(0x429030), 0u);
    accept_ = 1;
    fakes_.events.clear();
    frame();
    EXPECT_EQ(count("shorten"), 1);
    EXPECT_EQ(rd32(self_ + 4), 0u);
    EXPECT_EQ(rd32(self_ + 0x3B8), 2u);
}

}  // namespace
