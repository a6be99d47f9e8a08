// Saved-game entries, the sorted list of a drive's saved games, the choice
// of the current entry, the count and the reset that opens the save screens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "save_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Builds saved-game entries, a drive and the loader's list in guest memory, runs the guest
// functions on them by address and checks the words they leave. Fake search functions feed the
// tests a chosen series of games through a find block, whose layout is the one that filling an
// entry reads. Other fakes replace the picture reference calls, so a test can count the references
// taken and dropped. The loader's functions keep their state in words around L, so a test sets
// those words before the call that reads them.
constexpr uint32_t L = kLoaderAt, kCurrent = L + 0x218450, kEntries = L + 1104;
constexpr uint32_t kTemplate = 0x00300000;

// An entry takes 536 bytes: the name at 0 (256 bytes), the directory at 256 (260 bytes), words at
// 516, 520 and 524, and the 64-bit time at 528. The list ends at L + 1104 + 4096 * 536 = L +
// 0x218450, which is kCurrent, so entry(4096) would be the current entry itself.
uint32_t entry(uint32_t i) {
    return kEntries + 536 * i;
}
// Reads up to the first zero with no length limit, so the field must hold a terminator.
std::u16string wide_at(uint32_t a) {
    std::u16string s;
    for (char16_t c; (c = rd16(a)) != 0; a += 2) s += c;
    return s;
}
std::string narrow_at(uint32_t a) {
    std::string s;
    for (uint8_t c; (c = rd8(a)) != 0; a++) s += static_cast<char>(c);
    return s;
}
// The loop runs to i == size, so the terminator is written too; an empty string writes just the
// zero.
void put_wide(uint32_t a, const std::u16string& s) {
    for (size_t i = 0; i <= s.size(); i++) wr16(a + 2 * static_cast<uint32_t>(i), i < s.size() ? s[i] : 0);
}
void put_narrow(uint32_t a, const std::string& s) {
    for (size_t i = 0; i <= s.size(); i++) wr8(a + static_cast<uint32_t>(i), i < s.size() ? uint8_t(s[i]) : 0);
}

class SavedGames : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // A drive made for 'U' is expected to have the root "U:\", which is this template with its
        // first character replaced.
        ImagePlanter().cstr(kTemplate, "?:\\").u32(0x1D7FE4, kTemplate).u32(0x1D7FE0, 2);
    }
    uint32_t fresh() {
        const uint32_t e = heap(536);
        GuestCall(0x000F0980).ecx(e).pops(0).result(Result::Regs).run();
        return e;
    }
    static void assign(uint32_t to, uint32_t from) {
        EXPECT_EQ(GuestCall(0x000F06E0).ecx(to).args({from}).pops(4).result(Result::Eax).run().eax, to);
    }
    // The last-write time through the searching read, and the stored one
    // after it.
    uint64_t time_of(uint32_t e) {
        // The searching read goes first because it stores the time it finds at e + 528, and the
        // second function returns that stored value in EDX:EAX. In the other order the second call
        // would still see the 0 of a new entry.
        const uint32_t out = heap(8);
        GuestCall(0x000F0810).ecx(e).args({out}).pops(4).result(Result::None).run();
        const GuestCallResult r = GuestCall(0x000F08C0).ecx(e).pops(0).result(Result::EaxEdx).run();
        EXPECT_EQ((uint64_t(r.edx) << 32) | r.eax, rd64(e + 528));
        return rd64(out);
    }
    // Saved games the fake enumeration hands out, in this order.
    struct Game {
        std::u16string name;
        uint64_t time;
    };
    // The fakes run after this function has returned, so the games and the position live in the
    // fixture, and the bodies copy give, which holds just this. Calling it again starts a new
    // series from its first game.
    void enumerate(FakeFn& start, FakeFn& next, const std::vector<Game>& games) {
        games_ = games;
        at_ = 0;
        auto give = [this](uint32_t find) {
            // Past the last game the find block is left as it was. at_ moves on before the
            // directory is made, so the first game lies in dir1, not dir0.
            if (at_ >= games_.size()) return 0u;
            const Game& g = games_[at_++];
            wr64(find + 20, g.time);
            put_narrow(find + 320, "U:\\dir" + std::to_string(at_) + "\\");
            put_wide(find + 580, g.name);
            return 1u;
        };
        // Start hands out the first game itself and next the others: with three games start
        // answers 0x700 and next answers 1, 1 and 0. With no games start answers all ones, which
        // means no handle.
        start.body([=](const FakeCall& c) { g_eax = give(c.arg(1)) ? 0x700u : 0xFFFFFFFFu; });
        next.body([=](const FakeCall& c) { g_eax = give(c.arg(1)); });
    }
    std::vector<Game> games_;
    size_t at_ = 0;
};

