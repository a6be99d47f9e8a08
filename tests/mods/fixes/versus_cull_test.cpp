// The versus arenas' view test over the real test on a view record the real
// frustum routines built (near 1, far 8, 90 degrees both ways): the answers
// at the draw's call sites, where the rule does not apply, and the log mode.
#include <string>
#include <utility>
#include <vector>

#include "../../guest/core/view_record_builder.h"
#include "hero_hook_test.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/game_progress.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kChildLoop = 0x00042D05, kWorldPass = 0x000485FA, kObjectLoop = 0x00042C09,
                   kOtherLoop = 0x00042C4E;

class VersusCull : public ViewRecordTest {
protected:
    void SetUp() override {
        ViewRecordTest::SetUp();
        reset_hero_hooks();
        mk_clock_override_for_tests([] { return s_now; });
        s_now = 10000;
        view_ = chosen();
        world(view_, matrix({1, 0, 0, 0, 1, 0, 0, 0, 1}));
        set_versus_on(1);
        wr32(fixes::kLevelNumber, 3);
    }
    void TearDown() override {
        for (const char* name : {"MK_VS_CULL", "MK_VS_CULLIN", "MK_VS_PLAINSALLIN", "MK_F79LOG", "MK_COOP", "MK_VERSUS"})
            mk_setenv(name, nullptr);
        mk_env_reset_for_tests();
        mk_clock_override_for_tests(nullptr);
        reset_hero_hooks();
        ViewRecordTest::TearDown();
    }
    static void set(const char* name) {
        mk_setenv(name, "1");
        mk_env_reset_for_tests();
    }
    // Versus on (co-op in clone mode with MK_VERSUS) or off.
    static void set_versus_on(bool on) {
        mk_setenv("MK_COOP", "clone");
        mk_setenv("MK_VERSUS", on ? "1" : nullptr);
        mk_env_reset_for_tests();
        coop_caches_reset_for_tests();
    }
    // The answer for a box from the call site `ra`: behind the camera (the
    // game answers 0), wholly inside (2) or touching the near plane (1).
    enum Box { kBehind, kInside, kPartly };
    uint32_t test(uint32_t ra, Box b) {
        const float boxes[3][6] = {{-1, -4, -1, 1, 0, 1}, {-0.5f, 3, -0.5f, 0.5f, 4, 0.5f}, {-0.5f, 1, -0.5f, 0.5f, 2, 0.5f}};
        const uint32_t l = heap(16), h = heap(16), o = heap(4);
        put4(l, boxes[b][0], boxes[b][1], boxes[b][2], 1);
        put4(h, boxes[b][3], boxes[b][4], boxes[b][5], 1);
        return GuestCall(0x000F79C0).ecx(view_).ra(ra).args({l, h, o}).pops(12).result(Result::Eax).run().eax;
    }
    static inline uint64_t s_now;
    uint32_t view_ = 0;
};

TEST_F(VersusCull, InVersusWhatTheWorldDrawsIsInView) {
    struct Case {
        uint32_t ra;
        Box box;
        uint32_t answer;
    } cases[] = {{kWorldPass, kBehind, 1}, {kObjectLoop, kBehind, 1}, {kOtherLoop, kBehind, 1},
                 {kChildLoop, kBehind, 2}, {0x00012345, kBehind, 0}, {kWorldPass, kInside, 2},
                 {kWorldPass, kPartly, 1}, {kChildLoop, kPartly, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.ra << " " << c.box);
        EXPECT_EQ(test(c.ra, c.box), c.answer);
    }
    set("MK_VS_CULLIN");
    EXPECT_EQ(test(kChildLoop, kBehind), 1u) << "the children tested";
}

TEST_F(VersusCull, TheGamesAnswersStandOutsideTheRule) {
    for (const auto& [what, ra] : std::vector<std::pair<const char*, uint32_t>>{{"versus off", kWorldPass},
                                                                                {"switch", kWorldPass},
                                                                                {"level 6", kChildLoop}}) {
        SCOPED_TRACE(what);
        set_versus_on(std::string(what) != "versus off");
        if (std::string(what) == "switch") set("MK_VS_CULL");
        if (std::string(what) == "level 6") wr32(fixes::kLevelNumber, 6);
        EXPECT_EQ(test(ra, kBehind), 0u);
        EXPECT_EQ(test(ra, kInside), 2u);
    }
    set("MK_VS_PLAINSALLIN");
    mk_setenv("MK_VS_CULL", nullptr);
    mk_env_reset_for_tests();
    EXPECT_EQ(test(kWorldPass, kBehind), 1u) << "level 6 too with the switch";
}

// The log mode counts per call site without replacing; a seventeenth site
// is not counted; every 3001 ms one line, then the counts start again.
TEST_F(VersusCull, TheLogModeCountsTheAnswersBySite) {
    set("MK_F79LOG");
    LogLines first;
    EXPECT_EQ(test(kWorldPass, kBehind), 0u) << "counted, not replaced";
    EXPECT_TRUE(first.has("[F79] out/in by caller: 0485FA:1/0\n")) << first.text();
    for (uint32_t site = 1; site <= 16; site++) test(0x00050000 + site, kInside);
    test(kWorldPass, kInside);
    test(kWorldPass, kBehind);
    s_now += 3000;
    LogLines early;
    test(kWorldPass, kBehind);
    EXPECT_EQ(early.text().find("[F79]"), std::string::npos);
    s_now += 1;
    LogLines line;
    test(kWorldPass, kBehind);
    const std::string& t = line.text();
    EXPECT_NE(t.find("[F79] out/in by caller: 0485FA:3/1 050001:0/1"), std::string::npos) << t;
    EXPECT_NE(t.find(" 05000F:0/1\n"), std::string::npos) << t;
    EXPECT_EQ(t.find("050010"), std::string::npos) << "the seventeenth site";
    s_now += 3001;
    LogLines cleared;
    test(kWorldPass, kInside);
    EXPECT_TRUE(cleared.has("[F79] out/in by caller: 0485FA:0/1 050001:0/0")) << cleared.text();
}

}  // namespace
