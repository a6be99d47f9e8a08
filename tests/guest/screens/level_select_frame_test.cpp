// The level-select frame: list B held by its button, the leave that waits
// for the last sound, the confirmation's audio fade, the hero panel's
// refusals, the map's moves and their sounds, the handler table followed
// as planted, the fade-done actions, and the two entries after the first
// direction query.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include "answered_fakes.h"
#include "guest/screens/level_select.h"
#include "runtime/vavodo.h"
#include "support/entry_probe.h"
#include "support/expected_report.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;
using screens::LevelSelectScreen;

namespace VAVODO_TEST_FILE {

using Call = screens_test::AnsweredFakes::Call;  // address, ecx, arguments
using Answer = screens_test::AnsweredFakes::Answer;

// Guest memory and registers hold floats as 32-bit words. Copying the bytes gives the pattern
// without breaking the aliasing rules.
uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

constexpr uint32_t kOne = 0x3F800000, kMinusOne = 0xBF800000;
// Guest jump tables, planted by SetUp. The state table is indexed by the state 0..5, the room
// table by the hero slot at +0x18, and the fade table by state - 1, as state 0 has no entry there.
constexpr uint32_t kStateTable = 0x7808C, kRoomTable = 0x780A4, kFadeTable = 0x780B4;
// Entry k is the block for state k: 0 the menu, 1 the map, 2 the hero panel, 3 and 4 the start
// panel, 5 the message.
const uint32_t kStateBlocks[] = {0x772D0, 0x77405, 0x77797, 0x77ACD, 0x77C54, 0x77A5D};

// Runs the guest frame routine at 0x77040 with its callees faked. A test puts the object into a
// state with screen(), sets what the input and query fakes answer, calls frame() once per frame
// and then reads the object's fields and the call log. Answers stay in force from one frame to the
// next until they are replaced or erased.
class LevelSelectFrame : public GuestCodeTest {
public:
    void SetUp() override {
        GuestCodeTest::SetUp();
        self_ = heap(LevelSelectScreen::kBytes);
        for (uint32_t k = 0; k < 6; k++) wr32(kStateTable + 4 * k, kStateBlocks[k]);
        const uint32_t room[] = {0x77933, 0x77940, 0x77986, 0x779CB};
        for (uint32_t k = 0; k < 4; k++) wr32(kRoomTable + 4 * k, room[k]);
        // Indexed by state - 1, so states 3 and 4 share the block at 0x7802E and state 5 uses the
        // last word.
        const uint32_t fade[] = {0x77DC1, 0x77DE1, 0x7802E, 0x7802E, 0x77FAA};
        for (uint32_t k = 0; k < 5; k++) wr32(kFadeTable + 4 * k, fade[k]);
        wr32(0x18AC58, bits(0.25f));  // the stick threshold, planted off zero
        // This word comes back as the argument of 0x3EC40 in PrologueOrder.
        wr32(0x4B8BA0, 0x3D4CCCCD);
        const uint32_t elements[] = {0x1B2024, 0x1B2044, 0x1B2064, 0x1B2084, 0x1B20A4, 0x1B20C4, 0x1B20E4};
        // Gives the seven elements the numbers 101 to 107, so a logged 0xCB130 call shows which
        // one was switched.
        for (uint32_t k = 0; k < 7; k++) wr32(elements[k], 101 + k);
        // The hero numbers are 8 bytes apart. Slot k holds 7 + k, so hero slot 2 must show up as 9
        // in later calls and cannot be mistaken for the slot index.
        for (uint32_t k = 0; k < 4; k++) wr32(0x1A40F4 + 8 * k, 7 + k);  // hero numbers
        const struct {
            uint32_t address, pops, args;
        } fakes[] = {
            {0xE00E0, 0, 0}, {0xE01E0, 0, 0}, {0xE0370, 0, 3}, {0xE3540, 0, 0}, {0xE8B20, 0, 0},
            {0xE8510, 0, 2}, {0xE8360, 0, 0}, {0x3EC40, 4, 1}, {0xE88B0, 0, 2}, {0xE8960, 0, 2},
            {0xE89B0, 0, 4}, {0xE86D0, 0, 4}, {0xE8460, 0, 0}, {0xE8A20, 0, 1}, {0xE8AA0, 0, 1},
            {0xC3640, 0, 6}, {0xC3680, 0, 7}, {0xC36E0, 0, 1}, {0xC36F0, 0, 1}, {0xC35E0, 0, 0},
            {0xC3610, 0, 0}, {0xC32F0, 0, 2}, {0xC4010, 0, 0}, {0xE0280, 0, 0}, {0xE08D0, 0, 0},
            {0xE6AE0, 0, 0}, {0xE7340, 0, 1}, {0xE7940, 0, 0}, {0xE8740, 0, 1}, {0xE8B70, 0, 4},
            {0xF0FC0, 0, 0}, {0xD0560, 0, 0}, {0xD0570, 4, 1}, {0xD05F0, 0, 0}, {0xD0660, 0, 0},
            {0xC9240, 4, 1}, {0xCB130, 8, 2}, {0xCB650, 4, 1}, {0xCA960, 16, 4}, {0xD2420, 0, 2},
            {0xD2300, 0, 1}, {0x76440, 0, 0}, {0x73C10, 0, 0}, {0x73C60, 0, 0}, {0x744B0, 0, 0},
            {0x74F70, 4, 1}, {0x73BE0, 0, 0}, {0x73960, 0, 0}, {0x73830, 0, 0}, {0x76740, 0, 0},
            {0x76800, 0, 0}, {0x763B0, 0, 0}, {0x758A0, 0, 0}, {0x76EF0, 0, 0}, {0x3ECD0, 0, 0},
        };
        for (const auto& f : fakes) fakes_.add(f.address, f.pops, f.args);
        // A present pad with nothing pressed, sticks at rest on the threshold.
        answers_[0xE8360] = [](const FakeCall&) { return 1u; };
        // A stick exactly on the threshold is neither above nor below it, so it gives no
        // direction.
        answers_[0xE86D0] = [](const FakeCall&) { return bits(0.25f); };
        answers_[0xE8460] = [](const FakeCall&) { return 3u; };
    }