TEST_F(SavedGames, ConstructorAndAccessors) {
    const uint32_t e = heap(536);
    // Filled with 0xCD first, so the zeros checked below must come from the constructor and not
    // from new memory.
    vavodo_fill(e, 0xCD, 536);
    const GuestCallResult r = GuestCall(0x000F0980).ecx(e).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.eax, e);
    EXPECT_EQ(r.ecx, 0u);
    EXPECT_EQ(rd16(e), 0u);
    EXPECT_EQ(rd8(e + 256), 0u);
    EXPECT_EQ(rd32(e + 516), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(e + 520), 0u);
    EXPECT_EQ(rd32(e + 524), 1u);
    EXPECT_EQ(rd64(e + 528), 0u);
    EXPECT_EQ(GuestCall(0x000F0800).ecx(e).pops(0).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(GuestCall(0x000F08E0).ecx(e).pops(0).result(Result::Eax).run().eax, e);
    EXPECT_EQ(GuestCall(0x000F08F0).ecx(e).pops(0).result(Result::Eax).run().eax, e + 256);
    // A nameless entry answers its own time without a search.
    FakeFn search(0x000FAC27, 8);
    EXPECT_EQ(time_of(e), 0u);
    EXPECT_TRUE(search.calls.empty());
}

TEST_F(SavedGames, AssignmentMovesPictureReferences) {
    FakeFn add(0x00118FF0, 4), release(0x00119030, 4);
    release.returns_eax(3);
    struct Case {
        uint32_t mine, theirs;
    } cases[] = {{0, 0}, {0, 0x5000}, {0x6000, 0}, {0x6000, 0x5000}};
    for (const Case& c : cases) {
        // The sums 0, 0x5000, 0x6000 and 0xB000 differ, so a failure's trace tells which case it
        // was.
        SCOPED_TRACE(c.mine + c.theirs);
        add.calls.clear();
        release.calls.clear();
        const uint32_t to = fresh(), from = fresh();
        put_wide(from, u"Alpha");
        put_narrow(from + 256, "U:\\a\\");
        wr32(from + 516, 7);
        wr32(from + 524, 9);
        wr64(from + 528, 0x1122334455667788ull);
        wr32(from + 520, c.theirs);
        // Written after fresh(), whose constructor zeroes the field. A picture already held here
        // must be released, or its reference would be lost when the field is overwritten.
        wr32(to + 520, c.mine);
        assign(to, from);
        EXPECT_EQ(wide_at(to), u"Alpha");
        EXPECT_EQ(narrow_at(to + 256), "U:\\a\\");
        EXPECT_EQ(rd32(to + 516), 7u);
        EXPECT_EQ(rd32(to + 524), 9u);
        EXPECT_EQ(rd64(to + 528), 0x1122334455667788ull);
        EXPECT_EQ(rd32(to + 520), c.theirs);
        EXPECT_EQ(release.calls.size(), c.mine ? 1u : 0u);
        if (c.mine) {
            EXPECT_EQ(release.calls[0].arg(0), c.mine);
        }
        EXPECT_EQ(add.calls.size(), c.theirs ? 1u : 0u);
        if (c.theirs) {
            EXPECT_EQ(add.calls[0].arg(0), c.theirs);
        }
    }
    // The destructor releases and answers the release's result.
    const uint32_t e = fresh();
    EXPECT_EQ(GuestCall(0x000F0770).ecx(e).pops(0).result(Result::Eax).run().eax, 0u);
    wr32(e + 520, 0x7000);
    EXPECT_EQ(GuestCall(0x000F0770).ecx(e).pops(0).result(Result::Eax).run().eax, 3u);
    // Clearing the field after the release keeps a second destruction from dropping the same
    // reference twice.
    EXPECT_EQ(rd32(e + 520), 0u);
}

