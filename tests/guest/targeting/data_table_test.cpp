// What the seven data tables share: the name hash through the getters, the
// getters' contract, the loader's steps and refusals, the finder by id and
// the refusals of level data that would move a read or write out of place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guest/targeting/data_block_builder.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the guest's getters, loaders, finders and resets by address and checks them against blocks
// laid out by DataBlockBuilder. A loader keeps the block's address in one global and the pool's
// records in another; the finders work from that pair, so a test loads a block, or sets both
// globals itself, before it asks a finder. Refusals are told apart by the recorded print and pool
// calls and by which global changed. What the tables share is looped over kTables, while the
// checks of single records use table G, whose records are 176 bytes long.
const TableRow& kWeapons = kTables[6];
constexpr uint32_t kName = 0x00173A6C, kId = 0x00173A60, kDamage = 0x00173A50;

class DataTables : public DataTableTest {};

// The integer getter (name, destination, pairs, n): eax.
uint32_t get_integer(uint32_t name, uint32_t dest, uint32_t pairs, uint32_t n) {
    // Eax is returned whole, because a match leaves more than al behind; callers that test for
    // success mask it with 0xFF.
    return GuestCall(0x0006BE30).args({name, dest, pairs, n}).pops(0).result(Result::Al).run().eax;
}

// The cases fit h = h + (h << (c & 7)) + c, starting from 0, with c a signed char and the sum
// wrapping at 32 bits. For "abc" that gives 97, then 97 * 5 + 98 = 583, then 583 * 9 + 99 = 5346,
// which is 0x14E2. The byte 0x80 gives -128, and the "a" after it -128 * 3 + 97 = -287, or
// 0xFFFFFEE1.
TEST_F(DataTables, HashOfTheNameAsTheGettersMatchIt) {
    const struct {
        std::string name;
        uint32_t hash;
    } cases[] = {
        {"abc", 0x14E2},
        {"\x80"
         "a",
         0xFFFFFEE1},  // -128, then 'a' + (h << 1): the byte taken as signed
        {"", 0},
        {"WEAPON_DAMAGE", 0xAD33AC01},
        {"WEAPON_ID", 0x465D5F9F},
    };
    for (const auto& c : cases) {
        const uint32_t name = 0x00190000, pairs = heap(16), dest = heap(4);
        ImagePlanter().cstr(name, c.name);
        // A decoy one bit away stands first, so the getter must compare the whole hash and step
        // over a pair.
        wr32(pairs, c.hash ^ 1);
        wr32(pairs + 4, 11);
        wr32(pairs + 8, c.hash);
        wr32(pairs + 12, 0x22);
        EXPECT_EQ(get_integer(name, dest, pairs, 2) & 0xFF, 1u) << c.name;
        EXPECT_EQ(rd32(dest), 0x22u) << c.name;
        EXPECT_EQ(data_table::name_hash(name), c.hash) << c.name;
    }
}

