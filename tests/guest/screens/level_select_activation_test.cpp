// The level-select action handler: the action codes' cases (read from the
// image's permuted tables) moving the cursor, and the activation of each
// place kind with its hero, level and fade; the two inner entries nothing
// reaches.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "guest/screens/level_select.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using screens::LevelEntry;
using screens::LevelSelectScreen;

namespace VAVODO_TEST_FILE {

// A value planted as the next screen. Finding it afterwards shows that the handler chose no
// screen.
constexpr uint32_t kKept = 0x99;

class LevelSelectActions : public GuestCodeTest {
public:
    void SetUp() override {
        GuestCodeTest::SetUp();
        self_ = heap(LevelSelectScreen::kBytes);
        // Handlers in code order: neighbour 2, 3, 0, 1, activate, nothing.
        const uint32_t a[] = {0x75000, 0x75010, 0x75020, 0x75030, 0x75040, 0x75050};
        // The table order differs from the code order, so a handler that ignored the planted
        // tables and assumed an order would fail.
        const uint32_t table[] = {a[4], a[2], a[0], a[5], a[1], a[3]};
        for (uint32_t k = 0; k < 6; k++) wr32(0x751F8 + 4 * k, table[k]);
        // Each action code from 2 up picks a byte, and the byte picks a table word. Code 12 gives
        // 0 and so a[4], the activation; code 2 gives 2 and so a[0], neighbour 2; codes 6 to 11
        // give 3 and so a[5], which does nothing.
        const uint8_t index[] = {2, 4, 1, 5, 3, 3, 3, 3, 3, 3, 0};  // codes 2..12
        for (uint32_t k = 0; k < 11; k++) wr8(0x75210 + k, index[k]);
        // The kind table starts at kind 1, so kind 3 reads its third word. Kinds 0 and 5 lie
        // outside it.
        for (uint32_t k = 0; k < 4; k++) wr32(0x7521C + 4 * k, 0x75100 + 0x10 * k);
        // The order of these words is the order in which the figures are started: 2, 0, 3, 1. A
        // level with three heroes uses only the first three.
        const uint32_t figures[] = {0x75180, 0x75160, 0x75190, 0x75170};  // figures 2, 0, 3, 1
        for (uint32_t k = 0; k < 4; k++) wr32(0x7522C + 4 * k, figures[k]);
        // The table starts at place 17, so places 17, 18 and 20 open gates 3, 1 and 2. Places 16
        // and 21 fall outside and only play the sound.
        const uint32_t gates[] = {0x751D0, 0x751B0, 0x751A0, 0x751C0};  // 3, 1, 0, 2
        for (uint32_t k = 0; k < 4; k++) wr32(0x7523C + 4 * k, gates[k]);
        // This is pi as a float. It must turn up at offset 0x224 when the figures are shown for a
        // hero choice.
        wr32(0x173D9C, 0x40490FDB);
        for (uint32_t p = 0; p < 28; p++) wr32(LevelEntry::at(p), 1);
        // Each link gets a value that names its own place and direction: place 7, direction 2
        // holds 100 + 70 + 2 = 172.
        for (uint32_t p = 0; p < 28; p++)
            for (uint32_t d = 0; d < 4; d++) wr32(0x1A4114 + 20 * p + 4 * d, 100 + 10 * p + d);

        // Builds a fake that logs its address followed by its arguments and then sets the answer,
        // so a log entry can be compared as a plain list of numbers.
        auto make = [&](uint32_t address, uint32_t pops, uint32_t args) {
            auto f = std::make_unique<FakeFn>(address, pops);
            f->args(args).body([this, address](const FakeCall& c) {
                std::vector<uint32_t> v = {address};
                for (uint32_t x : c.args) v.push_back(x);
                log_.push_back(v);
                answer(address, c);
            });
            fakes_.push_back(std::move(f));
        };
        make(0x739A0, 0, 1), make(0xD2420, 0, 2), make(0x73960, 0, 0), make(0x74F20, 0, 0);
        make(0xCA960, 16, 4), make(0xD2270, 0, 0), make(0xD2300, 0, 1), make(0xD2910, 0, 1);
        make(0xC35E0, 0, 0), make(0x73930, 0, 0);
    }
    // Byte answers carry junk in the upper bits, so the handler must look at the low byte only.
    // The first answer is inverted: a place listed in closed_ is answered with 0. The hero count
    // is returned as a full word.
    void answer(uint32_t address, const FakeCall& c) {
        if (address == 0x739A0) g_eax = 0x11111100u | (closed_.count(c.arg(0)) ? 0u : 1u);
        if (address == 0xD2420) g_eax = 0x22222200u | (beaten_.count({c.arg(0), c.arg(1)}) ? 1u : 0u);
        if (address == 0x73960) g_eax = 0x33333300u | (last_ ? 1u : 0u);
        if (address == 0x74F20) g_eax = heroes_;
        // The store routine must be called on the screen itself, and the room call below on the
        // fixed object at 0x49F440.
        if (address == 0x73930) { EXPECT_EQ(c.ecx, self_); }
        if (address == 0xCA960) { EXPECT_EQ(c.ecx, 0x49F440u); }
    }
    // The handler takes the action code on the stack and pops its 4 bytes itself. Clearing the log
    // first leaves only this action's calls in it.
    void act(uint32_t code) {
        log_.clear();
        GuestCall(0x00074F70).ecx(self_).args({code}).pops(4).result(Result::None).run();
    }
    // The calls made, without the questions asked.
    std::vector<std::vector<uint32_t>> actions() const {
        // The four addresses left out are the ones that only answer questions, so the rows need to
        // list just the calls that change something.
        std::vector<std::vector<uint32_t>> out;
        for (const auto& v : log_)
            if (v[0] != 0x739A0 && v[0] != 0xD2420 && v[0] != 0x73960 && v[0] != 0x74F20) out.push_back(v);
        return out;
    }
    // Brings the screen and the answers to a known state. It empties closed_ and beaten_, so a
    // case must set its own answers after this call and not before.
    void reset(uint32_t place, uint32_t level, uint32_t kind) {
        wr32(self_ + 0x10, place);
        wr32(self_ + 0x14, level);
        wr32(LevelEntry::at(place), kind);
        // Besides the next screen, the fade state starts at 2 and the fade value at 0. An
        // activation that goes ahead changes them to 3 and 1.0.
        wr32(self_ + 4, kKept), wr32(self_ + 0x200, 2), wr32(self_ + 0x204, 0);
        // 0x7F at 0x220 is neither 0 nor 1, so an untouched start kind can be told from both
        // written values.
        wr8(self_ + 0x218, 0), wr8(self_ + 0x220, 0x7F), wr32(self_ + 0x224, 0);
        closed_.clear(), beaten_.clear();
        last_ = false;
        heroes_ = 3;
    }
    uint32_t self_ = 0;
    std::set<uint32_t> closed_;
    std::set<std::pair<uint32_t, uint32_t>> beaten_;  // (level, hero)
    bool last_ = false;
    uint32_t heroes_ = 3;
    std::vector<std::vector<uint32_t>> log_;
    std::vector<std::unique_ptr<FakeFn>> fakes_;
};

TEST_F(LevelSelectActions, MovesFollowThePlaceLinks) {
    // Codes 0, 1, 13 and 0xFFFFFFFF lie outside the index table, and 6 and 11 are inside but lead
    // to the empty handler. In each of those rows the cursor stays on place 7.
    const struct {
        uint32_t code, place;
    } cases[] = {{2, 172}, {3, 173}, {4, 170}, {5, 171}, {0, 7}, {1, 7}, {6, 7}, {11, 7}, {13, 7}, {0xFFFFFFFF, 7}};
    for (const auto& c : cases) {
        reset(7, 5, 1);
        act(c.code);
        EXPECT_EQ(rd32(self_ + 0x10), c.place) << c.code;
        // Moving the cursor asks no questions and makes no calls, so even a closed place would not
        // be looked up here.
        EXPECT_TRUE(log_.empty()) << c.code;
        EXPECT_EQ(rd32(self_ + 0x200), 2u);
    }
}

TEST_F(LevelSelectActions, ActivationByKindAndProgress) {
    using Calls = std::vector<std::vector<uint32_t>>;
    const uint32_t set_hero = 0xD2300, store = 0x73930, room = 0xCA960, sound = 0xC35E0, gate = 0xD2910;
    // Places 12, 22, 24 and 26 start a fixed hero and go straight to screen 6. Otherwise a kind 1
    // place shows the figures for a choice and leaves the next screen alone. Levels 0 and 1 are
    // refused without the last level and start hero 1 with it. A level beaten by heroes 1 to 3
    // opens again only once the last level is reached. A hero count above four, such as 6, still
    // starts four figures.
    struct Case {
        const char* name;
        uint32_t place, level, kind;
        std::function<void(LevelSelectActions&)> set;
        Calls calls;
        // In order, the fields checked at offsets 4, 0x200, 0x220 and 0x218. A refused activation
        // leaves all four as reset planted them.
        uint32_t next, fade_state, start_kind, leaving;
    } cases[] = {
        {"place 12 starts hero 4", 12, 5, 1, [](LevelSelectActions&) {}, {{set_hero, 4}, {store}}, 6, 3, 1, 1},
        {"place 22 starts hero 1", 22, 5, 1, [](LevelSelectActions&) {}, {{set_hero, 1}, {store}}, 6, 3, 1, 1},
        {"place 24 starts hero 2", 24, 5, 1, [](LevelSelectActions&) {}, {{set_hero, 2}, {store}}, 6, 3, 1, 1},
        {"place 26 starts hero 3", 26, 5, 1, [](LevelSelectActions&) {}, {{set_hero, 3}, {store}}, 6, 3, 1, 1},
        {"level beaten by all three without the last level", 5, 5, 1,
         [](LevelSelectActions& t) { t.beaten_ = {{5, 1}, {5, 2}, {5, 3}}; }, {}, kKept, 2, 0x7F, 0},
        {"level beaten by all three with the last level", 5, 5, 1,
         [](LevelSelectActions& t) { t.beaten_ = {{5, 1}, {5, 2}, {5, 3}}, t.last_ = true, t.heroes_ = 4; },
         {{room, 2, 160, 1, 0}, {room, 0, 34, 1, 0}, {room, 3, 34, 1, 0}, {room, 1, 34, 1, 0}, {store}}, kKept, 3,
         0, 1},
        {"level 2, three heroes", 5, 2, 1, [](LevelSelectActions& t) { t.beaten_ = {{2, 1}}; },
         {{room, 2, 160, 1, 0}, {room, 0, 34, 1, 0}, {room, 3, 34, 1, 0}, {store}}, kKept, 3, 0, 1},
        {"more figures than four slots", 5, 7, 1, [](LevelSelectActions& t) { t.heroes_ = 6; },
         {{room, 2, 160, 1, 0}, {room, 0, 34, 1, 0}, {room, 3, 34, 1, 0}, {room, 1, 34, 1, 0}, {store}}, kKept, 3,
         0, 1},
        {"level 0 with the last level", 0, 0, 1, [](LevelSelectActions& t) { t.last_ = true; },
         {{0xD2270}, {set_hero, 1}, {store}}, 6, 3, 1, 1},
        {"level 1 with the last level", 1, 1, 1, [](LevelSelectActions& t) { t.last_ = true; },
         {{set_hero, 1}, {store}}, 6, 3, 1, 1},
        {"level 0 without the last level", 0, 0, 1, [](LevelSelectActions&) {}, {}, kKept, 2, 0x7F, 0},
        {"level 1 without the last level", 1, 1, 1, [](LevelSelectActions&) {}, {}, kKept, 2, 0x7F, 0},
        {"unavailable place", 5, 5, 1, [](LevelSelectActions& t) { t.closed_ = {5}; }, {}, kKept, 2, 0x7F, 0},
        {"kind 0", 5, 5, 0, [](LevelSelectActions&) {}, {}, kKept, 2, 0x7F, 0},
        {"kind 5", 5, 5, 5, [](LevelSelectActions&) {}, {}, kKept, 2, 0x7F, 0},
        {"kind 2 place 17", 17, 5, 2, [](LevelSelectActions&) {}, {{gate, 3}, {sound}}, 11, 3, 0x7F, 0},
        {"kind 2 place 18", 18, 5, 2, [](LevelSelectActions&) {}, {{gate, 1}, {sound}}, 11, 3, 0x7F, 0},
        {"kind 2 place 20", 20, 5, 2, [](LevelSelectActions&) {}, {{gate, 2}, {sound}}, 11, 3, 0x7F, 0},
        {"kind 2 place 16", 16, 5, 2, [](LevelSelectActions&) {}, {{sound}}, 11, 3, 0x7F, 0},
        {"kind 2 place 21", 21, 5, 2, [](LevelSelectActions&) {}, {{sound}}, 11, 3, 0x7F, 0},
        {"kind 3", 14, 5, 3, [](LevelSelectActions&) {}, {}, kKept, 3, 0x7F, 0},
        {"kind 4", 14, 5, 4, [](LevelSelectActions&) {}, {{sound}}, kKept, 3, 0x7F, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset(c.place, c.level, c.kind);
        // The row's answers go in after reset, which would otherwise wipe them.
        c.set(*this);
        act(12);
        EXPECT_EQ(actions(), c.calls);
        EXPECT_EQ(rd32(self_ + 4), c.next);
        EXPECT_EQ(rd32(self_ + 0x200), c.fade_state);
        // 0x3F800000 is 1.0f, so the fade value is set in the rows that enter state 3 and stays 0
        // in the others.
        EXPECT_EQ(rd32(self_ + 0x204), c.fade_state == 3 ? 0x3F800000u : 0u);
        EXPECT_EQ(rd8(self_ + 0x220), c.start_kind);
        EXPECT_EQ(rd8(self_ + 0x218), c.leaving);
        // The angle is written only with start kind 0, the hero choice. A direct start with kind 1
        // leaves it at 0, as does a refusal.
        EXPECT_EQ(rd32(self_ + 0x224), c.start_kind == 0 ? 0x40490FDBu : 0u);
        EXPECT_EQ(rd32(self_ + 0x10), c.place);
    }
}

// Hero 1 has beaten level 5 and hero 2 has not, so the questions end at hero 2. Neither hero 3 nor
// the last level may be asked about.
TEST_F(LevelSelectActions, HeroTestsStopAtTheFirstHeroWhoHasNotBeatenTheLevel) {
    reset(5, 5, 1);
    beaten_ = {{5, 1}};
    act(12);
    std::vector<std::vector<uint32_t>> asked;
    for (const auto& v : log_)
        if (v[0] == 0xD2420 || v[0] == 0x73960) asked.push_back(v);
    EXPECT_EQ(asked, (std::vector<std::vector<uint32_t>>{{0xD2420, 5, 1}, {0xD2420, 5, 2}}));
    // Whether the place is open has to be the first question of all.
    EXPECT_EQ(log_.front(), (std::vector<uint32_t>{0x739A0, 5}));
}

TEST_F(LevelSelectActions, ForeignCaseWordsLeaveThroughTheIndirectJump) {
    // The jump leaves from inside the handler with the action code still on the stack, so the
    // target has to pop 4 bytes as the handler would.
    FakeFn other(0x00012340, 4);
    // Each row replaces the word that its activation reads: word 0 for code 12, word 2 for kind 3,
    // word 1 for place 18, and word 0 for the first figure shown.
    const struct {
        const char* name;
        uint32_t table, place, kind;
    } cases[] = {{"action", 0x751F8, 5, 1}, {"kind", 0x7521C + 4 * 2, 14, 3}, {"gate", 0x7523C + 4, 18, 2},
                 {"figure", 0x7522C, 5, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tables stay in place for the whole test, so the word is put back at the end of the
        // row and the next row changes only its own.
        const uint32_t saved = rd32(c.table);
        wr32(c.table, 0x00012340);
        other.calls.clear();
        reset(c.place, 5, c.kind);
        testing::internal::CaptureStderr();
        act(12);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(other.calls.size(), 1u);
        // The figure row would set this byte in a normal activation. Finding 0 shows that the code
        // after the jump did not run.
        EXPECT_EQ(rd8(self_ + 0x218), 0u);
        wr32(c.table, saved);
    }
}

// An empty fixture without the planted tables and fakes, which the unreached entries do not need.
// Googletest runs suites whose names end in DeathTest before the others.
class LevelSelectActionsDeathTest : public GuestCodeTest {};

// The activation's inner entries: nothing in the game reaches them.
TEST_F(LevelSelectActionsDeathTest, InnerEntriesAreUnreached) { expect_unreached({0x00075057, 0x00075104}); }

}  // namespace