TEST_F(SavedGames, FillCutsTheNameAt128AndTheDirectoryAt259) {
    const uint32_t find = heap(836), e = fresh();
    wr64(find + 20, 0xAABBCCDD00112233ull);
    // 300 bytes from offset 320 run past 580, where the name begins, so the directory has to be
    // written before the name. Its own 260 bytes then hold no terminator, and the guest code must
    // cut it by length.
    put_narrow(find + 320, std::string(300, 'd'));
    put_wide(find + 580, std::u16string(140, u'n'));
    wr32(e + 520, 0x9000);  // not released: fill is for fresh entries
    FakeFn release(0x00119030, 4);
    EXPECT_EQ(GuestCall(0x000F0790).ecx(e).args({find}).pops(4).result(Result::Eax).run().eax, e);
    EXPECT_TRUE(release.calls.empty());
    // 127 characters and a zero fill the name's 256 bytes, and 259 and a zero fill the directory's
    // 260. The 128 in the test's name thus counts the terminator, while the 259 does not.
    EXPECT_EQ(wide_at(e), std::u16string(127, u'n'));
    EXPECT_EQ(narrow_at(e + 256), std::string(259, 'd'));
    EXPECT_EQ(rd64(e + 528), 0xAABBCCDD00112233ull);
    EXPECT_EQ(rd32(e + 516), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(e + 520), 0u);
    EXPECT_EQ(rd32(e + 524), 1u);
}

TEST_F(SavedGames, LastWriteSearchDropsTheSeparatorAndIsCached) {
    FakeFn search(0x000FAC27, 8), close(0x000F9C1D, 4);
    std::string path;
    search.body([&](const FakeCall& c) {
        path = narrow_at(c.arg(0));
        wr64(c.arg(1) + 20, 0x0102030405060708ull);
        g_eax = 0x44;
    });
    const uint32_t e = fresh();
    put_wide(e, u"Game");
    put_narrow(e + 256, "U:\\UDATA\\4D530064\\ABCDEF\\");
    EXPECT_EQ(time_of(e), 0x0102030405060708ull);
    EXPECT_EQ(path, "U:\\UDATA\\4D530064\\ABCDEF");
    ASSERT_EQ(close.calls.size(), 1u);
    EXPECT_EQ(close.calls[0].arg(0), 0x44u);
    EXPECT_EQ(time_of(e), 0x0102030405060708ull);
    EXPECT_EQ(search.calls.size(), 1u) << "cached on the second read";
    // A failing search leaves 0 and searches again next time.
    const uint32_t f = fresh();
    put_wide(f, u"Other");
    put_narrow(f + 256, "U:\\x\\");
    search.body([](const FakeCall&) { g_eax = 0xFFFFFFFF; });
    const uint32_t out = heap(8);
    // A value other than 0, so the 0 read back must have been written by the failing call.
    wr64(out, 0x5555);
    GuestCall(0x000F0810).ecx(f).args({out}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd64(out), 0u);
    GuestCall(0x000F0810).ecx(f).args({out}).pops(4).result(Result::None).run();
    // One search for the first entry and two for this one: a stored 0 counts as no time yet. The
    // failed searches gave no handle, so the close count stays at 1.
    EXPECT_EQ(search.calls.size(), 3u);
    EXPECT_EQ(close.calls.size(), 1u);
}