TEST_F(DataTables, GettersTakeTheFirstMatchWithinN) {
    const uint32_t name = 0x00190000;
    ImagePlanter().cstr(name, "abc");
    const uint32_t pairs = heap(24);
    wr32(pairs, 0x14E3);  // a hash one off
    wr32(pairs + 4, 0x99);
    wr32(pairs + 8, 0x14E2);
    wr32(pairs + 12, 0xABCDEF07);
    wr32(pairs + 16, 0x14E2);
    wr32(pairs + 20, 0x12345600);
    // n is compared as a signed number: 0xFFFFFFFF and 0x80000000 are negative and end the search
    // before the first pair. With 3 or 2 the match at index 1 is taken; the equal hash at index 2
    // would show by its different value.
    const struct {
        uint32_t n;
        bool found;
    } cases[] = {{3, true}, {2, true}, {1, false}, {0, false}, {0xFFFFFFFF, false}, {0x80000000, false}};
    for (const auto& c : cases) {
        const uint32_t dest = heap(8);
        // The pattern in both words shows that a miss leaves the destination alone and a hit
        // writes four bytes and no more.
        wr32(dest, 0x5A5A5A5A);
        wr32(dest + 4, 0x5A5A5A5A);
        const uint32_t eax = get_integer(name, dest, pairs, c.n);
        EXPECT_EQ(eax & 0xFF, c.found ? 1u : 0u) << c.n;
        EXPECT_EQ(rd32(dest), c.found ? 0xABCDEF07u : 0x5A5A5A5Au) << c.n;
        if (c.found) {
            EXPECT_EQ(eax, 0xABCDEF01u) << "al 1 over the value's upper bits";
        }
        EXPECT_EQ(rd32(dest + 4), 0x5A5A5A5Au);
    }
    // Boolean: one byte, 1 for any nonzero value, 0 for 0.
    for (uint32_t value : {7u, 0x100u, 1u, 0u}) {
        // 0x100 has a zero low byte, so it yields 1 only if the getter tests the whole word.
        wr32(pairs + 12, value);
        const uint32_t dest = heap(4);
        wr32(dest, 0x5A5A5A5A);
        const uint32_t eax = GuestCall(0x0006CDD0).args({name, dest, pairs, 3}).pops(0).result(Result::Al).run().eax;
        EXPECT_EQ(eax & 0xFF, 1u);
        EXPECT_EQ(rd32(dest), 0x5A5A5A00u | (value ? 1u : 0u)) << value;
    }
    {
        const uint32_t dest = heap(4);
        wr32(dest, 0x5A5A5A5A);
        EXPECT_EQ(GuestCall(0x0006CDD0).args({name, dest, pairs, 1}).pops(0).result(Result::Al).run().eax & 0xFF, 0u);
        EXPECT_EQ(rd32(dest), 0x5A5A5A5Au);
    }
}