    // The fade word at +0x200 decides what a frame does: 0 runs the fade-done action or the leave,
    // 1 is the fade in, 2 accepts input, and 3 is the fade out that a leave starts.
    void screen(uint32_t state, uint32_t fade, uint32_t place = 0) {
        wr32(self_ + 0x20, state);
        wr32(self_ + 0x200, fade);
        wr32(self_ + 0x10, place);
    }
    // Answers yes for one button id and no for the rest. It replaces the whole answer for that
    // query, so two buttons cannot be set by calling it twice.
    void button(uint32_t address, uint32_t id) {
        answers_[address] = [id](const FakeCall& c) { return c.arg(1) == id ? 1u : 0u; };
    }
    // Moves one axis and leaves the other at rest on the threshold. Axis 9 is left and right, axis
    // 10 is up and down.
    void stick(uint32_t axis, float v) {
        answers_[0xE86D0] = [axis, v](const FakeCall& c) { return c.arg(1) == axis ? bits(v) : bits(0.25f); };
    }
    // Clears the log first, so counts and call lists cover this frame alone. Just the low byte of
    // eax is the result: 1 when the screen is done, 0 otherwise.
    uint32_t frame() {
        fakes_.clear();
        GuestCall(0x00077040).ecx(self_).pops(0).result(Result::Eax).run();
        return g_eax & 0xFF;
    }
    std::vector<Call> calls_to(uint32_t address) const { return fakes_.calls_to(address); }
    size_t count(uint32_t address) const { return calls_to(address).size(); }
    // The ids of the sounds started through 0xC3640, in order. Element 2 of a log entry is the
    // first argument, after address and ecx.
    std::vector<uint32_t> sounds() const {
        std::vector<uint32_t> out;
        for (const Call& v : calls_to(0xC3640)) out.push_back(v[2]);
        return out;
    }
    // A frame counts as drawn when each of the three draw routines ran exactly once.
    bool drew() const { return count(0x763B0) == 1 && count(0x758A0) == 1 && count(0x76EF0) == 1; }