TEST_F(SavedGames, ComparisonPutsTheNewestFirstWithHighWordsDeciding) {
    const uint32_t a = fresh(), b = fresh();
    put_wide(a, u"a");
    put_wide(b, u"b");
    // In the first pair the high words are 2 and 1 and the low words 1 and 0xFFFFFFFF, so
    // comparing low words first would reverse the answer. In the last pair the high words are
    // equal, and a signed comparison of the low words would take 0x80000000 for negative and
    // answer 1.
    struct Case {
        uint64_t ta, tb;
        int32_t want;
    } cases[] = {{0x200000001ull, 0x1FFFFFFFFull, -1}, {0x1FFFFFFFFull, 0x200000001ull, 1},
                 {0x100000005ull, 0x100000005ull, 0}, {0x100000006ull, 0x100000005ull, -1},
                 {0x80000000ull, 0x7FFFFFFFull, -1}};
    for (const Case& c : cases) {
        wr64(a + 528, c.ta);
        wr64(b + 528, c.tb);
        EXPECT_EQ(int32_t(GuestCall(0x000EF940).args({a, b}).pops(0).result(Result::Eax).run().eax), c.want)
            << std::hex << c.ta << " " << c.tb;
    }
}

TEST_F(SavedGames, ListsNewestFirstCappedAtTenWithTheRestEmpty) {
    FakeFn start(0x000FB50F, 8), next(0x000FB616, 8), close(0x000FB65D, 4), add(0x00118FF0, 4),
        release(0x00119030, 4), search(0x000FAC27, 8);
    search.returns_eax(0xFFFFFFFF);  // the game with time 0 searches again, finding nothing
    wr32(L + 0x218668, 0);
    // The drive lies at L + 168, with its search handle at +4 (all ones when none is open) and its
    // root at +8.
    wr32(L + 168 + 4, 0xFFFFFFFF);
    // In little-endian order these bytes are U, colon, backslash and 0, so the one word holds the
    // root and its terminator.
    wr32(L + 168 + 8, 'U' | (':' << 8) | ('\\' << 16));
    for (uint32_t count : {0u, 3u, 12u}) {
        SCOPED_TRACE(count);
        std::vector<Game> games;
        // The high words are 0, 7, 1, 8, 2 and so on. They stay distinct for i below 13, so the
        // order has no ties. Three games sort to gb (7), gc (1), ga (0).
        for (uint32_t i = 0; i < count; i++)
            games.push_back({u"g" + std::u16string(1, char16_t(u'a' + i)), 0x100000000ull * ((i * 7) % 13) + i});
        enumerate(start, next, games);
        // Leftovers from an earlier list that the emptying must clear.
        for (uint32_t i = 0; i < 14; i++) put_wide(entry(i), u"old");
        wr32(L + 0x218670, 5);
        // Just the answer is capped: with 12 games it is 10, while the loop below finds all 12 in
        // the list, sorted.
        EXPECT_EQ(GuestCall(0x000EF9A0).ecx(L).pops(0).result(Result::Eax).run().eax, count < 10 ? count : 10u);
        EXPECT_EQ(rd32(L + 0x218670), 0u);
        std::vector<Game> want = games;
        std::sort(want.begin(), want.end(), [](const Game& x, const Game& y) { return x.time > y.time; });
        for (uint32_t i = 0; i < count; i++) {
            EXPECT_EQ(wide_at(entry(i)), want[i].name) << i;
            EXPECT_EQ(rd64(entry(i) + 528), want[i].time) << i;
        }
        for (uint32_t i = count; i < 14; i++) EXPECT_EQ(rd16(entry(i)), 0u) << i;
        // The handle is not reset between rounds, so the round of 12 begins with the 0x700 left by
        // the round of 3.
        EXPECT_EQ(rd32(L + 168 + 4), count ? 0x700u : 0xFFFFFFFFu) << "the enumeration stays open in the drive";
    }
}

