// The saved-game slot accessors: each field read and written at its offset
// in slot s for the first and last hero, level and upgrade, only the low
// byte of byte arguments used, the neighbours untouched; the slot address
// bound and the save time's marker test.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "guest/app/saved_games.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;
using app::SaveSlot;
using app::SaveTable;

namespace VAVODO_TEST_FILE {

// Drives the slot accessors by guest address and compares what they do with raw reads and writes
// of the slot table. The wrappers get and set run a routine with a list of arguments; fill_table
// lays a known pattern over the whole table, and expect_table_but then proves that nothing outside
// one range changed. The field test is table driven: a Field row gives a getter, a setter, their
// argument orders and the expected offset. A test that uses the pattern check must fill the table
// first, since the check works the pattern out again from the byte's index.
class SavedGameSlots : public GuestCodeTest {
protected:
    static uint32_t get(uint32_t address, std::vector<uint32_t> args, Result r) {
        const uint32_t v = GuestCall(address).args(args).pops(0).result(r).run().eax;
        // A routine that answers in AL may leave anything in the upper 24 bits of EAX, so these
        // are dropped before the compare.
        return r == Result::Al ? (v & 0xFF) : v;
    }
    static void set(uint32_t address, std::vector<uint32_t> args) {
        GuestCall(address).args(args).pops(0).result(Result::None).run();
    }
    // Every byte of the table with a pattern, so a stray write shows.
    static void fill_table() {
        // Neighbouring bytes differ by 7, and the same offset one slot on differs by 808 * 7 =
        // 5656, which is 24 modulo 256, so a byte copied from the next byte or the next slot shows
        // as well.
        for (uint32_t i = 0; i < SaveSlot::kBytes * SaveTable::kCount; i++)
            wr8(SaveTable::kSlots + i, static_cast<uint8_t>(0x5A + i * 7));
    }
    static void expect_table_but(uint32_t address, uint32_t width) {
        for (uint32_t i = 0; i < SaveSlot::kBytes * SaveTable::kCount; i++) {
            const uint32_t a = SaveTable::kSlots + i;
            if (a >= address && a < address + width) continue;
            ASSERT_EQ(rd8(a), static_cast<uint8_t>(0x5A + i * 7)) << std::hex << a;
        }
    }
};

struct Field {
    const char* name;
    uint32_t getter;
    // s is the slot, i the level or upgrade index from 0, k the hero from 1; a row without an
    // index ignores i.
    std::function<std::vector<uint32_t>(uint32_t s, uint32_t i, uint32_t k)> get_args;
    uint32_t setter;
    std::function<std::vector<uint32_t>(uint32_t v, uint32_t s, uint32_t i, uint32_t k)> set_args;
    std::function<uint32_t(uint32_t i, uint32_t k)> offset;
    uint32_t width;  // 1 or 4
    std::vector<uint32_t> indexes;
};

TEST_F(SavedGameSlots, FieldsOfEachHero) {
    const uint32_t none = 0;
    // Heroes count from 1 and their words lie side by side, so hero 4's word is at field + 12.
    auto word = [](uint32_t field) { return [field](uint32_t, uint32_t k) { return field + 4 * (k - 1); }; };
    auto sk = [](uint32_t s, uint32_t, uint32_t k) { return std::vector<uint32_t>{s, k}; };
    auto vsk = [](uint32_t v, uint32_t s, uint32_t, uint32_t k) { return std::vector<uint32_t>{v, s, k}; };
    const Field fields[] = {
        {"completed", 0x000D0CF0, [](uint32_t s, uint32_t j, uint32_t k) { return std::vector<uint32_t>{s, j, k}; },
         0x000D0D70,
         [](uint32_t v, uint32_t s, uint32_t j, uint32_t k) {
             // The index comes first here, then the value. Both carry junk above the low byte:
             // value 0x5E goes in as 0xFFFFFF5E and index 14 as 0xAB0E, and the one byte 0x5E at
             // index 14 is still the expected store.
             return std::vector<uint32_t>{j | 0xAB00, v | 0xFFFFFF00, s, k};
         },
         [](uint32_t j, uint32_t k) { return SaveSlot::completed(k, j); }, 1, {0, 14}},
        {"record a", 0x000D0DA0, [](uint32_t s, uint32_t j, uint32_t k) { return std::vector<uint32_t>{s, j, k}; },
         0x000D0DC0,
         [](uint32_t v, uint32_t s, uint32_t j, uint32_t k) { return std::vector<uint32_t>{j | 0xCD00, v, s, k}; },
         [](uint32_t j, uint32_t k) { return SaveSlot::record(k, j); }, 4, {0, 14}},
        {"record b", 0x000D0DF0, [](uint32_t s, uint32_t j, uint32_t k) { return std::vector<uint32_t>{s, j, k}; },
         0x000D0E10,
         [](uint32_t v, uint32_t s, uint32_t j, uint32_t k) { return std::vector<uint32_t>{j | 0xEF00, v, s, k}; },
         [](uint32_t j, uint32_t k) { return SaveSlot::record(k, j) + 4; }, 4, {0, 14}},
        {"upgrade", 0x000D0E40, [](uint32_t s, uint32_t u, uint32_t k) { return std::vector<uint32_t>{s, u, k}; },
         0x000D0E60,
         [](uint32_t v, uint32_t s, uint32_t u, uint32_t k) { return std::vector<uint32_t>{v | 0x1200, s, u, k}; },
         [](uint32_t u, uint32_t k) { return SaveSlot::upgrade(k, u); }, 1, {0, 39}},
        {"banked experience", 0x000D0E90, sk, 0x000D0EB0, vsk, word(SaveSlot::kBankedExperience), 4, {none}},
        {"banked points", 0x000D0EF0, sk, 0x000D0ED0, vsk, word(SaveSlot::kBankedPoints), 4, {none}},
        {"banked level", 0x000D0F30, sk, 0x000D0F10, vsk, word(SaveSlot::kBankedLevel), 4, {none}},
        {"hero word", 0x000D0F50, sk, 0x000D0F70, vsk, word(SaveSlot::kHeroWord), 4, {none}},
        {"kept word", 0x000D0F90, sk, 0x000D0FB0, vsk, word(SaveSlot::kKeptWord), 4, {none}},
    };
    for (const Field& f : fields) {
        for (uint32_t s : {0u, 3u, 9u}) {
            for (uint32_t k : {1u, 4u}) {
                for (uint32_t i : f.indexes) {
                    SCOPED_TRACE(::testing::Message() << f.name << " s " << s << " k " << k << " i " << i);
                    fill_table();
                    const uint32_t at = SaveTable::slot(s) + f.offset(i, k);
                    // Planted straight into memory, so the getter is judged by the expected offset
                    // and not by its setter; a pair sharing one wrong offset would fail.
                    const uint32_t planted = f.width == 1 ? 0xC3u : 0x89ABCDEFu;
                    if (f.width == 1)
                        wr8(at, static_cast<uint8_t>(planted));
                    else
                        wr32(at, planted);
                    EXPECT_EQ(get(f.getter, f.get_args(s, i, k), f.width == 1 ? Result::Al : Result::Eax), planted);
                    const uint32_t v = f.width == 1 ? 0x5Eu : 0x13572468u;
                    set(f.setter, f.set_args(v, s, i, k));
                    EXPECT_EQ(f.width == 1 ? rd8(at) : rd32(at), v);
                    expect_table_but(at, f.width);
                }
            }
        }
    }
}

TEST_F(SavedGameSlots, SlotAddressBound) {
    // The last two numbers are negative when read as signed, so a signed test of s < 10 alone
    // would let them through.
    for (const auto& [s, want] : std::vector<std::pair<uint32_t, uint32_t>>{
             {0, 0x4A9170}, {9, 0x4A9170 + 9 * 808}, {10, 0}, {0x80000000u, 0}, {0xFFFFFFFF, 0}}) {
        EXPECT_EQ(get(0x000D1010, {s}, Result::Eax), want) << s;
    }
}

TEST_F(SavedGameSlots, ValidNameFlagsAndTime) {
    // The first 8 bytes are the source of the copy into the slot, the next 8 receive the copy out
    // of it.
    const uint32_t slot = SaveTable::slot(7), io = heap(16);
    fill_table();
    set(0x000D0CD0, {0xFFFFFF00, 7});
    EXPECT_EQ(rd8(slot + SaveSlot::kValid), 0u);
    expect_table_but(slot + SaveSlot::kValid, 1);
    set(0x000D0CD0, {0x301, 7});
    EXPECT_EQ(rd8(slot + SaveSlot::kValid), 1u);

    wr32(io, 0x11223344);
    wr32(io + 4, 0x55667788);
    fill_table();
    set(0x000D0FF0, {io, 7});
    EXPECT_EQ(rd32(slot), 0x11223344u);
    EXPECT_EQ(rd32(slot + 4), 0x55667788u);
    expect_table_but(slot, 8);
    // New values go in before the copy out, so it cannot pass by handing back what the first copy
    // brought in.
    wr32(slot, 0xA1A2A3A4);
    wr32(slot + 4, 0xB1B2B3B4);
    set(0x000D0FD0, {io + 8, 7});
    EXPECT_EQ(rd32(io + 8), 0xA1A2A3A4u);
    EXPECT_EQ(rd32(io + 12), 0xB1B2B3B4u);

    fill_table();
    set(0x000D0D10, {0x01020304, 0x05060708, 7});
    EXPECT_EQ(rd32(slot + 0x315), 0x01020304u);
    EXPECT_EQ(rd32(slot + 0x319), 0x05060708u);
    expect_table_but(slot + 0x315, 8);
    // The second routine writes the same 8 bytes but takes the slot first and the two words after
    // it. Filling again removes what the first one stored.
    fill_table();
    set(0x000D2250, {7, 0x0A0B0C0D, 0x0E0F1011});
    EXPECT_EQ(rd32(slot + 0x315), 0x0A0B0C0Du);
    EXPECT_EQ(rd32(slot + 0x319), 0x0E0F1011u);
    expect_table_but(slot + 0x315, 8);
}

TEST_F(SavedGameSlots, TimeNeedsTheMarkerAndAValidSlot) {
    const uint32_t slot = SaveTable::slot(2), out = heap(8);
    wr32(slot + 0x315, 0x2468ACE0);
    wr32(slot + 0x319, 0x13579BDF);
    struct Case {
        const char* name;
        uint32_t marker;
        uint8_t valid;
        uint32_t answer;
    } cases[] = {
        {"no marker, valid", 0, 1, 0},
        {"marker, not valid", 0x4A9170, 0, 0},
        {"marker, valid", 0x4A9170, 1, 1},
        {"any marker word, valid byte 0x80", 0x00000100, 0x80, 1},
    };
    // In the last case the marker's low byte is 0 and the valid byte is not 1, so the whole marker
    // word must be tested and a valid byte of 0x80 must count as set.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(SaveTable::kMarker, c.marker);
        wr8(slot + SaveSlot::kValid, c.valid);
        // Both words must keep these values when the answer is 0: a refused call leaves the output
        // alone.
        wr32(out, 0xDEAD);
        wr32(out + 4, 0xBEEF);
        EXPECT_EQ(get(0x000D0D30, {2, out}, Result::Eax), c.answer);
        EXPECT_EQ(rd32(out), c.answer ? 0x2468ACE0u : 0xDEADu);
        EXPECT_EQ(rd32(out + 4), c.answer ? 0x13579BDFu : 0xBEEFu);
    }
}

}  // namespace
