// The test switches of the extra player's closing phases over the test
// clock: each one-shot test at its time and once per level, per slot state
// or in the run; values missing a separator wait; the end-state test with
// and without a manager; downs with three extra players; the prop test's
// scan, choice, hit and status line; the ammunition watch; the upgrade list;
// the every-frame lock and health tests. The guest calls (the end-state
// setter, the set-position method, the prop hit) are recording fakes.
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "coop_test.h"
#include "mods/coop/closing_tests.h"
#include "mods/coop/coop_downs.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/placement.h"
#include "runtime/guest_args.h"
#include "runtime/guest_context.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Offsets into a character. The word at kAmmo holds two 16-bit values: the count in the low half,
// the maximum in the high half, so tests that change only the count use 16-bit access.
constexpr uint32_t kPos = 0xF0, kCopy90 = 0x90, kHealth = 0x2FC, kMaximum = 0x300, kAmmo = 0x304;
// kBodyLock and kBodyPos are offsets into the block that the character's kBody word points to, not
// into the character itself; kState is again the character's own.
constexpr uint32_t kBody = 0x494, kBodyLock = 0x98, kBodyPos = 0xE8, kState = 0x408;
constexpr uint32_t kManagerWord = 0x008D2484, kLevelNumber = 0x001BB2A4;
constexpr uint32_t kCheckpointId = 0x001BB354, kCheckpointWord = 0x001BB360;
constexpr uint32_t kUpgrades = 0x004AC5B0, kScreen = 0x004AD050;
// The hero class table's set-position slot, planted with another character
// method of three stack arguments for a fake (the game's own is 0x000865D0).
constexpr uint32_t kSetPositionSlot = 0x001741C0 + 0x28, kFakeSetPosition = 0x000864B0;
constexpr uint32_t kEndState = 0x000F1230, kPropHit = 0x00091920;

// Keeps the newline. Text with no newline gives an empty string, because npos + 1 wraps to 0.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n') + 1); }
// Reads from a host-side saved image such as coop_s2, where the guest accessors do not apply;
// memcpy keeps the read valid at any alignment.
float image_float(const unsigned char* image, uint32_t at) {
    float f;
    std::memcpy(&f, image + at, 4);
    return f;
}
uint32_t image_word(const unsigned char* image, uint32_t at) {
    uint32_t v;
    std::memcpy(&v, image + at, 4);
    return v;
}
// Writes only the main position, not the copy at kCopy90, so a later check of that copy shows what
// the tested code wrote.
void put_pos(uint32_t c, float x, float y, float z) {
    wrf(c + kPos, x);
    wrf(c + kPos + 4, y);
    wrf(c + kPos + 8, z);
}
// Compares floats exactly, so callers must pass values computed the same way as the tested code
// computes them. The offset is printed in hex to tell the copies apart in a failure.
void expect_pos(uint32_t c, uint32_t at, float x, float y, float z) {
    EXPECT_EQ(rdf(c + at), x) << std::hex << at;
    EXPECT_EQ(rdf(c + at + 4), y) << std::hex << at;
    EXPECT_EQ(rdf(c + at + 8), z) << std::hex << at;
}

// Shared fixture: player 1 and two extra players in slots 0 and 1, with a planted level record and
// manager. Slot 0 is the live slot between steps; a test that switches slots has to switch back.
class CoopClosingTests : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        // An odd clock: the take-over's clock OR 1 is the clock itself.
        now() = 50001;
        set_coop_mode(3);
        set_players(3);
        fakes();
        plant();
    }
    void TearDown() override {
        hit_.reset();
        end_.reset();
        set_pos_.reset();
        CoopTest::TearDown();
    }
    // Called again for each table case, which also brings the call counts back to 0. The old fakes
    // go first because assigning a new unique_ptr would build the second fake at an address while
    // the first still held it. The second constructor argument is the bytes of stack arguments: 12
    // for three words, 4 for one.
    void fakes() {
        hit_.reset();
        end_.reset();
        set_pos_.reset();
        set_pos_ = std::make_unique<FakeFn>(kFakeSetPosition, 12);
        // The tested move reaches the method through the class table, so the slot has to point at
        // the fake's address.
        wr32(kSetPositionSlot, kFakeSetPosition);
        end_ = std::make_unique<FakeFn>(kEndState, 4);
        hit_ = std::make_unique<FakeFn>(kPropHit, 4);
    }
    // Player 1 and two extra players who took over at the clock; the level's
    // manager, record and words.
    void plant() {
        character_plan plan;
        plan.role = 1;
        plan.x = 1, plan.y = 2, plan.z = 3;
        plan.health = 80, plan.maximum = 250;
        p1_ = plant_character(plan);
        coop_first_char = p1_;
        wr32(kPlayer, p1_);
        // The extra players stand at x 5 and 6 with player 1's y and z. Slot 0's player is
        // therefore exactly 4.0 from player 1, the distance the ammunition lines expect.
        for (int s = 0; s < 2; s++) {
            plan.x = 5.0f + static_cast<float>(s);
            px_[s] = plant_character(plan);
            take_by_hand(s, px_[s]);
            coop_slot_set(s);
            // Set while slot s is live, so each slot state gets its own take-over time. Setting
            // the low bit keeps the time from ever being 0, which stands for no take-over yet.
            // With an even clock t0_ lies one millisecond ahead of now(), which is why at() counts
            // from t0_.
            coop_p2_t0 = t0_ = static_cast<uint32_t>(now()) | 1u;
        }
        coop_slot_set(0);
        // Allocated once and kept when plant() runs again: the case table puts record_'s address
        // into an expected log line when the table is built, before the loop replants, so the
        // address must not change.
        if (!record_) record_ = guest_ram(0x400);
        if (!manager_) manager_ = guest_ram(0x5000);
        coop_rec_addr = record_;
        // The fraction is deliberate test data: a checkpoint stores 1234 as an integer, while the
        // watch keeps 1234.9.
        wrf(record_ + 0x90, 1234.9f);
        wr32(record_ + 0x6C, 4321);
        wr32(record_ + 0x78, 6);
        wr32(kManagerWord, manager_);
        wr32(kLevelNumber, 7);
        wr32(kCheckpointId, 3);
    }
    // Sets the clock to ms after the take-over, not to an absolute time.
    void at(int64_t ms) { now() = t0_ + static_cast<uint64_t>(ms); }
    // Returns just the lines logged while fn runs, so lines from planting or earlier steps never
    // reach a comparison.
    static std::string logged(const std::function<void()>& fn) {
        LogLines log;
        fn();
        return log.text();
    }
    // Runs fn with another slot live and puts slot 0 back, since the fixture's other steps read
    // the live slot's state.
    static std::string in_slot(int slot, void (*fn)()) {
        return logged([&] {
            coop_slot_set(slot);
            fn();
            coop_slot_set(0);
        });
    }

    // px_[0] is the player the logs call player 2, in slot 0; px_[1] is player 3, in slot 1. t0_
    // serves both slots, as the clock stands still while they are planted.
    uint32_t p1_ = 0, px_[2] = {}, record_ = 0, manager_ = 0, t0_ = 0;
    std::unique_ptr<FakeFn> set_pos_, end_, hit_;
};