TEST_F(SavedGames, ChooseCopiesTheEntryAndIgnoresAnIndexOutsideTheList) {
    FakeFn add(0x00118FF0, 4), release(0x00119030, 4);
    GuestCall(0x000F0980).ecx(kCurrent).pops(0).result(Result::Regs).run();
    GuestCall(0x000F0980).ecx(entry(3)).pops(0).result(Result::Regs).run();
    put_wide(entry(3), u"Third");
    wr32(entry(3) + 520, 0x5000);
    // Current was just constructed and holds no picture, so this copy takes one reference and
    // releases none.
    GuestCall(0x000EFC10).ecx(L).args({3}).pops(4).result(Result::None).run();
    EXPECT_EQ(wide_at(kCurrent), u"Third");
    EXPECT_EQ(rd32(kCurrent + 520), 0x5000u);
    EXPECT_EQ(rd32(L + 0x218670), 3u);
    ASSERT_EQ(add.calls.size(), 1u);
    // Releasing the list later leaves current's reference.
    GuestCall(0x000F0770).ecx(entry(3)).pops(0).result(Result::Eax).run();
    EXPECT_EQ(rd32(kCurrent + 520), 0x5000u);
    // 4096 is the first index past the list, and its address would be current's own. The other two
    // are negative when read as signed, so an upper bound tested as signed would let them through.
    for (uint32_t bad : {4096u, 0xFFFFFFFFu, 0x80000000u}) {
        GuestCall(0x000EFC10).ecx(L).args({bad}).pops(4).result(Result::None).run();
        EXPECT_EQ(wide_at(kCurrent), u"Third");
        EXPECT_EQ(rd32(L + 0x218670), 3u);
    }
    // Refused indices touch no references: the one add is from choosing entry 3, the one release
    // from destroying it.
    EXPECT_EQ(add.calls.size(), 1u);
    EXPECT_EQ(release.calls.size(), 1u);
    // The last entry of the list is taken.
    put_wide(entry(4095), u"Last");
    GuestCall(0x000EFC10).ecx(L).args({4095}).pops(4).result(Result::None).run();
    EXPECT_EQ(wide_at(kCurrent), u"Last");
    EXPECT_EQ(rd32(L + 0x218670), 4095u);
}