// Each string getter copies from its own table's block.
TEST_F(DataTables, StringGettersCopyFromTheirOwnBlockWithTheTerminator) {
    const struct {
        uint32_t getter, block_global;
    } getters[] = {{0x0006BE90, 0x424A10}, {0x0006C200, 0x424A18}, {0x0006CD60, 0x424A40},
                   {0x0006D230, 0x424A44}, {0x0006D740, 0x424A94}, {0x0006D980, 0x424AA0}};
    const uint32_t name = 0x00190000;
    ImagePlanter().cstr(name, "abc");
    for (const auto& g : getters) {
        // Each global in the list first gets a block without the text, so a getter reading another
        // table's global would copy something else.
        for (const auto& other : getters) wr32(other.block_global, heap(64));
        const uint32_t block = heap(64);
        wr32(g.block_global, block);
        ImagePlanter().cstr(block + 40, "hi!");
        const uint32_t pairs = heap(8), dest = heap(8);
        wr32(pairs, 0x14E2);
        // The value is an offset from the start of the block, not an address.
        wr32(pairs + 4, 40);
        wr32(dest, 0xEEEEEEEE);
        wr32(dest + 4, 0xEEEEEEEE);
        EXPECT_EQ(GuestCall(g.getter).args({name, dest, pairs, 1}).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
        // The bytes 68 69 21 00, "hi!" and its terminator, read as a little-endian word.
        EXPECT_EQ(rd32(dest), 0x00216968u) << std::hex << g.getter;
        EXPECT_EQ(rd32(dest + 4), 0xEEEEEEEEu);
        wr32(dest, 0xEEEEEEEE);
        EXPECT_EQ(GuestCall(g.getter).args({name, dest, pairs, 0}).pops(0).result(Result::Al).run().eax & 0xFF, 0u);
        EXPECT_EQ(rd32(dest), 0xEEEEEEEEu);
    }
}

TEST_F(DataTables, ResetsClearBothGlobals) {
    for (const TableRow& t : kTables) {
        wr32(t.info->block, 0x11);
        wr32(t.info->records, 0x22);
    }
    // 0x0006C1ED lies three bytes ahead of table B's reset and has the same effect, hence eight
    // addresses for seven tables.
    for (uint32_t reset : {0x0006BE20u, 0x0006C1F0u, 0x0006C1EDu, 0x0006CD50u, 0x0006D220u, 0x0006D480u,
                           0x0006D730u, 0x0006D970u}) {
        // Filled again before each call, since zeros left by the previous reset would hide one
        // that clears a neighbour's globals.
        for (const TableRow& t : kTables) wr32(t.info->block, 0x11), wr32(t.info->records, 0x22);
        EXPECT_EQ(GuestCall(reset).pops(0).result(Result::Eax).run().eax, 0u);
        for (const TableRow& t : kTables) {
            const bool own = t.reset == reset || (reset == 0x0006C1ED && t.letter == 'B');
            EXPECT_EQ(rd32(t.info->block), own ? 0u : 0x11u) << std::hex << reset << " " << t.letter;
            EXPECT_EQ(rd32(t.info->records), own ? 0u : 0x22u) << std::hex << reset << " " << t.letter;
        }
    }
}

// Every loader: a wrong magic byte is refused with its own format alone,
// before the version is read; the block pointer is already kept.
TEST_F(DataTables, EachLoaderRefusesAWrongMagicByte) {
    for (const TableRow& t : kTables) {
        for (uint32_t at = 0; at < 4; at++) {
            std::string magic = "DBDB";
            magic[at] = at % 2 ? 'D' : 'B';  // the other letter
            // Table G is tried at all four positions; the others at the last byte alone, which
            // shows that their comparison runs to the end of the magic.
            if (t.letter != 'G' && at != 3) continue;
            DataBlockBuilder b;
            // The version is wrong as well, so a loader that looked at it first would print the
            // version format in place of the magic one.
            const uint32_t block = plant(b.magic(magic).version(2));
            wr32(t.info->records, 0);
            print_->calls.clear();
            EXPECT_EQ(load(t.loader, block), 0) << t.letter << at;
            ASSERT_EQ(print_->calls.size(), 2u);
            EXPECT_EQ(print_->calls[0].arg(0), t.info->start_format);
            EXPECT_EQ(print_->calls[1].arg(0), t.info->magic_format);
            EXPECT_EQ(print_->calls[0].ra, t.loader + 1);
            EXPECT_TRUE(pool_->calls.empty());
            EXPECT_EQ(rd32(t.info->block), block);
            EXPECT_EQ(rd32(t.info->records), 0u);
        }
    }
}

TEST_F(DataTables, EachLoaderRefusesVersionsOtherThanOne) {
    for (const TableRow& t : kTables) {
        // 0 is tried beside 2, so the loader must test for equality with 1 and not for an upper
        // limit.
        for (uint32_t version : {2u, 0u}) {
            const uint32_t block = plant(DataBlockBuilder().version(version));
            print_->calls.clear();
            EXPECT_EQ(load(t.loader, block), 0);
            ASSERT_EQ(print_->calls.size(), 2u);
            EXPECT_EQ(print_->calls[1].arg(0), t.info->version_format);
            EXPECT_EQ(print_->calls[1].arg(1), version);
            EXPECT_EQ(print_->calls[1].arg(2), 1u);
            EXPECT_TRUE(pool_->calls.empty());
        }
    }
}

TEST_F(DataTables, EachLoaderTakesAnEmptyBlockAndFindsNothing) {
    for (const TableRow& t : kTables) {
        pool_->calls.clear();
        print_->calls.clear();
        const uint32_t block = plant(DataBlockBuilder());
        EXPECT_EQ(load(t.loader, block), 1) << t.letter;
        ASSERT_EQ(pool_->calls.size(), 1u);
        // No records means a request for 0 bytes, for which the fake pool hands out 16, so the
        // records global still ends up non-null.
        EXPECT_EQ(pool_->calls[0].arg(0), 0u);
        ASSERT_EQ(print_->calls.size(), 2u);
        EXPECT_EQ(print_->calls[1].arg(0), 0x1726BCu);
        EXPECT_EQ(print_->calls[1].arg(1), 0u);
        EXPECT_NE(records(t), 0u);
        if (t.letter == 'C') EXPECT_EQ(find(t.finder, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0}), 0u);
        else EXPECT_EQ(find(t.finder, {0}), 0u);
    }
}