// How a test's flag is renewed. Level: again after coop_level_n changes, with a flag in each slot
// state. Slot: once in each slot state, whatever the level. Run: once altogether, so a second slot
// does not fire it either.
enum class Once { Level, Slot, Run };

// Drives each switch through the same steps: silent a millisecond early, acting on time, silent
// five seconds later, then tried on a new level and in the second slot. The counts expected in
// those last steps follow from the case's Once value.
TEST_F(CoopClosingTests, EachTestFiresAtItsTimeOnceAsTabled) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> switches;
        void (*fn)();
        // Usually the switch's own time, as the comparison includes it. The test that sets player
        // 1's health to 0 acts only after its time: with 6000 it is silent at 6000 and acts at
        // 6001.
        int64_t ms;  // the first time after the take-over it acts
        Once once;
        // The whole output of the first firing. Later steps count only its first line, so other
        // lines the function may log do not disturb them.
        std::string log;
        std::function<void()> effect;
    };
    // The effect lambdas read the fixture's members when they run, so they see the characters
    // planted for their own case, although the table is built before the loop.
    const Case cases[] = {
        {"end state", {{"MK_COOP_TESTEND", "2000:5"}}, coop_test_end, 2000, Once::Level,
         "[COOPEND] test: EndMission(5), level [1BB2A4] 7\n",
         [&] {
             // The assertion leaves the lambda when no call was recorded, so the next line never
             // indexes an empty list.
             ASSERT_EQ(end_->count(), 1u);
             const FakeCall call = end_->recorded()[0];
             EXPECT_EQ(call.arg(0), 5u);
             EXPECT_EQ(call.ecx, manager_);
             EXPECT_EQ(call.ra, kEndState);
         }},
        {"player 1 moved", {{"MK_COOP_P1GOTO", "12.5,-3.3,1500"}, {"MK_COOP_P1GOTOZ", "4"}}, coop_test_p1_goto,
         1500, Once::Level, "[COOPGOTO] test: player 1 put at 12.5 -3.3 4.0\n",
         [&] {
             // The third field of the P1GOTO value is the time, 1500; the height 4 comes from the
             // separate P1GOTOZ switch.
             expect_pos(p1_, kPos, 12.5f, -3.3f, 4.0f);
             expect_pos(p1_, kCopy90, 12.5f, -3.3f, 4.0f);
             EXPECT_EQ(set_pos_->count(), 0u) << "only the words";
         }},
        {"player 2 moved", {{"MK_COOP_P2GOTO", "7,8.25,2500"}}, coop_test_p2_goto, 2500, Once::Level,
         "[COOPGOTO] test: player 2 put at 7.0 8.2 3.0\n",
         [&] {
             // The move has to reach every copy of the position, in the character and in its body.
             // 8.25 lies halfway between two printable tenths: the log shows 8.2, while the words
             // keep 8.25.
             for (uint32_t at : {kPos, kCopy90, 0x628u, 0x140u, 0x130u}) expect_pos(px_[0], at, 7.0f, 8.25f, 3.0f);
             expect_pos(rd32(px_[0] + kBody), kBodyPos, 7.0f, 8.25f, 3.0f);
             EXPECT_EQ(coop_goto_t, (t0_ + 2500u) | 1u);
             ASSERT_EQ(set_pos_->count(), 1u);
             const FakeCall call = set_pos_->recorded()[0];
             EXPECT_EQ(call.ecx, px_[0]);
             EXPECT_EQ(call.ra, 0x000D19A2u);
             // The three floats travel as raw 32-bit words on the guest stack, in x, y, z order.
             EXPECT_EQ(call.args, (std::vector<uint32_t>{vavodo_bits(7.0f), vavodo_bits(8.25f), vavodo_bits(3.0f)}));
         }},
        {"checkpoint", {{"MK_COOP_TESTCKPT", "1000"}}, coop_test_ckpt, 1000, Once::Slot,
         "[CHECKPT] test: a checkpoint taken (id 3, player 1's level experience 1234)\n",
         [&] { EXPECT_EQ(rd32(kCheckpointWord), 1234u); }},
        {"both experiences", {{"MK_COOP_TESTXP12", "500,250,7,9"}}, coop_test_xp12, 3000, Once::Slot,
         "[COOPEXP] test: player 2's +0x98 7, +0x9C 9\n"
         "[COOPEXP] test: level experience set: player 1 500, player 2 250\n",
         [&] {
             // Player 1's value lands in the live guest record, player 2's in the record inside
             // the saved image coop_s2. The last two fields, 7 and 9, are stored there as
             // integers, not floats.
             EXPECT_EQ(rdf(record_ + 0x90), 500.0f);
             EXPECT_EQ(image_float(coop_s2, kCoopRecordAt + 0x90), 250.0f);
             EXPECT_EQ(image_word(coop_s2, kCoopRecordAt + 0x98), 7u);
             EXPECT_EQ(image_word(coop_s2, kCoopRecordAt + 0x9C), 9u);
         }},
        {"both experiences again", {{"MK_COOP_TESTXP12B", "600"}}, coop_test_xp12b, 9000, Once::Slot,
         "[COOPEXP] test: level experience set again: player 1 600, player 2 0\n",
         [&] {
             EXPECT_EQ(rdf(record_ + 0x90), 600.0f);
             // The value "600" has no second field, so player 2's experience becomes 0 rather than
             // keeping what it was.
             EXPECT_EQ(image_float(coop_s2, kCoopRecordAt + 0x90), 0.0f);
         }},
        {"player 1's experience", {{"MK_COOP_TESTEXP1", "777.5"}}, coop_test_exp1, 3000, Once::Level,
         "[COOPEXP] test: player 1's level experience set to 777.5 (record " + hex_word(record_) +
             ": experience 4321, level 6)\n",
         [&] { EXPECT_EQ(rdf(record_ + 0x90), 777.5f); }},
        {"ammunition", {{"MK_COOP_TESTAMMO", "30,12"}}, coop_test_ammo, 5000, Once::Level,
         "[COOPAMMO] test: ammo set P1 30 P2 12\n",
         [&] {
             EXPECT_EQ(rd16(p1_ + kAmmo), 30u);
             EXPECT_EQ(rd16(px_[0] + kAmmo), 12u);
         }},
        {"player 1 down", {{"MK_COOP_TESTDOWN", "4000"}}, coop_test_down, 4000, Once::Level,
         "[COOPDEATH] test: player 1 down\n"
         "[COOPDEATH] P1 down (P2 alive): held at 1 health, respawn in 30000 ms\n",
         [&] {
             EXPECT_EQ(coop_down[0], 1);
             EXPECT_EQ(rd32(p1_ + kHealth), 1u);
         }},
        {"upgrades", {{"MK_COOP_TESTUPG", "2:5,4:79"}}, coop_test_upg, 0, Once::Slot,
         "[COOPMOVES] test: hero 2's upgrade 5 bought\n[COOPMOVES] test: hero 4's upgrade 79 bought\n",
         [&] {
             // Each hero has 80 one-byte upgrades, indexed by the hero number itself: 2:5 is byte
             // 165 and 4:79 is byte 399, the last of hero 4.
             EXPECT_EQ(rd8(kUpgrades + 80 * 2 + 5), 1u);
             EXPECT_EQ(rd8(kUpgrades + 80 * 4 + 79), 1u);
         }},
        {"player 1's health to 0", {{"MK_COOP_TESTP1ZERO", "6000"}}, coop_test_p1_zero, 6001, Once::Run,
         "[COOPDEATH] test: player 1's health to 0\n", [&] { EXPECT_EQ(rd32(p1_ + kHealth), 0u); }},
        {"player 1's health", {{"MK_COOP_TESTHP1", "1000:55"}}, coop_test_hp1, 1000, Once::Slot,
         "[COOPDEATH] test: P1 health set to 55\n", [&] { EXPECT_EQ(rd32(p1_ + kHealth), 55u); }},
        {"player 2's health", {{"MK_COOP_TESTHP2", "1000:-66"}}, coop_test_hp2, 1000, Once::Slot,
         "[COOPDEATH] test: P2 health set to -66\n",
         [&] {
             // Read as signed: a negative health is stored as given, neither clamped to 0 nor
             // refused.
             EXPECT_EQ(static_cast<int32_t>(rd32(px_[0] + kHealth)), -66);
             EXPECT_EQ(rd32(p1_ + kHealth), 80u);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The reset renews the one-shot flags, and planting follows it so that the case starts
        // from fresh slot states.
        coop_reset_for_tests();
        fakes();
        plant();
        for (const auto& [name, value] : k.switches) set_switch(name, value);
        // A test with time 0 acts at the take-over itself, so it has no earlier moment to check.
        if (k.ms > 0) {
            at(k.ms - 1);
            EXPECT_EQ(logged(k.fn), "") << "one millisecond early";
        }
        at(k.ms);
        EXPECT_EQ(logged(k.fn), k.log);
        k.effect();
        const std::string line = first_line(k.log);
        now() += 5000;
        EXPECT_EQ(count_of(logged(k.fn), line), 0u) << "once";
        // Only Level tests fire again in slot 0. Slot 1 has not run yet, so Level and Slot tests
        // each fire there once, and the second call in that slot must be silent.
        coop_level_n++;
        EXPECT_EQ(count_of(logged(k.fn), line), k.once == Once::Level ? 1u : 0u) << "a new level";
        EXPECT_EQ(count_of(in_slot(1, k.fn), line), k.once == Once::Run ? 0u : 1u) << "player 3's own flag";
        EXPECT_EQ(count_of(in_slot(1, k.fn), line), 0u) << "player 3's once";
        // A null value removes the switch, so no case runs with an earlier one's settings, such as
        // the height for player 1.
        for (const auto& sw : k.switches) set_switch(sw.first, nullptr);
    }
}

// A take-over time of 0 must hold back these tests even when their own time is long past.
TEST_F(CoopClosingTests, NothingBeforeTheTakeOver) {
    const std::pair<const char*, void (*)()> tests[] = {
        {"MK_COOP_TESTEND", coop_test_end},   {"MK_COOP_P1GOTO", coop_test_p1_goto},
        {"MK_COOP_P2GOTO", coop_test_p2_goto}, {"MK_COOP_TESTCKPT", coop_test_ckpt},
        {"MK_COOP_TESTHP1", coop_test_hp1},   {"MK_COOP_TESTDOWN", coop_test_down},
    };
    // Matched to the tests by index. Each value is well formed with time 0, so only the missing
    // take-over can keep the test silent.
    const char* const values[] = {"0:5", "1,2,0", "1,2,0", "0", "0:5", "0"};
    coop_p2_t0 = 0;
    for (size_t i = 0; i < std::size(tests); i++) {
        SCOPED_TRACE(tests[i].first);
        set_switch(tests[i].first, values[i]);
        now() += 100000;
        EXPECT_EQ(logged(tests[i].second), "");
    }
    EXPECT_EQ(end_->count(), 0u);
}

// A malformed value must neither act nor use up the one shot: the corrected value then fires at
// the same clock time. In "1,2,3" the 3 is the time in milliseconds; the 3.0 in the log is the
// height the characters were planted at.
TEST_F(CoopClosingTests, AValueMissingItsSeparatorWaits) {
    struct Case {
        const char* name;
        const char* waiting;
        const char* good;
        void (*fn)();
        const char* line;
    };
    const Case cases[] = {
        {"MK_COOP_TESTEND", "2000", "2000:5", coop_test_end, "[COOPEND] test: EndMission(5), level [1BB2A4] 7\n"},
        {"MK_COOP_TESTEND", "2000;5", "2000:5", coop_test_end, "[COOPEND] test: EndMission(5), level [1BB2A4] 7\n"},
        {"MK_COOP_TESTHP1", "1000", "1000:55", coop_test_hp1, "[COOPDEATH] test: P1 health set to 55\n"},
        {"MK_COOP_TESTHP2", "1000 66", "1000:66", coop_test_hp2, "[COOPDEATH] test: P2 health set to 66\n"},
        {"MK_COOP_P1GOTO", "1,2", "1,2,3", coop_test_p1_goto, "[COOPGOTO] test: player 1 put at 1.0 2.0 3.0\n"},
        {"MK_COOP_P2GOTO", "1;2;3", "1,2,3", coop_test_p2_goto, "[COOPGOTO] test: player 2 put at 1.0 2.0 3.0\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.name) + " " + k.waiting);
        coop_reset_for_tests();
        fakes();
        plant();
        set_switch(k.name, k.waiting);
        // Far past the time in any of the values, so the format alone explains the silence.
        at(100000);
        EXPECT_EQ(logged(k.fn), "");
        EXPECT_EQ(end_->count() + set_pos_->count(), 0u);
        set_switch(k.name, k.good);
        EXPECT_EQ(logged(k.fn), k.line) << "still waiting, so it acts at once";
        set_switch(k.name, nullptr);
    }
}

// Tries each condition alone with the time already past. A refused attempt leaves the shot unused,
// so the final call still fires once they all hold.
TEST_F(CoopClosingTests, EndTestWaitsForAManagerPlayerOneAndNoContextAndKeepsRegisters) {
    set_switch("MK_COOP_TESTEND", "2000:3");
    at(2500);
    wr32(kManagerWord, 0xFFFF);
    EXPECT_EQ(logged(coop_test_end), "") << "no manager";
    wr32(kManagerWord, 0x88000000);
    EXPECT_EQ(logged(coop_test_end), "") << "beyond the valid range";
    wr32(kManagerWord, manager_);
    wr32(kPlayer, px_[0]);
    EXPECT_EQ(logged(coop_test_end), "") << "the guest player is not player 1";
    wr32(kPlayer, p1_);
    coop_depth = 1;
    EXPECT_EQ(logged(coop_test_end), "") << "a context live";
    coop_depth = 0;
    EXPECT_EQ(end_->count(), 0u);
    // Three different values, so a register restored from the wrong one would show. The fake
    // clears all three during the call, which means the tested code has to save and restore them
    // itself.
    g_eax = 0x1111, g_ecx = 0x2222, g_edx = 0x3333;
    const uint32_t esp = g_esp;
    end_->body([](const FakeCall&) { g_eax = g_ecx = g_edx = 0; });
    EXPECT_EQ(logged(coop_test_end), "[COOPEND] test: EndMission(3), level [1BB2A4] 7\n");
    EXPECT_EQ(g_eax, 0x1111u);
    EXPECT_EQ(g_ecx, 0x2222u);
    EXPECT_EQ(g_edx, 0x3333u);
    EXPECT_EQ(g_esp, esp);
    ASSERT_EQ(end_->count(), 1u);
    EXPECT_EQ(end_->recorded()[0].ecx, manager_);
    // Inside the call the stack is 8 bytes lower: 4 for the single argument and 4 for the return
    // address.
    EXPECT_EQ(end_->recorded()[0].esp, esp - 8);
}

// The value "3000,4000" downs player 1 at the first time and player 2 at the second. With three
// extra players each slot state acts once, giving three lines; with the player-2-only switch there
// is one.
TEST_F(CoopClosingTests, DownTestDownsPlayerOneOncePerSlotStepUnlessPlayerTwoOnly) {
    set_players(4);
    const uint32_t third = plant_character(9, 9, 1);
    take_by_hand(2, third);
    coop_slot_set(2);
    // The same take-over time as the other slots, so all three reach 3999 and 4000 together.
    coop_p2_t0 = t0_;
    coop_slot_set(0);
    // The cast gives both list elements the type const char*; a bare nullptr beside a string would
    // leave the braced list without a single element type.
    for (const char* only : {static_cast<const char*>(nullptr), "1"}) {
        SCOPED_TRACE(only ? "player 2 only" : "every slot");
        // Makes the per-level flags fire again for the second round.
        coop_level_n++;
        coop_down[0] = 0;
        set_switch("MK_COOP_TESTDOWN_P2ONLY", only);
        set_switch("MK_COOP_TESTDOWN", "3000,4000");
        at(3999);
        std::string text;
        for (int s = 0; s < 3; s++) text += in_slot(s, coop_test_down);
        EXPECT_EQ(count_of(text, "[COOPDEATH] test: player 1 down\n"), only ? 1u : 3u);
        EXPECT_EQ(count_of(text, "[COOPDEATH] test: player 2 down\n"), 0u);
        coop_down[0] = 0;  // player 1 up again: no game over begins
        at(4000);
        text.clear();
        for (int s = 0; s < 3; s++) text += in_slot(s, coop_test_down);
        EXPECT_EQ(count_of(text, "[COOPDEATH] test: player 1 down\n"), 0u);
        EXPECT_EQ(count_of(text, "[COOPDEATH] test: player 2 down\n"), only ? 1u : 3u);
    }
    EXPECT_EQ(rd32(px_[0] + kHealth), 1u) << "the live slot's player";
}

// --- the prop test --------------------------------------------------------------------------

class CoopClosingProps : public CoopClosingTests {
protected:
    void SetUp() override {
        CoopClosingTests::SetUp();
        put_pos(p1_, 0, 0, 3);
        // 0.6 and 0.8 form a vector of length 1, so 1.5 units along it is an offset of exactly 0.9
        // and 1.2.
        wrf(px_[0] + 0x70, 0.6f);
        wrf(px_[0] + 0x74, 0.8f);
        coop_nwobjs = 0;
    }
    // Plants an object and appends it to the scanned list, so the order of calls is the order of
    // scanning and of the log. The copy loop writes no terminator: names must be shorter than 0x40
    // bytes and rely on zero bytes after them in the block.
    uint32_t prop(const char* name, uint32_t role, int32_t health, float x, float y, float z,
                  uint32_t klass = kWeaponClass) {
        const uint32_t o = guest_ram(0x800);
        const uint32_t text = guest_ram(0x40);
        for (size_t i = 0; name[i]; i++) wr8(text + static_cast<uint32_t>(i), static_cast<uint8_t>(name[i]));
        wr32(o, klass);
        wr32(o + 0x18, text);
        wr32(o + 0x114, role);
        wr32(o + kHealth, static_cast<uint32_t>(health));
        // Differs with the role, so a listed line shows that this word came from the right object.
        wr32(o + 0x124, 0xABC00000u + role);
        put_pos(o, x, y, z);
        coop_wobjs[coop_nwobjs++] = o;
        return o;
    }
    // The distance is passed as text because the log rounds it to one decimal.
    static std::string listed(uint32_t o, const char* name, uint32_t role, int32_t health, const char* distance) {
        return "[PROPTEST] prop " + hex_word(o) + " '" + name + "' role " + std::to_string(role) + " health " +
               std::to_string(health) + " +124 " + hex_word(0xABC00000u + role) + ", " + distance +
               " from player 1\n";
    }
};

// Roles 17 and 22, the WEAPONOBJ name, the other class and the two bad pointers are left out;
// roles 16, 18, 21 and 23 are listed. The name "weaponOb" falls one letter short of the excluded
// one. Distance ignores height: with player 1 at z 3, the object at 1, 0, 0 is listed as 1.0 away.
TEST_F(CoopClosingProps, ScanListsThePropsAndPutsHimByTheNearestWithHealth) {
    prop("barrel", 17, 5, 1, 0, 0);
    prop("barrel", 22, 5, 1, 0, 0);
    prop("WEAPONOBJ_axe", 3, 5, 1, 0, 0);
    prop("hero", 3, 5, 1, 0, 0, kHeroClass);
    coop_wobjs[coop_nwobjs++] = 0;
    coop_wobjs[coop_nwobjs++] = 0x05000000;  // a word that points nowhere mapped
    // The nearest of those listed, but with health 0: it appears in the log and is not chosen.
    const uint32_t d = prop("weaponOb", 16, 0, 1, 0, 0);
    const uint32_t e = prop("crate", 18, 1, 0, 4, 0);
    // Also 4.0 away, like the crate before it. On a tie the earlier entry in the list wins.
    const uint32_t f = prop("crate2", 21, 20, 4, 0, 0);
    const uint32_t h = prop("vase", 23, 5, 0, -6, 2);
    // Four different values, so the status line shows which offset each of its words was read
    // from.
    wr32(e + 0x110, 0x11);
    wr32(e + 0x3F8, 0x22);
    wr32(e + 0x408, 0x33);
    wr32(e + 0x430, 0x44);
    wr32(px_[0] + kState, 9);
    set_switch("MK_COOP_P2TOPROP", "2000");
    at(1999);
    EXPECT_EQ(logged(coop_test_p2_to_prop), "");
    at(2000);
    const std::string text = logged(coop_test_p2_to_prop);
    EXPECT_EQ(text, listed(d, "weaponOb", 16, 0, "1.0") + listed(e, "crate", 18, 1, "4.0") +
                        listed(f, "crate2", 21, 20, "4.0") + listed(h, "vase", 23, 5, "6.0") +
                        "[PROPTEST] player 2 put by " + hex_word(e) + " 'crate' at -0.9 2.8 0.5, health 1\n"
                        "[PROPTEST] 'crate' health 1 +110 00000011 +3F8 00000022 +408 00000033 +430 00000044 | "
                        "P2 state 9 at -0.9 2.8 0.5\n");
    // He is put 1.5 units back from the crate along his own vector and 0.5 above it: 0 - 0.9 =
    // -0.9, 4 - 1.2 = 2.8, and 0 + 0.5 = 0.5.
    const float x = 0.0f - 1.5f * 0.6f, y = 4.0f - 1.5f * 0.8f;
    for (uint32_t at : {kPos, kCopy90, 0x628u, 0x140u, 0x130u}) expect_pos(px_[0], at, x, y, 0.5f);
    ASSERT_EQ(set_pos_->count(), 1u);
    EXPECT_EQ(set_pos_->recorded()[0].ecx, px_[0]);
    // The status line every second while the prop stays chosen.
    now() += 1000;
    // Exactly 1000 ms after the last status line is still too early; the line needs more than a
    // second, so it comes at 1001.
    EXPECT_EQ(logged(coop_test_p2_to_prop), "");
    now() += 1;
    EXPECT_EQ(count_of(logged(coop_test_p2_to_prop), "[PROPTEST] 'crate' health 1"), 1u);
    now() += 5000;
    EXPECT_EQ(count_of(logged(coop_test_p2_to_prop), "[PROPTEST] prop "), 0u) << "once per level";
    // A name asked for: the nearest whose name holds it.
    coop_level_n++;
    // Of the listed names only crate2 contains "2", so the filter overrides the tie that the crate
    // won before.
    set_switch("MK_COOP_PROPNAME", "2");
    EXPECT_EQ(count_of(logged(coop_test_p2_to_prop), "[PROPTEST] player 2 put by " + hex_word(f) + " 'crate2'"), 1u);
}

// The hit switch does nothing without the prop switch, and an object without health is listed but
// can be neither approached nor hit.
TEST_F(CoopClosingProps, NoPropNoHitAndTheListsCap) {
    set_switch("MK_COOP_TESTPROPHIT", "1");
    at(100000);
    EXPECT_EQ(logged(coop_test_p2_to_prop), "") << "no prop test, no hit";
    set_switch("MK_COOP_P2TOPROP", "0");
    prop("dead", 3, 0, 1, 0, 0);
    EXPECT_EQ(logged(coop_test_p2_to_prop), listed(coop_wobjs[0], "dead", 3, 0, "1.0") +
                                                "[PROPTEST] no breakable prop\n");
    EXPECT_EQ(hit_->count(), 0u);
    EXPECT_EQ(set_pos_->count(), 0u);
    // 150 prop lines per slot state, over levels.
    for (int i = 1; i < 151; i++) coop_wobjs[coop_nwobjs++] = coop_wobjs[0];
    coop_level_n++;
    // One line was used by the first scan, so 149 of the 150 are left although the list now holds
    // 151 entries. A new level does not renew the allowance; slot 1 has its own and logs the full
    // 150.
    EXPECT_EQ(count_of(logged(coop_test_p2_to_prop), "[PROPTEST] prop "), 149u);
    coop_level_n++;
    EXPECT_EQ(count_of(logged(coop_test_p2_to_prop), "[PROPTEST] prop "), 0u);
    EXPECT_EQ(count_of(in_slot(1, coop_test_p2_to_prop), "[PROPTEST] prop "), 150u);
    EXPECT_EQ(hit_->count(), 0u);
}

// The hit follows the placement by 3000 ms: placed at 2000, nothing at 4999, hit at 5000.
TEST_F(CoopClosingProps, HitThreeSecondsAfterThePropTest) {
    const uint32_t e = prop("crate", 3, 50, 0, 4, 0);
    uint32_t message = 0;
    std::vector<uint8_t> bytes;
    // Copies the 128 message bytes during the call and then acts as the game would: health drops
    // by the damage word, 50 - 95 = -45, and the word at +0x110 changes, so the line after the hit
    // has new values to report.
    hit_->body([&](const FakeCall& call) {
        message = call.arg(0);
        for (uint32_t i = 0; i < 128; i++) bytes.push_back(rd8(message + i));
        wr32(g_ecx + kHealth, rd32(g_ecx + kHealth) - rd32(message + 0x14));
        wr32(g_ecx + 0x110, 0x200000);
    });
    set_switch("MK_COOP_P2TOPROP", "2000");
    set_switch("MK_COOP_TESTPROPHIT", "1");
    at(2000);
    logged(coop_test_p2_to_prop);
    at(4999);
    EXPECT_EQ(count_of(logged(coop_test_p2_to_prop), "his hit"), 0u);
    EXPECT_EQ(hit_->count(), 0u);
    at(5000);
    const std::string text = logged(coop_test_p2_to_prop);
    EXPECT_EQ(first_line(text), "[PROPTEST] his hit, damage 95, on 'crate' health 50\n");
    EXPECT_EQ(count_of(text, "[PROPTEST] after it: health -45 +110 00200000\n"), 1u) << text;
    ASSERT_EQ(hit_->count(), 1u);
    const FakeCall call = hit_->recorded()[0];
    EXPECT_EQ(call.ecx, e);
    EXPECT_EQ(call.ra, 0x000D19A2u);
    EXPECT_GE(message, 0x80000000u);
    // The message has to lie in guest memory on a 16-byte boundary.
    EXPECT_EQ(message % 16, 0u);
    for (uint32_t i = 0; i < 128; i++) {
        // The damage 95 fits in the low byte at 0x14. Bytes 0x1C to 0x1F hold the hitting
        // character's address, lowest byte first; the rest of the message must be zero.
        const uint32_t want = i == 0x14 ? 95u : i >= 0x1C && i < 0x20 ? (px_[0] >> (8 * (i - 0x1C))) & 0xFF : 0u;
        EXPECT_EQ(bytes[i], want) << i;
    }
    at(60000);
    logged(coop_test_p2_to_prop);
    EXPECT_EQ(hit_->count(), 1u) << "once per level";
    // The next level's hit reuses the message, zeroed again.
    vavodo_fill(message, 0xEE, 128);
    wr32(e + kHealth, 50);
    coop_level_n++;
    // On the new level the first call only chooses and places; the hit comes with the second, once
    // more than three seconds have passed.
    logged(coop_test_p2_to_prop);
    at(70000);
    logged(coop_test_p2_to_prop);
    ASSERT_EQ(hit_->count(), 2u);
    EXPECT_EQ(hit_->recorded()[1].arg(0), message);
    // The second call's bytes follow the first 128, so this is its byte 0x40. It would still be
    // 0xEE if the message were not cleared before reuse.
    EXPECT_EQ(bytes[128 + 0x40], 0u);
}

// --- the every-frame tests and the watches ----------------------------------------------------

TEST_F(CoopClosingTests, AmmunitionSetThenOneLinePerRise) {
    wr32(p1_ + kAmmo, 0x00630005);  // now 5, maximum 0x63
    wr32(px_[0] + kAmmo, 0x00630007);
    // A single number serves both players.
    set_switch("MK_COOP_TESTAMMO", "30");
    at(4999);
    EXPECT_EQ(logged(coop_test_ammo), "");
    wr16(p1_ + kAmmo, 6);
    EXPECT_EQ(logged(coop_test_ammo), "") << "no watch before the set";
    at(5000);
    EXPECT_EQ(logged(coop_test_ammo), "[COOPAMMO] test: ammo set P1 30 P2 30\n");
    // 0x1E is 30 in the low half; the maximum 0x63 in the high half stays as it was.
    EXPECT_EQ(rd32(p1_ + kAmmo), 0x0063001Eu);
    EXPECT_EQ(rd32(px_[0] + kAmmo), 0x0063001Eu);
    // Player 1's rise is logged. Player 2's fall from 30 to 20 is not, but it becomes the new
    // base, so the next rise reads 20 -> 25.
    wr16(p1_ + kAmmo, 35);
    wr16(px_[0] + kAmmo, 20);
    EXPECT_EQ(logged(coop_test_ammo), "[COOPAMMO] P1 ammo 30 -> 35 at 1.0 2.0 (the other hero 4.0 away)\n");
    wr16(px_[0] + kAmmo, 25);
    EXPECT_EQ(logged(coop_test_ammo), "[COOPAMMO] P2 ammo 20 -> 25 at 5.0 2.0 (the other hero 4.0 away)\n");
    EXPECT_EQ(logged(coop_test_ammo), "");
    // A new level: the set again, and no line for what was seen before it.
    coop_level_n++;
    EXPECT_EQ(logged(coop_test_ammo), "[COOPAMMO] test: ammo set P1 30 P2 30\n");
}

// The switch is read as hexadecimal without a prefix and must keep all 32 bits. This test has no
// one-shot flag: it writes the lock again on each call.
TEST_F(CoopClosingTests, PlayerOneLockEveryFrameInHex) {
    set_switch("MK_COOP_P1LOCKOBJ", "8001ABCD");
    const uint32_t body = rd32(p1_ + kBody);
    coop_p2_t0 = 0;
    coop_test_p1_lock();
    EXPECT_EQ(rd32(body + kBodyLock), 0u) << "before the take-over";
    coop_p2_t0 = t0_;
    coop_test_p1_lock();
    EXPECT_EQ(rd32(body + kBodyLock), 0x8001ABCDu);
    wr32(body + kBodyLock, 5);
    coop_test_p1_lock();
    EXPECT_EQ(rd32(body + kBodyLock), 0x8001ABCDu) << "every frame";
    wr32(p1_ + kBody, 0xFFFF);
    coop_test_p1_lock();  // no body: nothing written (a fault would end the test)
}

// Any health above 0 is raised to the maximum of 250; 0 and -5 stay, so the hold never revives a
// player who is already down.
TEST_F(CoopClosingTests, PlayerOneHeldAtHisMaximumWhileAlive) {
    set_switch("MK_COOP_TESTP1HOLD", "1");
    const struct {
        int32_t health;
        uint32_t after;
    } cases[] = {{1, 250}, {80, 250}, {0, 0}, {-5, static_cast<uint32_t>(-5)}};
    for (const auto& k : cases) {
        wr32(p1_ + kHealth, static_cast<uint32_t>(k.health));
        coop_test_p1_hold();
        EXPECT_EQ(rd32(p1_ + kHealth), k.after) << k.health;
    }
    coop_p2_t0 = 0;
    wr32(p1_ + kHealth, 10);
    coop_test_p1_hold();
    EXPECT_EQ(rd32(p1_ + kHealth), 10u) << "before the take-over";
    EXPECT_EQ(rd32(p1_ + kMaximum), 250u);
}

// Heroes run from 1 to 4 and upgrades from 0 to 79. Pairs outside are skipped and reading goes on,
// but "7", which has no colon, ends the list, so 2:3 after it is never applied. No take-over is
// needed, only screen 6, and the refusal on screen 5 leaves the shot unused.
TEST_F(CoopClosingTests, UpgradeListBoundsAndTheScreenBeforeTheTakeOver) {
    set_switch("MK_COOP_TESTUPG", "0:1,1:0,4:79,5:1,1:80,1:-1,3:2,7,2:3");
    coop_p2_t0 = 0;
    wr32(kScreen, 5);
    EXPECT_EQ(logged(coop_test_upg), "") << "not the play screen";
    wr32(kScreen, 6);
    EXPECT_EQ(logged(coop_test_upg),
              "[COOPMOVES] test: hero 1's upgrade 0 bought\n"
              "[COOPMOVES] test: hero 4's upgrade 79 bought\n"
              "[COOPMOVES] test: hero 3's upgrade 2 bought\n");
    EXPECT_EQ(rd8(kUpgrades + 80 * 1 + 0), 1u);
    EXPECT_EQ(rd8(kUpgrades + 80 * 4 + 79), 1u);
    EXPECT_EQ(rd8(kUpgrades + 80 * 3 + 2), 1u);
    EXPECT_EQ(rd8(kUpgrades + 80 * 0 + 1), 0u) << "hero 0";
    EXPECT_EQ(rd8(kUpgrades + 80 * 5 + 1), 0u) << "hero 5";
    // Hero 1's upgrade 80 would be byte 80 + 80 = 160, which is hero 2's upgrade 0; the range
    // check keeps one hero's entry from spilling into the next.
    EXPECT_EQ(rd8(kUpgrades + 80 * 2 + 0), 0u) << "upgrade 80 of hero 1";
    EXPECT_EQ(rd8(kUpgrades + 80 * 2 + 3), 0u) << "after the pair without ':'";
    EXPECT_EQ(logged(coop_test_upg), "") << "once per slot state";
}

// Runs the whole closing step instead of one function: a single pass at 1000 must both take the
// checkpoint and have the watch report it.
TEST_F(CoopClosingTests, CheckpointThroughTheClosingPhasesReachesTheWatch) {
    FakeFn current_record(0x00098EE0, 0);
    current_record.returns_eax(0);
    set_switch("MK_COOP_TESTCKPT", "1000");
    at(500);
    logged(coop_closing_phases);
    at(1000);
    const std::string text = logged(coop_closing_phases);
    EXPECT_EQ(count_of(text, "[CHECKPT] test: a checkpoint taken (id 3, player 1's level experience 1234)\n"), 1u);
    EXPECT_EQ(count_of(text, "[CHECKPT] 0x1BB354: id 3, "), 1u) << text;
    EXPECT_EQ(coop_ck_valid, 1);
    // The watch keeps the unrounded experience, unlike the checkpoint word, which holds 1234.
    EXPECT_EQ(coop_ck_p1, 1234.9f);
}

TEST_F(CoopClosingTests, CheckpointOfAnExperienceBeyondAnIntegerIsTheIndefinite) {
    set_switch("MK_COOP_TESTCKPT", "0");
    // 3,000,000,000 exceeds the largest signed 32-bit integer, 2,147,483,647. The x86 conversion
    // then gives 0x80000000, which prints as -2147483648.
    wrf(record_ + 0x90, 3.0e9f);
    at(0);
    EXPECT_EQ(logged(coop_test_ckpt),
              "[CHECKPT] test: a checkpoint taken (id 3, player 1's level experience -2147483648)\n");
    EXPECT_EQ(rd32(kCheckpointWord), 0x80000000u);
}

TEST_F(CoopClosingTests, BodyOutsideTheConsolesMemoryIsNotWritten) {
    set_switch("MK_COOP_P2GOTO", "1,2,0");
    // One address just below 0x80000000 and one at 0x88000000, the first past the end. Player 2 is
    // still moved and logged; only the write to the body is left out.
    for (uint32_t body : {0x7FFFFFFCu, 0x88000000u}) {
        SCOPED_TRACE(body);
        coop_level_n++;
        wr32(px_[0] + kBody, body);
        at(10);
        EXPECT_EQ(count_of(logged(coop_test_p2_goto), "player 2 put at 1.0 2.0 3.0"), 1u);
    }
    // A body in the console's memory follows.
    const uint32_t body = guest_ram(0x1000);
    wr32(px_[0] + kBody, body);
    coop_level_n++;
    logged(coop_test_p2_goto);
    expect_pos(body, kBodyPos, 1.0f, 2.0f, 3.0f);
}

}  // namespace VAVODO_TEST_FILE