TEST_F(SavedGames, CountThroughALocalDrive) {
    FakeFn start(0x000FB50F, 8), next(0x000FB616, 8), close(0x000FB65D, 4);
    const uint32_t d = heap(12);
    GuestCall(0x000F0C60).ecx(d).args({'U'}).pops(4).result(Result::Eax).run();
    for (uint32_t count : {0u, 1u, 5u}) {
        close.calls.clear();
        // The games are identical, so the count must come from the number of answers and not from
        // their names or times.
        std::vector<Game> games(count, Game{u"x", 1});
        enumerate(start, next, games);
        EXPECT_EQ(GuestCall(0x000F0EA0).ecx(d).pops(0).result(Result::Eax).run().eax, count);
        EXPECT_EQ(narrow_at(start.calls.back().arg(0)), "U:\\");
        EXPECT_NE(start.calls.back().arg(0), d + 8) << "a local drive's root";
        // Counting closes the search it opened, unlike listing. With no games start gave no
        // handle, so there is nothing to close. The caller's drive keeps its all-ones handle in
        // either case.
        EXPECT_EQ(close.calls.size(), count ? 1u : 0u);
        EXPECT_EQ(rd32(d + 4), 0xFFFFFFFFu);
    }
    start.calls.clear();
    // An empty root answers 0 before any search is started.
    wr8(d + 8, 0);
    EXPECT_EQ(GuestCall(0x000F0EA0).ecx(d).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_TRUE(start.calls.empty());
}

TEST_F(SavedGames, ResetAndListInModeOneWithAndWithoutSaves) {
    FakeFn start(0x000FB50F, 8), next(0x000FB616, 8), close(0x000FB65D, 4), space(0x000FA0A3, 16),
        message(0x000EF860, 12), list(0x000EF9A0, 0);
    list.returns_eax(4);
    space.returns_eax(0);
    // The word at L is set to 2 below, and the message expected is entry 2 of this table.
    ImagePlanter().u32(0x17DB34 + 4 * 2, 0x00300100).u32(0x17D6B8, 0x61);
    // Eight slots of 16 bytes run from L + 40 to L + 168, where the drive begins. All ones in both
    // words marks a slot as unassigned.
    for (uint32_t k = 0; k < 8; k++) {
        wr32(L + 40 + 16 * k + 4, 0xFFFFFFFF);
        wr32(L + 40 + 16 * k + 8, 0xFFFFFFFF);
    }
    wr32(L, 2);
    GuestCall(0x000F0C60).ecx(L + 168).args({0}).pops(4).result(Result::Eax).run();
    wr32(L + 0x218808, 0xAB);
    wr32(L + 0x218814, 0xCD);
    for (uint32_t saves : {0u, 2u}) {
        SCOPED_TRACE(saves);
        enumerate(start, next, std::vector<Game>(saves, Game{u"s", 5}));
        // These words are dirtied in each round, since the first round's reset has already cleared
        // them and the second would prove nothing.
        wr32(L + 0x218668, 4);
        wr8(L + 0x218678, 1);
        wr32(L + 36, 9);
        wr16(L + 0x2186CC, 'x');
        message.calls.clear();
        list.calls.clear();
        GuestCall(0x000EFD70).ecx(L).args({1}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(narrow_at(L + 168 + 8), "U:\\");
        EXPECT_EQ(rd32(L + 168 + 40), 0xABu);
        EXPECT_EQ(rd32(L + 168 + 48), 0xABu);
        EXPECT_EQ(rd32(L + 168 + 44), 0u);
        EXPECT_EQ(rd32(L + 168 + 52), 0xCDu);
        EXPECT_EQ(rd32(L + 32), 1u);
        EXPECT_EQ(rd32(L + 0x218668), 0u);
        EXPECT_EQ(rd8(L + 0x218678), 0u);
        EXPECT_EQ(rd32(L + 0x2186A0), 0x61u);
        EXPECT_EQ(rd32(L + 36), 0u);
        EXPECT_EQ(rd16(L + 0x2186CC), 0u);
        // Mode 1 counts first: no saves brings up the message and no list, while two saves bring
        // the list and no message.
        if (saves == 0) {
            ASSERT_EQ(message.calls.size(), 1u);
            EXPECT_EQ(message.calls[0].args, (std::vector<uint32_t>{0x00300100, 0, 0}));
            EXPECT_TRUE(list.calls.empty());
        } else {
            EXPECT_TRUE(message.calls.empty());
            EXPECT_EQ(list.calls.size(), 1u);
        }
    }
    // Mode 0 lists without counting; an assigned slot skips both.
    start.calls.clear();
    list.calls.clear();
    GuestCall(0x000EFD70).ecx(L).args({0}).pops(4).result(Result::Eax).run();
    EXPECT_TRUE(start.calls.empty());
    EXPECT_EQ(list.calls.size(), 1u);
    // Slot 0 now counts as assigned, so mode 1 answers 1 and does not list, although the fake
    // drive was last given two saves.
    wr32(L + 40 + 4, 0);
    wr32(L + 40 + 8, 1);
    list.calls.clear();
    EXPECT_EQ(GuestCall(0x000EFD70).ecx(L).args({1}).pops(4).result(Result::Eax).run().eax, 1u);
    EXPECT_TRUE(list.calls.empty());
}

}  // namespace
}  // namespace vavodo_test