    uint32_t self_ = 0;
    screens_test::AnsweredFakes fakes_;
    // Short names for the members of fakes_, not copies. Members are initialised in the order they
    // are declared, so these references have to stay below fakes_.
    std::vector<Call>& log_ = fakes_.log;
    std::map<uint32_t, std::vector<uint32_t>>& ras_ = fakes_.ras;
    std::map<uint32_t, Answer>& answers_ = fakes_.answers;
};

TEST_F(LevelSelectFrame, ListBOpensWhileItsButtonIsHeld) {
    screen(1, 2);
    // 0xE8960 is the query for a fresh press, which opens the list. Staying open depends on the
    // release query 0xE8510 and the pad check 0xE8360, so the press can be erased afterwards.
    button(0xE8960, 13);
    EXPECT_EQ(frame(), 0u);
    EXPECT_EQ(rd8(self_ + 0x400), 1);
    EXPECT_EQ(calls_to(0xC3680), (std::vector<Call>{{0xC3680, calls_to(0xC3680)[0][1], 2708, kOne, 0, 0, kOne, 0, 1}}));
    EXPECT_TRUE(drew());
    // Held: no panel input, only the draw.
    answers_.erase(0xE8960);
    EXPECT_EQ(frame(), 0u);
    EXPECT_EQ(count(0xE86D0), 0u);
    EXPECT_TRUE(drew());
    EXPECT_EQ(rd8(self_ + 0x400), 1);
    // Released (or the pad gone): closed at once and the input runs again.
    for (int gone = 0; gone < 2; gone++) {
        // The first pass has closed the list, so it is opened by hand for the second, where the
        // release is not reported and the missing pad alone must close it.
        wr8(self_ + 0x400, 1);
        if (gone) {
            answers_.erase(0xE8510);
            answers_[0xE8360] = [](const FakeCall&) { return 0u; };
        } else {
            button(0xE8510, 13);
        }
        frame();
        EXPECT_EQ(rd8(self_ + 0x400), 0) << gone;
        // Two stick reads, one per axis, show that the map input ran in the same frame that closed
        // the list.
        EXPECT_EQ(count(0xE86D0), 2u) << gone;
    }
}

TEST_F(LevelSelectFrame, LeaveWaitsForTheSoundOnlyForSomeScreens) {
    // Leaving for 6, 7 or 11 waits for the sound whose handle is at +0x214, then makes three
    // further calls and clears the word at 0x4AB450. The other screens leave at once with that
    // word untouched.
    const struct {
        uint32_t next;
        bool waits;
    } cases[] = {{6, true}, {7, true}, {11, true}, {4, false}, {5, false}, {10, false}, {12, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.next);
        screen(1, 0);
        wr32(self_ + 4, c.next);
        wr32(self_ + 0x214, 0x5150);
        wr32(0x4AB450, 1);
        // Reports the sound as still playing in the other cases too, so their immediate leave
        // shows that the sound does not hold them back.
        answers_[0xC36F0] = [](const FakeCall&) { return 1u; };
        if (c.waits) {
            // Two frames, to show that waiting changes nothing: the second one asks the same
            // handle again and still returns 0.
            for (int k = 0; k < 2; k++) {
                EXPECT_EQ(frame(), 0u);
                EXPECT_FALSE(drew());
                EXPECT_EQ(calls_to(0xC36F0), (std::vector<Call>{{0xC36F0, log_.back()[1], 0x5150}}));
                EXPECT_EQ(rd32(0x4AB450), 1u);
            }
            answers_[0xC36F0] = [](const FakeCall&) { return 0u; };
        }
        EXPECT_EQ(frame(), 1u);
        EXPECT_FALSE(drew());
        EXPECT_EQ(count(0xE0280), 1u);
        EXPECT_EQ(count(0xE08D0) + count(0xC4010) + count(0xE6AE0), c.waits ? 3u : 0u);
        EXPECT_EQ(rd32(0x4AB450), c.waits ? 0u : 1u);
    }
}

TEST_F(LevelSelectFrame, ConfirmationAccept) {
    // Item 0 leaves for screen 4, and from state 0 it also fades the audio. Item 1 closes the
    // confirmation, and in state 0 it brings the title back to 293. Item 2 changes nothing,
    // although the sound 2998 is still played.
    const struct {
        uint32_t state, item;
        bool fade_audio, leaves, resets_title;
    } cases[] = {{0, 0, true, true, false}, {1, 0, false, true, false}, {2, 0, false, true, false},
                 {0, 1, false, false, true}, {1, 1, false, false, false}, {0, 2, false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state * 10 + c.item);
        screen(c.state, 2);
        wr8(self_ + 0xC, 1);
        wr32(self_ + 4, 0);
        // A title other than 293, so that both a reset and an untouched title can be seen.
        wr32(self_ + 0x1F0, 65);
        const uint32_t item = c.item;
        answers_[0xD0560] = [item](const FakeCall&) { return item; };
        // Says yes only for a first argument of 3, the number that SetUp has 0xE8460 return, so an
        // accept asked for a different number is not seen.
        answers_[0xE8AA0] = [](const FakeCall& call) { return call.arg(0) == 3 ? 1u : 0u; };
        frame();
        EXPECT_EQ(count(0xC35E0), c.fade_audio ? 1u : 0u);
        EXPECT_EQ(rd32(self_ + 4), c.leaves ? 4u : 0u);
        EXPECT_EQ(rd32(self_ + 0x200), c.leaves ? 3u : 2u);
        EXPECT_EQ(rd8(self_ + 0xC), c.item <= 1 ? 0 : 1);
        EXPECT_EQ(rd32(self_ + 0x1F0), c.resets_title ? 293u : 65u);
        EXPECT_EQ(count(0xD0570), c.resets_title ? 1u : 0u);
        EXPECT_EQ(sounds(), std::vector<uint32_t>{2998});
        EXPECT_TRUE(drew());
    }
}

TEST_F(LevelSelectFrame, HeroPanelRefusals) {
    // A level above the highest one is refused, as with 5 against 4. A beaten level is refused
    // unless 0x73960 answers yes. Level 14 passes although its row would meet both refusals, and
    // -1 passes too.
    const struct {
        int32_t level;
        uint32_t highest, beaten, last;
        bool taken;
    } cases[] = {{14, 3, 1, 0, true}, {5, 4, 0, 1, false}, {5, 5, 0, 0, true},
                 {5, 5, 1, 0, false}, {5, 5, 1, 1, true},  {-1, 0, 0, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        screen(2, 2);
        // Level -1 is stored as 0xFFFFFFFF. It must be compared as a signed number, or it would
        // count as above the highest level and be refused.
        wr32(self_ + 0x14, static_cast<uint32_t>(c.level));
        wr32(self_ + 0x18, 2);
        wr8(self_ + 0x220, 0);
        const uint32_t h = c.highest, b = c.beaten, l = c.last;
        answers_[0x73BE0] = [h](const FakeCall&) { return h; };
        answers_[0xD2420] = [b](const FakeCall&) { return b; };
        answers_[0x73960] = [l](const FakeCall&) { return l; };
        answers_[0xE8AA0] = [](const FakeCall&) { return 1u; };
        // Makes each handle its sound id plus 0x10000, so the value left at +0x214 tells which
        // sound was kept: here the last one, 2731.
        answers_[0xC3640] = [](const FakeCall& call) { return call.arg(0) + 0x10000; };
        frame();
        EXPECT_EQ(rd8(self_ + 0x220), c.taken ? 1 : 0);
        EXPECT_EQ(rd32(self_ + 0x20), c.taken ? 3u : 2u);
        if (!c.taken) continue;
        // Hero slot 2 was chosen, and SetUp gave that slot the number 7 + 2 = 9.
        EXPECT_EQ(calls_to(0xD2300)[0][2], 9u);
        if (c.level != 14) {
            EXPECT_EQ(calls_to(0xD2420)[0], (Call{0xD2420, calls_to(0xD2420)[0][1], static_cast<uint32_t>(c.level), 9}));
        }
        EXPECT_EQ(calls_to(0xCB130)[0], (Call{0xCB130, 0x4A02F8, 102, 1}));
        EXPECT_EQ(calls_to(0xCB650)[0], (Call{0xCB650, 0x4A02F8, 39}));
        EXPECT_EQ(calls_to(0xCA960)[0], (Call{0xCA960, 0x49F440, 2, 40, 0, 100}));
        EXPECT_EQ(sounds(), (std::vector<uint32_t>{2713, 2714, 2731}));
        EXPECT_EQ(rd32(self_ + 0x214), 0x10000u + 2731);
    }
}

TEST_F(LevelSelectFrame, RoomActionFollowsThePlantedTable) {
    // The four room blocks in another order. Slot 0 now runs the block normally used for slot 3,
    // so it has to pass 3 to 0xCA960, which shows that the table and not the slot number decides.
    const uint32_t room[] = {0x779CB, 0x77986, 0x77933, 0x77940};  // slots 3, 2, 0, 1
    for (uint32_t k = 0; k < 4; k++) wr32(kRoomTable + 4 * k, room[k]);
    const uint32_t want_k[] = {3, 2, 0, 1}, want_sound[] = {2729, 2731, 2729, 2733};
    for (uint32_t slot = 0; slot < 4; slot++) {
        screen(2, 2);
        // Level 14 passes the refusals, so each slot gets as far as its room action.
        wr32(self_ + 0x14, 14);
        wr32(self_ + 0x18, slot);
        answers_[0xE8AA0] = [](const FakeCall&) { return 1u; };
        frame();
        ASSERT_EQ(count(0xCA960), 1u) << slot;
        EXPECT_EQ(calls_to(0xCA960)[0][2], want_k[slot]);
        EXPECT_EQ(sounds().back(), want_sound[slot]);
    }
}

TEST_F(LevelSelectFrame, MapMovesAlongTheLinksWithTheirSounds) {
    // Neighbours of place 3: left 11, right 12, up 4, down 9.
    const uint32_t links[] = {11, 12, 4, 9};
    // Direction numbers in the link table are 0 left, 1 right, 2 up and 3 down, unlike the order
    // in which the input is asked.
    for (uint32_t d = 0; d < 4; d++) wr32(screens::PlaceLinks::at(3, d), links[d]);
    const uint32_t kinds[][2] = {{11, 1}, {12, 1}, {4, 2}, {9, 1}};
    for (const auto& k : kinds) wr32(screens::LevelEntry::at(k[0]), k[1]);
    // Directions are asked in the order up, down, left, right, and the first yes ends the search,
    // so the expected query count runs from 1 for up to 4 for right. With the threshold at 0.25,
    // 0.26 on axis 10 is up and 0.24 is down; on axis 9, 0.24 is left and 0.26 right.
    const struct {
        uint32_t button, axis;
        float stick;
        uint32_t place, first, queries;
    } cases[] = {{2, 0, 0, 4, 2744, 1},     {3, 0, 0, 9, 2740, 2},     {4, 0, 0, 11, 2740, 3},
                 {5, 0, 0, 12, 2744, 4},    {0, 10, 0.26f, 4, 2744, 1}, {0, 10, 0.24f, 9, 2740, 2},
                 {0, 9, 0.24f, 11, 2740, 3}, {0, 9, 0.26f, 12, 2744, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button * 100 + c.axis);
        screen(1, 2, 3);
        // Answers survive from the case before, so the button is dropped and both axes are put
        // back to rest before this case sets its own input.
        answers_.erase(0xE89B0);
        stick(9, 0.25f);
        if (c.button) button(0xE89B0, c.button);
        if (c.axis) stick(c.axis, c.stick);
        frame();
        EXPECT_EQ(rd32(self_ + 0x10), c.place);
        EXPECT_EQ(count(0x76440), 1u);
        EXPECT_EQ(sounds(), (std::vector<uint32_t>{c.first, c.first + 1}));
        // Element 5 is the fourth argument: -1.0 for the first sound of the pair and +1.0 for the
        // second.
        EXPECT_EQ(calls_to(0xC3640)[0][5], kMinusOne);
        EXPECT_EQ(calls_to(0xC3640)[1][5], kOne);
        EXPECT_EQ(ras_[0xE89B0].size(), c.queries);
    }
    // A NaN stick moves nowhere.
    screen(1, 2, 3);
    answers_.erase(0xE89B0);
    // Each ordered comparison with NaN is false, so the stick is neither above nor below the
    // threshold. A test written as "not below" would move the cursor.
    stick(10, std::numeric_limits<float>::quiet_NaN());
    frame();
    EXPECT_EQ(rd32(self_ + 0x10), 3u);
}

TEST_F(LevelSelectFrame, HandlerTableIsFollowedAsPlanted) {
    // State 1 planted with the message block: only back is asked, no move.
    wr32(kStateTable + 4, kStateBlocks[5]);
    wr32(kStateTable + 4 * 5, kStateBlocks[1]);
    screen(1, 2, 3);
    // Up is pressed as well. The message block must ignore it, so the place stays 3.
    button(0xE89B0, 2);
    answers_[0xE8A20] = [](const FakeCall&) { return 1u; };
    frame();
    EXPECT_EQ(rd32(self_ + 0x10), 3u);
    EXPECT_EQ(rd32(self_ + 0x200), 3u);
    EXPECT_EQ(sounds(), std::vector<uint32_t>{2705});
    // State 5 now runs the map's back.
    answers_.erase(0xE89B0);
    screen(5, 2, 3);
    frame();
    EXPECT_EQ(rd32(self_ + 0x20), 0u);
    EXPECT_EQ(rd32(self_ + 0x1F0), 293u);
    // A state above 5 runs no handler.
    screen(6, 2, 3);
    frame();
    EXPECT_EQ(count(0xE86D0), 0u);
    EXPECT_TRUE(drew());
}

TEST_F(LevelSelectFrame, FadeDoneActions) {
    // The first word of a level entry is its kind. After the fade from state 2, kind 4 leads to
    // the message in state 5, while kind 1 stays in state 2 as a hero level.
    wr32(screens::LevelEntry::at(4), 4);
    wr32(screens::LevelEntry::at(7), 1);
    // Planted so that the copy to 0x430590 can be recognised when the hero level opens.
    wr32(0x4AB280, 0xA280);
    // Back to the map (state 1's slot), the message (state 2), a hero level.
    screen(1, 0, 4);
    frame();
    EXPECT_EQ(calls_to(0xC9240)[0][2], 7u);
    EXPECT_EQ(rd32(self_ + 0x20), 1u);
    EXPECT_EQ(count(0x76440), 1u);
    EXPECT_EQ(rd32(self_ + 0x200), 1u);
    EXPECT_TRUE(drew());
    screen(2, 0, 4);
    frame();
    EXPECT_EQ(rd32(self_ + 0x20), 5u);
    EXPECT_EQ(calls_to(0xC9240)[0][2], 10u);
    std::vector<uint32_t> lit;
    // Packs element and on/off flag into one number: 1031 is element 103 switched on. The same
    // packing is used in the tests below.
    for (const Call& v : calls_to(0xCB130)) lit.push_back(v[2] * 10 + v[3]);
    EXPECT_EQ(lit, (std::vector<uint32_t>{1031, 1041, 1051, 1061, 1071}));
    screen(2, 0, 7);
    frame();
    EXPECT_EQ(rd32(self_ + 0x20), 2u);
    EXPECT_EQ(rd32(0x430590), 0xA280u);
    EXPECT_EQ(count(0x73830), 1u);
    EXPECT_EQ(calls_to(0x744B0), (std::vector<Call>{{0x744B0, 0x4A02F8}}));
    // The message's way back.
    screen(5, 0, 4);
    frame();
    EXPECT_EQ(rd32(self_ + 0x20), 1u);
    EXPECT_EQ(count(0xCB130), 5u);
    EXPECT_EQ(count(0x73C10), 1u);
    // Panel state 0 only fades in.
    screen(0, 0, 4);
    // State 0 has no word in the fade table, so no block may run: the fade word becomes 1 and
    // 0xC9240 is not called.
    frame();
    EXPECT_EQ(rd32(self_ + 0x200), 1u);
    EXPECT_EQ(count(0xC9240), 0u);
}

TEST_F(LevelSelectFrame, FilmPlaceReturnsWithoutDrawing) {
    const uint32_t entry = screens::LevelEntry::at(6);
    // Kind 3 marks a film place. The words at +0x10 and +0x18 must come back as the first and last
    // arguments of 0xE8B70.
    wr32(entry, 3);
    wr32(entry + 0x10, 0xF11);
    wr32(entry + 0x14, 2);
    wr32(entry + 0x18, 0x5EE);
    // Neither 0 nor 1, so the check after the frame can tell that the old byte was put back rather
    // than a fixed value written.
    wr8(0x4ACF98, 0x33);
    answers_[0xE8740] = [](const FakeCall&) { return 1u; };
    answers_[0xF0FC0] = [](const FakeCall&) { return 1u; };
    uint32_t guard_in_film = 0;
    // The byte is read while the film call is running, because it is 1 just for that time and
    // already restored when the frame returns.
    answers_[0xE8B70] = [&guard_in_film](const FakeCall&) {
        guard_in_film = rd8(0x4ACF98);
        return 0u;
    };
    screen(2, 0, 6);
    EXPECT_EQ(frame(), 0u);
    EXPECT_FALSE(drew());
    EXPECT_EQ(calls_to(0xE8B70)[0], (Call{0xE8B70, calls_to(0xE8B70)[0][1], 0xF11, 0, 1, 0x5EE}));
    EXPECT_EQ(guard_in_film, 1u);
    EXPECT_EQ(rd8(0x4ACF98), 0x33);
    EXPECT_EQ(calls_to(0xC32F0)[0][2], 0u);
    EXPECT_EQ(calls_to(0xE7340)[0][2], 1u);
    EXPECT_EQ(rd32(self_ + 0x200), 1u);
    // No pad: only the fade in, and the frame drawn.
    answers_[0xE8740] = [](const FakeCall&) { return 0u; };
    screen(2, 0, 6);
    // The result is 0 both with and without the film; what differs is whether the frame was drawn.
    EXPECT_EQ(frame(), 0u);
    EXPECT_EQ(count(0xE8B70), 0u);
    EXPECT_TRUE(drew());
}

TEST_F(LevelSelectFrame, UnlockChordTogglesTheByte) {
    for (uint8_t before : {0, 1}) {
        // State 6 has no handler and fade 1 takes no input, so whatever changes here comes from
        // the chord, which is read in each of these frames.
        screen(6, 1);
        wr8(0x430BBC, before);
        answers_[0xE88B0] = [](const FakeCall&) { return 1u; };
        button(0xE8960, 8);
        frame();
        EXPECT_EQ(rd8(0x430BBC), before ? 0 : 1);
        EXPECT_EQ(count(0x76440) + count(0x73C10) + count(0x73C60), 3u);
    }
    // One held button missing: nothing.
    answers_[0xE88B0] = [](const FakeCall& c) { return c.arg(1) == 14 ? 0u : 1u; };
    frame();
    EXPECT_EQ(count(0xE88B0), 3u);
    EXPECT_EQ(count(0x73C60), 0u);
}

// Both entries run the rest of the frame as the start does once its first
// direction query has answered.
TEST_F(LevelSelectFrame, EntriesAfterTheFirstDirectionQuery) {
    const uint32_t top = 0x0119F000, caller = 0x00012345;
    // The first entry belongs to the menu in state 0 and the second to the map in state 1. Each is
    // run twice: once from the start of the routine, with a probe on the entry, and once directly
    // from the captured state.
    for (uint32_t entry : {0x00077316u, 0x0007744Du}) {
        SCOPED_TRACE(entry);
        const uint32_t state = entry == 0x00077316 ? 0 : 1;
        wr32(screens::PlaceLinks::at(3, 3), 9);
        // 0.1 is below the threshold, so the first query, for up, fails and the search goes on
        // past the entry. In the map state the link then leads to place 9.
        stick(10, 0.1f);  // down
        screen(state, 2, 3);
        EntryProbe probe(entry, 16);
        // The routine is called by hand, with a known stack top and return address, so that the
        // stack words seen at the entry can be checked exactly.
        g_esp = top;
        vavodo_push32(caller);
        g_esi = 0x05050505;
        g_ecx = self_;
        log_.clear();
        sub_00077040();
        ASSERT_TRUE(probe.hit());
        EXPECT_EQ(g_esp, top);
        EXPECT_EQ(g_esi, 0x05050505u);
        // At the entry esi holds the object. On the stack, word 1 is the stick value already read,
        // word 2 the caller's esi and word 3 the return address; the code after the entry relies
        // on this layout.
        EXPECT_EQ(probe.snapshot().gprs.esi, self_);
        EXPECT_EQ(probe.stack(2), 0x05050505u);
        EXPECT_EQ(probe.stack(3), caller);
        EXPECT_EQ(probe.stack(1), bits(0.1f));
        const uint32_t place = rd32(self_ + 0x10);
        // Finds the first direction query. The calls after it are what the entry has to reproduce
        // by itself.
        size_t up = 0;
        while (up < log_.size() && log_[up][0] != 0xE89B0) up++;
        ASSERT_LT(up, log_.size());
        const std::vector<Call> whole(log_.begin() + static_cast<std::ptrdiff_t>(up) + 1, log_.end());
        // The first run may have moved the cursor, so the object is reset before the captured
        // registers and stack are put back. Otherwise the second run would start from place 9.
        screen(state, 2, 3);
        log_.clear();
        probe.restore();
        if (state)
            sub_0007744D();
        else
            sub_00077316();
        EXPECT_EQ(log_, whole);
        EXPECT_EQ(rd32(self_ + 0x10), place);
        EXPECT_EQ(g_esp, top);
        EXPECT_EQ(g_esi, 0x05050505u);
        EXPECT_EQ(g_eax & 0xFF, 0u);
    }
}

TEST_F(LevelSelectFrame, FadeTableIsFollowedAsPlanted) {
    // State 1's word planted with the message's way back, state 5's with the map's.
    wr32(kFadeTable, 0x77FAA);
    // Byte offset 16 is word 4, and the index is state - 1, so this is the word for state 5.
    wr32(kFadeTable + 16, 0x77DC1);
    screen(1, 0, 4);
    frame();
    // Five element switches without a 0x76440 call identify the message's way back; the map's
    // block, below, shows the opposite.
    EXPECT_EQ(count(0xCB130), 5u);
    EXPECT_EQ(count(0x76440), 0u);
    screen(5, 0, 4);
    frame();
    EXPECT_EQ(count(0xCB130), 0u);
    EXPECT_EQ(count(0x76440), 1u);
    EXPECT_EQ(rd32(self_ + 0x200), 1u);
}

TEST_F(LevelSelectFrame, ForeignTableWordsReturnToTheCaller) {
    // Each row names the table word that its state reads: word 1 for state 1, word 1 of the fade
    // table for state 2, and word 2 of the room table for hero slot 2.
    const struct {
        uint32_t table, state, fade;
    } cases[] = {{kStateTable + 4, 1, 2}, {kFadeTable + 4, 2, 0}, {kRoomTable + 8, 2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // The good word is kept and put back at the end of the case, since the next row passes
        // through the other tables.
        const uint32_t kept = rd32(c.table);
        wr32(c.table, 0x00000010);
        screen(c.state, c.fade, 4);
        wr32(self_ + 0x18, 2);
        wr32(self_ + 0x14, 14);
        // The room table is reached through an accept on the hero panel, and level 14 keeps that
        // accept from being refused.
        answers_[0xE8AA0] = [](const FakeCall&) { return 1u; };
        // The routine saves esi for its caller. This value has to survive even when the frame ends
        // early at a table word that leads nowhere.
        g_esi = 0x0E5E0E5E;
        ExpectedReport miss("[ICALL] Failed to resolve VA 0x00000010");
        EXPECT_EQ(frame(), 0u);
        EXPECT_EQ(g_esi, 0x0E5E0E5Eu);
        EXPECT_FALSE(drew());
        wr32(c.table, kept);
        answers_.erase(0xE8AA0);
    }
}

TEST_F(LevelSelectFrame, MenuInput) {
    // Up and down move the panel's selection through 0xD0660 and 0xD05F0. Accept on item 0 leaves
    // for screen 7, on item 1 opens the confirmation with title 65, and on item 2 only makes the
    // sound. Back goes to the map, state 1.
    const struct {
        uint32_t press, item;  // 0 up, 1 down, 2 back, 3 accept, 4 nothing
        uint32_t state, next, fade;
        uint8_t confirm;
        uint32_t title, moved;
        std::vector<uint32_t> sounds;
    } cases[] = {{0, 0, 0, 0, 2, 0, 0, 0xD0660, {2998}}, {1, 0, 0, 0, 2, 0, 0, 0xD05F0, {2998}},
                 {2, 0, 1, 0, 2, 0, 0, 0, {2998}},       {3, 0, 0, 7, 3, 0, 0, 0, {2998}},
                 {3, 1, 0, 0, 2, 1, 65, 0, {2998}},      {3, 2, 0, 0, 2, 0, 0, 0, {2998}},
                 {4, 0, 0, 0, 2, 0, 0, 0, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press * 10 + c.item);
        screen(0, 2);
        wr32(self_ + 4, 0);
        wr8(self_ + 0xC, 0);
        wr32(self_ + 0x1F0, 0);
        answers_.erase(0xE89B0), answers_.erase(0xE8A20), answers_.erase(0xE8AA0);
        // Button ids for the direction query: 2 is up and 3 is down, so press 0 or 1 maps to 2 +
        // press.
        if (c.press <= 1) button(0xE89B0, 2 + c.press);
        if (c.press == 2) answers_[0xE8A20] = [](const FakeCall&) { return 1u; };
        if (c.press == 3) answers_[0xE8AA0] = [](const FakeCall&) { return 1u; };
        const uint32_t item = c.item;
        answers_[0xD0560] = [item](const FakeCall&) { return item; };
        frame();
        EXPECT_EQ(rd32(self_ + 0x20), c.state);
        EXPECT_EQ(rd32(self_ + 4), c.next);
        EXPECT_EQ(rd32(self_ + 0x200), c.fade);
        EXPECT_EQ(rd8(self_ + 0xC), c.confirm);
        EXPECT_EQ(rd32(self_ + 0x1F0), c.title);
        EXPECT_EQ(count(0xC35E0), c.next ? 1u : 0u);
        if (c.confirm) { EXPECT_EQ(calls_to(0xD0570)[0], (Call{0xD0570, self_ + 0x28, 1})); }
        if (c.moved) { EXPECT_EQ(calls_to(c.moved), (std::vector<Call>{{c.moved, self_ + 0x28}})); }
        EXPECT_EQ(sounds(), c.sounds);
        EXPECT_TRUE(drew());
    }
}

TEST_F(LevelSelectFrame, MapButtons) {
    // Both places get the same kind, so the different sounds expected on accept come from the
    // place number itself.
    wr32(screens::LevelEntry::at(5), 1);
    wr32(screens::LevelEntry::at(12), 1);
    // Accept plays 2742 and 2743 at place 5, but 2713 and 2714 at place 12. Place 12 appears with
    // and without a playing sound, because there the old one is stopped first, and only if it
    // still plays.
    const struct {
        uint32_t press, place;  // 0 options, 1 hold, 2 back, 3 accept
        uint32_t playing;
        std::vector<uint32_t> sounds;
    } cases[] = {{0, 5, 0, {}},          {1, 5, 0, {}},           {2, 5, 0, {2705}},
                 {3, 5, 1, {2742, 2743}}, {3, 12, 1, {2713, 2714}}, {3, 12, 0, {2713, 2714}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press * 100 + c.place);
        screen(1, 2, c.place);
        wr32(self_ + 4, 0);
        wr8(self_ + 0x400, 0);
        wr32(self_ + 0x214, 0x77);
        answers_.erase(0xE8960), answers_.erase(0xE8A20), answers_.erase(0xE8AA0);
        if (c.press <= 1) button(0xE8960, c.press == 0 ? 11 : 13);
        if (c.press == 2) answers_[0xE8A20] = [](const FakeCall&) { return 1u; };
        if (c.press == 3) answers_[0xE8AA0] = [](const FakeCall&) { return 1u; };
        const uint32_t playing = c.playing;
        answers_[0xC36F0] = [playing](const FakeCall&) { return playing; };
        answers_[0xC3640] = [](const FakeCall& call) { return call.arg(0) + 0x10000; };
        frame();
        EXPECT_EQ(sounds(), c.sounds);
        switch (c.press) {
        case 0: {
            EXPECT_EQ(rd32(self_ + 4), 5u);
            EXPECT_EQ(rd32(self_ + 0x200), 3u);
            EXPECT_EQ(count(0xC35E0), 1u);
            std::vector<uint32_t> off;
            for (const Call& v : calls_to(0xCB130)) off.push_back(v[2] * 10 + v[3]);
            // Leaving for the options switches elements 103 to 107 off, the same five that the
            // message switches on.
            EXPECT_EQ(off, (std::vector<uint32_t>{1030, 1040, 1050, 1060, 1070}));
            EXPECT_EQ(count(0x744B0), 1u);
            break;
        }
        case 1:
            EXPECT_EQ(rd8(self_ + 0x400), 1);
            EXPECT_EQ(count(0xC3680), 1u);
            break;
        case 2:
            EXPECT_EQ(rd32(self_ + 0x20), 0u);
            EXPECT_EQ(rd32(self_ + 0x1F0), 293u);
            EXPECT_EQ(calls_to(0xD0570)[0], (Call{0xD0570, self_ + 0x28, 0}));
            break;
        case 3:
            EXPECT_EQ(calls_to(0x74F70), (std::vector<Call>{{0x74F70, self_, 12}}));
            if (c.place == 12) {
                // One stop call if the old sound was playing, none if it had ended. After that,
                // +0x214 holds the handle of the second new sound, 2714.
                EXPECT_EQ(count(0xC36E0), c.playing);
                EXPECT_EQ(rd32(self_ + 0x214), 0x10000u + 2714);
            }
            break;
        }
    }
}

TEST_F(LevelSelectFrame, StartPanel) {
    // States 3 and 4 are the two choices. Left from 3 lights element 101 and darkens 102 (1011,
    // 1020), and right from 4 does the reverse; a direction towards the current choice does
    // nothing. Back returns to the hero panel. Accept leaves for screen 6 from state 3, while from
    // state 4 it starts the fade with no next screen.
    const struct {
        uint32_t state, press;  // 0 left, 1 right, 2 back, 3 accept
        uint32_t after, next, fade;
        std::vector<uint32_t> elements, sounds;
    } cases[] = {{3, 0, 4, 0, 2, {1011, 1020}, {}},      {3, 1, 3, 0, 2, {}, {}},
                 {4, 1, 3, 0, 2, {1010, 1021}, {}},      {4, 0, 4, 0, 2, {}, {}},
                 {3, 2, 2, 0, 2, {1020}, {2705}},        {4, 2, 2, 0, 2, {1010}, {2705}},
                 {3, 3, 3, 6, 3, {}, {2703, 2704}},      {4, 3, 4, 0, 3, {1010}, {2705}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state * 10 + c.press);
        screen(c.state, 2);
        wr32(self_ + 4, 0);
        wr8(self_ + 0x220, 1);
        answers_.erase(0xE8960), answers_.erase(0xE8A20), answers_.erase(0xE8AA0);
        // This panel uses the press query with id 4 for left and 5 for right.
        if (c.press <= 1) button(0xE8960, 4 + c.press);
        if (c.press == 2) answers_[0xE8A20] = [](const FakeCall&) { return 1u; };
        if (c.press == 3) answers_[0xE8AA0] = [](const FakeCall&) { return 1u; };
        answers_[0xC3640] = [](const FakeCall& call) { return call.arg(0) + 0x10000; };
        frame();
        EXPECT_EQ(rd32(self_ + 0x20), c.after);
        EXPECT_EQ(rd32(self_ + 4), c.next);
        EXPECT_EQ(rd32(self_ + 0x200), c.fade);
        std::vector<uint32_t> elements;
        for (const Call& v : calls_to(0xCB130)) elements.push_back(v[2] * 10 + v[3]);
        EXPECT_EQ(elements, c.elements);
        EXPECT_EQ(sounds(), c.sounds);
        // Back gives up the hero taken earlier, so the byte at +0x220 drops to 0; the other inputs
        // leave it set.
        EXPECT_EQ(rd8(self_ + 0x220), c.press == 2 ? 0 : 1);
        if (c.next) {
            EXPECT_EQ(count(0xC35E0), 1u);
            EXPECT_EQ(count(0xC36E0), 1u);
            EXPECT_EQ(rd32(self_ + 0x214), 0x10000u + 2704);
        }
    }
    // The stick counts as the direction.
    screen(3, 2);
    answers_.erase(0xE8960), answers_.erase(0xE8AA0);
    // 0.2 on axis 9 is below the threshold of 0.25 and so counts as left, which moves from state 3
    // to 4.
    stick(9, 0.2f);
    frame();
    EXPECT_EQ(rd32(self_ + 0x20), 4u);
}

TEST_F(LevelSelectFrame, PrologueOrder) {
    // Fade 1 skips both the input handlers and the fade-done actions, which leaves the calls that
    // frame the routine: the polling at the top, the fade step, the first chord button, then the
    // draw.
    screen(1, 1);
    frame();
    std::vector<uint32_t> order;
    for (const Call& v : log_) order.push_back(v[0]);
    const std::vector<uint32_t> want = {0xE00E0, 0xE01E0, 0xE0370, 0xE3540, 0xE8B20, 0xE8510, 0xE8360, 0xE8B20,
                                        0x3EC40, 0xE88B0, 0x763B0, 0x758A0, 0x76EF0, 0x3ECD0, 0xE0280};
    EXPECT_EQ(order, want);
    // The fade step and the later 0x3ECD0 call both work on the fade object inside the screen, at
    // +0x200.
    EXPECT_EQ(calls_to(0x3EC40)[0], (Call{0x3EC40, self_ + 0x200, 0x3D4CCCCD}));
    EXPECT_EQ(calls_to(0x3ECD0)[0][1], self_ + 0x200);
    EXPECT_EQ(calls_to(0xE0370)[0], (Call{0xE0370, calls_to(0xE0370)[0][1], 0, 0, 0}));
}

}  // namespace