TEST_F(DataTables, LoaderBuildsRecordsInOrderAndAsksTheSizeOfAll) {
    // Three shapes of list in one block: a full one, an empty one, and one with a hash that sets
    // none of the fields checked here. The loader has to end each list exactly where the next
    // begins, or the third record would not come out with id 9.
    DataBlockBuilder b;
    b.record({text(kName, "sword"), word(kId, 3), word(kDamage, 44)})
        .record({})
        .record({word(kId, 9), hashed(0x12345678, 5)});
    const uint32_t block = plant(b);
    EXPECT_EQ(load(kWeapons.loader, block), 1);
    // One request covers the records together, 3 * 176 = 528 bytes, and record i lies i * 176
    // bytes into it.
    EXPECT_EQ(pool_->calls.at(0).arg(0), 3u * 176);
    EXPECT_EQ(print_->calls.at(1).arg(1), 3u);
    EXPECT_EQ(rd32(kWeapons.info->block), block);
    EXPECT_EQ(guest_text(record(kWeapons, 0)), "sword");
    EXPECT_EQ(rd32(record(kWeapons, 0) + 0x20), 3u);
    EXPECT_EQ(rd32(record(kWeapons, 0) + 0x24), 44u);
    // An empty list: defaults, and the next list 4 bytes on.
    EXPECT_EQ(rd32(record(kWeapons, 1) + 0x24), 20u);
    EXPECT_EQ(rd32(record(kWeapons, 2) + 0x20), 9u);
    EXPECT_EQ(rd32(record(kWeapons, 2) + 0x24), 20u);
    EXPECT_EQ(find(kWeapons.finder, {9}), record(kWeapons, 2));
    EXPECT_EQ(find(kWeapons.finder, {3}), record(kWeapons, 0));
    EXPECT_EQ(find(kWeapons.finder, {4}), 0u);
}

TEST_F(DataTables, LoaderReadsTheCountAgainAfterEveryRecord) {
    DataBlockBuilder b;
    for (uint32_t i = 0; i < 5; i++) b.record({word(kId, 10 + i)});
    const uint32_t block = plant(b);
    // The fake replaces table G's initialiser, which the loader calls once per record with the
    // record in ecx. It counts the rounds of the loop and gives the test a place to change the
    // block in the middle of it.
    FakeFn init(0x0006DDC0, 0);
    init.body([&](const FakeCall&) {
        // The call is already recorded when its body runs, so the size is 2 during the second
        // record.
        if (init.calls.size() == 2) wr32(block + 12, 2);  // the block shrinks under the loader
        g_eax = 0;
    });
    EXPECT_EQ(load(kWeapons.loader, block), 1);
    EXPECT_EQ(init.calls.size(), 2u);
    EXPECT_EQ(init.calls[1].ecx, record(kWeapons, 1));
    EXPECT_EQ(init.calls[0].ra, kWeapons.loader + 6);
    // Growing it does not lead the loader past the records it took.
    wr32(block + 12, 5);
    init.body([&](const FakeCall&) {
        wr32(block + 12, 50);
        g_eax = 0;
    });
    init.calls.clear();
    EXPECT_EQ(load(kWeapons.loader, block), 1);
    EXPECT_EQ(init.calls.size(), 5u);
}

