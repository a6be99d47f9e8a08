// The planted character class table: the character code's own calls find
// the routines the table names at their offsets, the words past the last
// slot are left alone, a held character's update and movement test run
// through it with the pops their callers expect, and a character whose
// health is used up dies through its die slot.
#include <gtest/gtest.h>

#include <cstdint>

#include "support/character_class_table.h"
#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace character;

class CharacterClassTableTest : public GuestCodeTest {};

TEST_F(CharacterClassTableTest, TheCharacterCodesOffsetsFindTheirRoutines) {
    const struct {
        uint32_t offset, routine;
    } cases[] = {
        {slot::kReset, 0x00082D70},          {slot::kUpdate, 0x000843F0},
        {slot::kPoint24, 0x000524E0},        {slot::kSetPosition, 0x000865D0},
        {slot::kSetOrientation, 0x00097860}, {slot::kShow, 0x000815F0},
        {slot::kPlacementNotice, 0x00052520}, {slot::kTakeOwner, 0x00081C60},
        {slot::kSetPositionVector, 0x00086120}, {slot::kSetOrientationFull, 0x00086140},
        {slot::kMessage, 0x00085340},        {slot::kRefresh, 0x00092300},
        {slot::kShowPosition, 0x00092330},   {slot::kShowOrientation, 0x00092360},
        {slot::kRefreshA, 0x00086900},       {slot::kReportPoint, 0x00061230},
        {slot::kDie, 0x000838E0},            {slot::kHealthQuery, 0x00061240},
        {slot::kTypeEffectAllowed, 0x00061260},
        {slot::kMaxHealthQuery, 0x00082670}, {slot::kDamage, 0x00084220},
        {slot::kSlotAC, 0x00086B30},         {slot::kRefreshB, 0x0008D070},
        {slot::kHeldMotion, 0x000821F0},     {slot::kAttachAtKey, 0x000826A0},
        {0x50, 0x000801A0},  // the world step's second pass
    };
    const uint32_t table = heap(0x100);
    CharacterClassTable::plant(table);
    for (const auto& c : cases) {
        EXPECT_EQ(rd32(table + c.offset), c.routine) << std::hex << c.offset;
        EXPECT_EQ(CharacterClassTable::routine_at(c.offset), c.routine) << std::hex << c.offset;
    }
}

TEST_F(CharacterClassTableTest, NothingPastTheLastSlotIsWritten) {
    const uint32_t table = heap(0x100);
    for (uint32_t k = 0; k < 0x100; k += 4) wr32(table + k, 0xA5A5A5A5);
    CharacterClassTable::plant(table);
    for (uint32_t k = 0; k < CharacterClassTable::kSlots; k++) EXPECT_NE(rd32(table + 4 * k), 0u) << "slot " << k;
    EXPECT_EQ(rd32(table + 4 * 54), 0x0009D3B0u) << "the last slot";
    EXPECT_EQ(rd32(table + 4 * 55), 0xA5A5A5A5u) << "nothing past it is written";
    EXPECT_EQ(CharacterClassTable::routine_at(4 * 54), 0x0009D3B0u);
    EXPECT_EQ(CharacterClassTable::routine_at(4 * 55), 0u);
    EXPECT_EQ(CharacterClassTable::routine_at(slot::kUpdate + 2), 0u) << "not a slot boundary";
}

// A held character (lock byte set, not active): the update marks it awake and
// ends; the movement test passes over it. Both through the planted table at
// the class's own address, each with its caller's pops.
TEST_F(CharacterClassTableTest, AHeldCharacterIsSteppedThroughTheTable) {
    CharacterClassTable::plant();
    const uint32_t c = heap(kBytes);
    wr32(c, vtable::kCharacter);
    wr32(c + game_object::kFlags, game_object::flag::kWorldDrawn);
    wr8(c + kLockFlags, 1);
    GuestCall(rd32(rd32(c) + slot::kUpdate)).ecx(c).args({vavodo_bits(1.0f / 60)}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(c + game_object::kFlags), game_object::flag::kWorldDrawn | game_object::flag::kAreaAwake);
    EXPECT_EQ(rd32(c + kCharFlags), 0x100u) << "the drawn bit copied";
    GuestCall(rd32(rd32(c) + 0x50)).ecx(c).pops(0).result(Result::Eax).run();
    EXPECT_EQ(rd32(c + game_object::kFlags), game_object::flag::kWorldDrawn | game_object::flag::kAreaAwake);
}

}  // namespace VAVODO_TEST_FILE