TEST_F(DataTables, FinderByIdSkipsMinusOneAndTakesTheFirst) {
    DataBlockBuilder b;
    b.record({word(kId, 0xFFFFFFFF)}).record({word(kId, 6)}).record({word(kId, 6)});
    const uint32_t block = plant(b);
    load(kWeapons.loader, block);
    EXPECT_EQ(find(kWeapons.finder, {0xFFFFFFFF}), 0u);
    EXPECT_EQ(find(kWeapons.finder, {6}), record(kWeapons, 1));
    // The count is read from the block on every call.
    wr32(block + 12, 1);
    EXPECT_EQ(find(kWeapons.finder, {6}), 0u);
    wr32(block + 12, 0xFFFFFFFF);
    // A count of -1 covers no records. The id asked for is -2, as -1 is turned down whatever the
    // count.
    EXPECT_EQ(find(kWeapons.finder, {0xFFFFFFFF - 1}), 0u);
}

// Finders of an empty or refused table read nothing (guest page 0 traps).
TEST_F(DataTables, FindersOfATableWithoutRecordsReadNothing) {
    for (const TableRow& t : kTables) {
        wr32(t.info->block, 0);
        // A leftover records address without a block: the finder has to test the block before it
        // reads the count from it.
        wr32(t.info->records, 0x02000000);
        // Four arguments suit table C's finder; the others use their first, and the extra ones are
        // harmless because the callee pops nothing.
        EXPECT_EQ(find(t.finder, {0, 0, 0, 0}), 0u) << t.letter;
        // A refused block: the block kept, no records.
        wr32(t.info->block, plant(DataBlockBuilder().count(3)));
        wr32(t.info->records, 0);
        EXPECT_EQ(find(t.finder, {0, 0, 0, 0}), 0u) << t.letter;
    }
}

// Faults of level data.

TEST_F(DataTables, LongNamesAreCutAt31Characters) {
    const struct {
        size_t length;
        bool cut;
    } cases[] = {{31, false}, {32, true}, {40, true}};
    for (const auto& c : cases) {
        // The log line appears once until this reset; without it the case of 40 would find no line
        // after that of 32.
        vavodo_log_once_reset_for_tests();
        const std::string name(c.length, 'w');
        DataBlockBuilder b;
        // The long name goes in record 1, so the log has to give the right index. The name field
        // holds 31 characters and the terminator, with the id straight after it at 0x20.
        b.record({word(kDamage, 1)}).record({text(kName, name), word(kId, 0x1D)});
        capture();
        load(kWeapons.loader, plant(b));
        const std::string log = captured();
        EXPECT_EQ(guest_text(record(kWeapons, 1)), name.substr(0, 31));
        EXPECT_EQ(rd32(record(kWeapons, 1) + 0x20), 0x1Du);
        EXPECT_EQ(log.find("[DATA] table G: name of record 1 cut at 31 characters") != std::string::npos, c.cut)
            << log;
    }
}

TEST_F(DataTables, APoolWithoutMemoryLeavesNoRecords) {
    fail_pool = true;
    DataBlockBuilder b;
    b.record({word(kId, 1)}).record({word(kId, 2)});
    // Faked to prove that no record is initialised once the pool has answered 0.
    FakeFn init(0x0006DDC0, 0);
    capture();
    EXPECT_EQ(load(kWeapons.loader, plant(b)), 0);
    EXPECT_NE(captured().find("[DATA] table G: no memory for 2 records"), std::string::npos);
    EXPECT_TRUE(init.calls.empty());
    EXPECT_EQ(records(kWeapons), 0u);
    EXPECT_EQ(find(kWeapons.finder, {1}), 0u);
}

TEST_F(DataTables, CountsOutsideZeroTo4096AreRefused) {
    // The count is judged as a signed number, so 0xFFFFFFFF is refused as -1 and the log line
    // shows it that way.
    const struct {
        uint32_t count;
        bool taken;
    } cases[] = {{0xFFFFFFFF, false}, {0x80000000, false}, {5000, false}, {4097, false}, {4096, true}};
    for (const auto& c : cases) {
        vavodo_log_once_reset_for_tests();
        DataBlockBuilder b;
        // The block holds 4096 empty lists of 4 bytes in each case, so the accepted count has a
        // list for each record and the refused ones differ in the header word alone.
        for (uint32_t i = 0; i < 4096; i++) b.record({});
        const uint32_t block = plant(b.count(c.count));
        pool_->calls.clear();
        wr32(kWeapons.info->records, 0);
        capture();
        EXPECT_EQ(load(kWeapons.loader, block), c.taken ? 1 : 0) << c.count;
        const std::string log = captured();
        const std::string line = "[DATA] table G: " + std::to_string(static_cast<int32_t>(c.count)) + " records refused";
        EXPECT_EQ(log.find(line) != std::string::npos, !c.taken) << log;
        ASSERT_EQ(pool_->calls.size(), c.taken ? 1u : 0u) << c.count;
        if (c.taken) {
            EXPECT_EQ(pool_->calls[0].arg(0), 4096u * 176);
        }
        EXPECT_EQ(records(kWeapons) != 0, c.taken);
    }
}

// A list over 128 pairs or past the end offset stops the reading: that
// record and the later ones keep their defaults.
TEST_F(DataTables, ListsOver128PairsOrPastTheEndKeepDefaults) {
    // Record 0's list takes bytes 28 to 48 of the block, record 1's 48 to 1076 (4 + 128 * 8) and
    // record 2's 1076 to 1096, where the end offset stands unmoved. Moved by -20 it is 1076 and
    // the second list still fits; by -21 it is 1075 and that list is refused. A count of 129 would
    // end at 1084, before the end offset, so there the limit of 128 alone refuses it.
    const struct {
        const char* what;
        uint32_t n;
        int32_t end_moved;
        int refused_at;  // -1: every list read
    } cases[] = {
        {"128 pairs", 128, 0, -1},
        {"129 pairs", 129, 0, 1},
        {"200 pairs", 200, 0, 1},
        {"negative n", 0x80000000, 0, 1},
        {"second list ends at the end", 128, -20, 2},
        {"second list one byte past the end", 128, -21, 1},
    };
    for (const auto& c : cases) {
        vavodo_log_once_reset_for_tests();
        DataBlockBuilder b;
        b.record({word(kId, 1), word(kDamage, 11)});
        DataBlockBuilder::Record big;
        big.push_back(word(kDamage, 22));
        while (big.size() < 128) big.push_back(hashed(0x0BAD0000 + static_cast<uint32_t>(big.size()), 0));
        b.record(big).record({word(kId, 3), word(kDamage, 33)});  // 20 bytes of list
        b.pair_count(1, c.n).end_moved(c.end_moved);
        capture();
        // A refused list does not fail the load. The next list's start follows from the length of
        // this one, so reading cannot resume after it.
        EXPECT_EQ(load(kWeapons.loader, plant(b)), 1) << c.what;
        const std::string log = captured();
        for (int i = 0; i < 3; i++) {
            const bool read = c.refused_at < 0 || i < c.refused_at;
            // Damage is 11, 22 and 33 in the lists and 20 by default, so the value tells whether
            // that record's list was read.
            EXPECT_EQ(rd32(record(kWeapons, i) + 0x24), read ? 11u * (i + 1) : 20u) << c.what << " " << i;
            EXPECT_EQ(rd32(record(kWeapons, i) + 0x4C), 5u) << c.what << ": defaults";
        }
        if (c.refused_at < 0) {
            EXPECT_EQ(log.find("[DATA] table G: property list"), std::string::npos) << log;
        } else {
            EXPECT_NE(log.find("[DATA] table G: property list of record " + std::to_string(c.refused_at)),
                      std::string::npos)
                << log;
        }
    }
}

}  // namespace
