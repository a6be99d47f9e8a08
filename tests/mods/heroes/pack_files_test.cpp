// The level pack's lookup, whole-file reads, the game's own host file with
// the redirect off, folders of a path and the suffix test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "heroes_test.h"
#include "kernel/path_mapping.h"
#include "mods/heroes/pack_files.h"
#include "mods/menus/redirect_chain.h"
#include "mods/net/frame_clock.h"
#include "pack_fixture.h"
#include "platform/settings_files.h"
#include "runtime/hook_word.h"
#include "support/log_lines.h"
#include "support/test_files.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// The redirect chain's first member put back after each case.
class PackFiles : public HeroesTest {
protected:
    // The base fixture is set up first and the hook read after it, so the value kept is the one
    // the base leaves behind. TearDown goes the other way: the hook is put back before the base
    // takes its own state down.
    void SetUp() override {
        HeroesTest::SetUp();
        saved_first_ = vavodo_hook_get(redirect_all_first);
    }
    void TearDown() override {
        vavodo_hook_set(redirect_all_first, saved_first_);
        HeroesTest::TearDown();
    }

private:
    // The hook holds the address of a function pointer, not the function itself, so whatever
    // variable a case installs must outlive the case's translations.
    xbox_path_redirect_fn* saved_first_ = nullptr;
};

// A host path with one separator, to compare paths the kernel forms.
std::string slashes(std::string path) {
    // Both sides of a comparison go through this, since a formed path may mix the two separators.
    for (char& c : path) c = c == '\\' ? '/' : c;
    return path;
}

// The result of one lookup: the return value and the three outputs of res_find.
struct Found {
    int ok;
    uint32_t offset, end;
    int32_t type;
};
// The outputs start with marker values, so a miss shows that res_find left them alone: 0xDEADBEEF
// twice and -7 must come back. A length of UINT64_MAX stands for the pack's real size; another
// value makes the lookup believe the pack is shorter than its buffer.
Found find(const Bytes& pack, uint32_t key, int32_t type, uint64_t length = UINT64_MAX) {
    Found f{0, 0xDEADBEEF, 0xDEADBEEF, -7};
    f.ok = res_find(pack.data(), length == UINT64_MAX ? pack.size() : length, key, type, &f.offset, &f.end, &f.type);
    return f;
}

TEST_F(PackFiles, FindsTheLastMatchingEntryWithItsEndAtTheNextHigherOffsetOrTheTable) {
    // The offsets are out of order and each block holds 40 bytes, so an end taken from the next
    // entry or from the data's size would show. For 0x1111 under type 150 the start is 0x100; the
    // offsets above it are 0x180, 0x200, 0x300 and 0x380, and the lowest, 0x180, is the end, not
    // 0x128 where the data stops.
    const Bytes pack = PackBuilder()
                           .add(150, 0x1111, Bytes(40, 1), 0x100)  // 0
                           .add(300, 0x1111, Bytes(40, 2), 0x200)  // 1
                           .add(300, 0x2222, Bytes(40, 3), 0x180)  // 2: between the two above
                           .add(150, 0x3333, Bytes(40, 4), 0x300)  // 3
                           .add(150, 0x3333, Bytes(40, 5), 0x380)  // 4: the same pair again
                           .table_at(0x400)
                           .bytes();
    struct Case {
        uint32_t key;
        int32_t type;
        int ok;
        uint32_t offset, end;
        int32_t type_found;
    } cases[] = {
        {0x1111, 150, 1, 0x100, 0x180, 150},  // ends at the next higher offset, in no order
        {0x1111, 300, 1, 0x200, 0x300, 300},
        {0x1111, -1, 1, 0x200, 0x300, 300},   // any type: the later entry and its type
        {0x3333, 150, 1, 0x380, 0x400, 150},  // the second of two: up to the table
        {0x2222, 150, 0, 0xDEADBEEF, 0xDEADBEEF, -7},  // the key under another type
        {0x4444, -1, 0, 0xDEADBEEF, 0xDEADBEEF, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        SCOPED_TRACE(c.type);
        // The -1 case matches entries 0 and 1 for key 0x1111. The later one wins, so the type
        // reported is 300 although 150 comes first.
        const Found f = find(pack, c.key, c.type);
        EXPECT_EQ(f.ok, c.ok);
        EXPECT_EQ(f.offset, c.offset);
        EXPECT_EQ(f.end, c.end);
        EXPECT_EQ(f.type, c.type_found);
    }
}

TEST_F(PackFiles, OneEntryRunsToTheTableAndOffsetsAtOrPastTheTableAreEmpty) {
    // The 20 bytes of data stop at 0x54, but with no higher offset the entry reaches the table at
    // 0x80. A caller thus gets the padding as part of the range.
    const Found one = find(PackBuilder().add(100, 7, Bytes(20, 1), 0x40).table_at(0x80).bytes(), 7, 100);
    EXPECT_EQ(one.ok, 1);
    EXPECT_EQ(one.offset, 0x40u);
    EXPECT_EQ(one.end, 0x80u);
    // Offsets are unsigned: 0xFFFFFF00 lies past the table, so its end is not above it.
    const Bytes far = PackBuilder().add(100, 1, Bytes(8, 1), 0x40).entry(100, 9, 0xFFFFFF00).bytes();
    const Found f = find(far, 9, 100);
    EXPECT_EQ(f.ok, 1);
    EXPECT_EQ(f.offset, 0xFFFFFF00u);
    // The entry is found, yet its range is empty. Callers have to compare the end with the offset
    // before they subtract; only that relation is fixed here, not the exact end.
    EXPECT_LE(f.end, f.offset);
    const Found low = find(far, 1, 100);
    // The table's offset is the 32-bit value at byte 4 of the pack. 0xFFFFFF00 is higher than 0x40
    // but past the table, so it is passed over and the table itself ends the entry.
    EXPECT_EQ(low.end, get32(far, 4)) << "an offset above the table is no end";
}

TEST_F(PackFiles, UnusableTablesFindNothing) {
    const Bytes good = PackBuilder().add(100, 5, Bytes(16, 1), 0x20).table_at(0x40).bytes();
    // This pins the layout the cases below rely on: a table at 0x40 is a 4-byte count followed by
    // 12 bytes for its one entry, 80 bytes in all.
    ASSERT_EQ(good.size(), 0x40u + 4 + 12);
    EXPECT_EQ(find(good, 5, 100).ok, 1);
    EXPECT_EQ(find(good, 5, 100, good.size() - 1).ok, 0) << "the last entry one byte short";
    Bytes zero = good;
    put32(zero, 0x40, 0);
    EXPECT_EQ(find(zero, 5, 100).ok, 0) << "no entries";
    Bytes beyond = good;
    put32(beyond, 4, 0x40 + 12);
    EXPECT_EQ(find(beyond, 5, 100).ok, 0) << "T + 4 past the end";
    Bytes wrap = good;
    // In 32 bits 0xFFFFFFFE + 4 is 2, which would seem to lie well inside the 80 bytes. The bounds
    // check needs a wider sum.
    put32(wrap, 4, 0xFFFFFFFE);
    EXPECT_EQ(find(wrap, 5, 100).ok, 0) << "T + 4 wraps in 32 bits";
    // 12 x 0x15555556 is 8 in 32 bits: the table must not pass as 12 bytes long.
    Bytes huge = good;
    put32(huge, 0x40, 0x15555556);
    EXPECT_EQ(find(huge, 5, 100).ok, 0);
    // Seven bytes cut the table's offset, held in bytes 4 to 7, one byte short, so it must not be
    // read at all.
    EXPECT_EQ(find(good, 5, 100, 7).ok, 0) << "shorter than the header";
    EXPECT_EQ(res_find(nullptr, 100, 5, 100, nullptr, nullptr, nullptr), 0);
    // The format byte is not looked at.
    EXPECT_EQ(find(PackBuilder().format(3).add(100, 5, Bytes(16, 1)).bytes(), 5, 100).ok, 1);
}

TEST_F(PackFiles, ReadsWholeFilesWithTheirLengthAndRefusesWhatItCannotRead) {
    const std::filesystem::path file = program / "a.bin";
    // The length is given because the second byte is zero; without it the string would end after
    // one byte.
    write_all(file, std::string("\x09\x00\x01\x02pack", 8));
    uint64_t length = 99;
    // The leading :: picks the heroes code's function; a plain read_all would find the test helper
    // of the same name in vavodo_test. The caller owns the buffer and gives it back with
    // std::free.
    uint8_t* data = ::read_all(file.string().c_str(), &length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(std::memcmp(data, "\x09\x00\x01\x02pack", 8), 0);
    std::free(data);

    write_all(program / "empty.bin", "");
    // The length is set to 99 again so that the 0 below is known to have been stored by the call.
    // An empty file is a success with length 0, told apart from a failure by the pointer alone.
    length = 99;
    data = ::read_all((program / "empty.bin").string().c_str(), &length);
    ASSERT_NE(data, nullptr) << "an empty file gives a one-byte buffer";
    EXPECT_EQ(length, 0u);
    std::free(data);

    length = 99;
    EXPECT_EQ(::read_all((program / "missing.bin").string().c_str(), &length), nullptr);
    EXPECT_EQ(::read_all(program.string().c_str(), &length), nullptr) << "a folder";
    EXPECT_EQ(::read_all(nullptr, &length), nullptr);
    EXPECT_EQ(length, 99u) << "nothing stored on failure";
}

TEST_F(PackFiles, RefusesSizesPastTheLargestItHoldsAtTheSeam) {
    const std::filesystem::path file = program / "b.bin";
    write_all(file, std::string(16, 'x'));
    uint64_t length = 0;
    // The limit is inclusive: a 16-byte file is read at 16 and refused at 15. Lowering it lets the
    // edge be tried without a file of 2 GiB.
    g_read_all_max = 16;
    uint8_t* data = ::read_all(file.string().c_str(), &length);
    EXPECT_NE(data, nullptr) << "the largest size still read";
    std::free(data);
    g_read_all_max = 15;
    EXPECT_EQ(::read_all(file.string().c_str(), &length), nullptr) << "one byte past it";
    EXPECT_EQ(kReadAllMax, 0x7FFFFFFFu) << "2 GiB and more are refused";
}

#ifndef _WIN32
TEST_F(PackFiles, RefusesASparseFileOfTwoGibibytesAndMore) {
    const std::filesystem::path file = program / "huge.bin";
    write_all(file, "");
    std::error_code ec;
    // The size is 0x80000010, which as a signed 32-bit number would be negative and slip under a
    // signed limit check. The error_code form makes a file system that refuses the size skip the
    // case instead of throwing.
    std::filesystem::resize_file(file, (1ull << 31) + 16, ec);
    if (ec) GTEST_SKIP() << "no sparse file here";
    uint64_t length = 7;
    EXPECT_EQ(::read_all(file.string().c_str(), &length), nullptr);
    EXPECT_EQ(length, 7u);
}
#endif

// The redirect chain's member for these tests: every path goes elsewhere.
std::string s_elsewhere;
int s_member_calls;
// Counts each time the chain asks it. The pointer returned belongs to s_elsewhere, so that string
// must not change while a translation still uses it.
const char* elsewhere(const char*) {
    s_member_calls++;
    return s_elsewhere.c_str();
}
// Kept at file scope because the hook is given the address of this variable; a local one would
// leave the hook dangling until TearDown.
xbox_path_redirect_fn s_member = &elsewhere;

TEST_F(PackFiles, HostPathsAreTheGamesOwnFilesWhileOtherTranslationsKeepTheRedirect) {
    game_file("worlds/04HOLLI1.bfa");
    s_elsewhere = (game / "elsewhere.bfa").string();
    s_member_calls = 0;
    vavodo_hook_set(redirect_all_first, &s_member);
    vavodo_hook_set(xbox_path_redirect, &redirect_all);
    char16_t wide[600];
    // This first call proves that the redirect works. Without it, a count that stays the same
    // across mk_host_path could just mean that the member was never hooked up.
    ASSERT_EQ(xbox_translate_path("\\Device\\CdRom0\\worlds\\04HOLLI1.bfa", wide, 600), 1);
    EXPECT_EQ(s_member_calls, 1) << "the redirect on before";

    char out[600] = "untouched";
    ASSERT_EQ(mk_host_path("\\Device\\CdRom0\\worlds\\04HOLLI1.bfa", out, sizeof out), 1);
    EXPECT_EQ(slashes(out), slashes((game / "worlds" / "04HOLLI1.bfa").string()));
    EXPECT_EQ(s_member_calls, 1) << "the member not asked";
    // The hook is shared by the threads, so switching the redirect off must not go through
    // replacing it.
    EXPECT_EQ(vavodo_hook_get(xbox_path_redirect), &redirect_all) << "the shared hook left in place";
    char other[600];
    ASSERT_EQ(host_path("D:\\worlds\\04HOLLI1.bfa", other, sizeof other), 1);
    // The drive letter form and the device form name the same file and must give the same host
    // path, character for character.
    EXPECT_STREQ(other, out);
    EXPECT_EQ(pack_redirect_off(), 0) << "off only during the translation";
    ASSERT_EQ(xbox_translate_path("\\Device\\CdRom0\\worlds\\04HOLLI1.bfa", wide, 600), 1);
    EXPECT_EQ(s_member_calls, 2) << "on again after";
}

// Asked in place of the chain: while this thread has the redirect off,
// another thread's translation still passes it.
int s_other_thread_redirected = -1;
const char* probe(const char* path) {
    // The translation on the second thread comes back into this function. There pack_redirect_off
    // is 0, so it goes straight to the chain and starts no further thread. The test for a negative
    // value keeps this to one probe per case.
    if (pack_redirect_off() && s_other_thread_redirected < 0) {
        std::thread other([&] {
            const int calls = s_member_calls;
            char16_t wide[600];
            xbox_translate_path(path, wide, 600);
            // The difference, not the total, is kept, so calls counted before the thread started
            // do not matter. One means that the second thread's translation asked the member once.
            s_other_thread_redirected = s_member_calls - calls;
        });
        // Joining at once means the two threads do not touch the plain counters at the same time,
        // and the result is ready before the outer translation goes on.
        other.join();
    }
    return redirect_all(path);
}

TEST_F(PackFiles, TheRedirectIsOffForTheCallingThreadOnly) {
    game_file("worlds/04HOLLI1.bfl");
    s_elsewhere = (game / "elsewhere.bfl").string();
    s_member_calls = 0;
    // Back to -1, or the probe would take the case as already asked when the tests are repeated in
    // one process.
    s_other_thread_redirected = -1;
    vavodo_hook_set(redirect_all_first, &s_member);
    vavodo_hook_set(xbox_path_redirect, &probe);
    char out[600];
    // The probe runs inside this call, at the moment when the calling thread has the redirect off.
    ASSERT_EQ(mk_host_path("\\Device\\CdRom0\\worlds\\04HOLLI1.bfl", out, sizeof out), 1);
    EXPECT_EQ(slashes(out), slashes((game / "worlds" / "04HOLLI1.bfl").string()));
    EXPECT_EQ(s_other_thread_redirected, 1);
}

// Asked in place of the chain: a host path asked for while the thread's own
// translation has the redirect off (the nested call), then the chain.
std::string s_nested_host;
int s_off_after_nested = -1;
bool s_nested_asked;
const char* nested(const char* path) {
    if (pack_redirect_off() && !s_nested_asked) {
        // Set before the call, not after it: the nested translation enters this function again
        // with the redirect still off, and would otherwise nest without end.
        s_nested_asked = true;  // the nested call's own translation asks nothing more
        char inner[600] = "";
        if (mk_host_path("\\Device\\CdRom0\\worlds\\04HOLLI2.bfl", inner, sizeof inner)) s_nested_host = inner;
        // Read after the nested call has returned and before the outer one has. If the inner call
        // simply switched the redirect on at its end, this would be 0 and the chain below would
        // send the outer path elsewhere.
        s_off_after_nested = pack_redirect_off();
    }
    return redirect_all(path);
}

// A nested host path leaves the redirect off until the outer one is done:
// the outer path is still the game's own file, and the redirect is on only
// after it.
TEST_F(PackFiles, ANestedHostPathLeavesTheRedirectOffForTheOuterOne) {
    game_file("worlds/04HOLLI1.bfl");
    game_file("worlds/04HOLLI2.bfl");
    s_elsewhere = (game / "elsewhere.bfl").string();
    s_member_calls = 0;
    s_nested_host.clear();
    s_off_after_nested = -1;
    s_nested_asked = false;
    vavodo_hook_set(redirect_all_first, &s_member);
    vavodo_hook_set(xbox_path_redirect, &nested);
    char out[600];
    ASSERT_EQ(mk_host_path("\\Device\\CdRom0\\worlds\\04HOLLI1.bfl", out, sizeof out), 1);
    EXPECT_EQ(slashes(s_nested_host), slashes((game / "worlds" / "04HOLLI2.bfl").string())) << "the nested one";
    EXPECT_EQ(s_off_after_nested, 1) << "still off after the nested call";
    EXPECT_EQ(slashes(out), slashes((game / "worlds" / "04HOLLI1.bfl").string())) << "the outer one";
    // Zero covers both translations, the inner and the outer. A redirect switched on too early
    // would show here as a call for the outer path.
    EXPECT_EQ(s_member_calls, 0) << "the member never asked";
    EXPECT_EQ(pack_redirect_off(), 0) << "on again after the outer one";
    char16_t wide[600];
    ASSERT_EQ(xbox_translate_path("\\Device\\CdRom0\\worlds\\04HOLLI1.bfl", wide, 600), 1);
    EXPECT_EQ(s_member_calls, 1) << "the redirect on after";
}

TEST_F(PackFiles, HostPathsThatCannotBeTranslatedOrDoNotFitWriteNothing) {
    char out[600] = "untouched";
    EXPECT_EQ(mk_host_path("\\Device\\CdRom0\\..\\secret", out, sizeof out), 0);
    EXPECT_EQ(mk_host_path("nowhere:\\x", out, sizeof out), 0);
    EXPECT_EQ(mk_host_path(nullptr, out, sizeof out), 0);
    char small[8] = "small";
    // Eight bytes cannot hold the translated path. The call fails as a whole, with the old text
    // left in the buffer instead of the path's beginning.
    EXPECT_EQ(mk_host_path("\\Device\\CdRom0\\worlds\\04HOLLI1.bfa", small, sizeof small), 0)
        << "a cut path would name another file";
    EXPECT_STREQ(out, "untouched");
    EXPECT_STREQ(small, "small");
}

// The host path with its terminator fills the buffer exactly: taken; one
// byte less: refused, the buffer as it was. An empty buffer and a null one
// are refused each alone, and a refused path leaves the redirect on.
TEST_F(PackFiles, AHostPathThatJustFitsIsTakenAndOneByteLessIsRefused) {
    game_file("worlds/04HOLLI1.bfa");
    char whole[600];
    ASSERT_EQ(mk_host_path("\\Device\\CdRom0\\worlds\\04HOLLI1.bfa", whole, sizeof whole), 1);
    // The size a buffer needs is the path's length plus one for the terminator. It is measured
    // here because the game folder's own path differs between machines.
    const size_t fits = std::strlen(whole) + 1;
    std::vector<char> exact(fits, 'x');
    EXPECT_EQ(mk_host_path("\\Device\\CdRom0\\worlds\\04HOLLI1.bfa", exact.data(), exact.size()), 1);
    EXPECT_STREQ(exact.data(), whole);
    std::vector<char> short_one(fits - 1, 'x');
    EXPECT_EQ(mk_host_path("\\Device\\CdRom0\\worlds\\04HOLLI1.bfa", short_one.data(), short_one.size()), 0);
    // The whole buffer is compared, not just its first byte, so a partial copy would be noticed as
    // well.
    EXPECT_EQ(std::string(short_one.begin(), short_one.end()), std::string(fits - 1, 'x'));
    char one[1] = {'x'};
    // A valid pointer with size 0, and below a null pointer with a believable size: each refusal
    // has a single cause, so neither check can hide behind the other.
    EXPECT_EQ(mk_host_path("\\Device\\CdRom0\\worlds\\04HOLLI1.bfa", one, 0), 0);
    EXPECT_EQ(one[0], 'x');
    EXPECT_EQ(mk_host_path("\\Device\\CdRom0\\worlds\\04HOLLI1.bfa", nullptr, sizeof whole), 0);
    EXPECT_EQ(mk_host_path("nowhere:\\x", whole, sizeof whole), 0);
    EXPECT_EQ(pack_redirect_off(), 0) << "on again after a refused path";
}

TEST_F(PackFiles, MakesTheFoldersOfAFilePathButNotTheFileItself) {
    const std::string base = program.string();
    // The last part of the path is taken as a file name, so "three" is not made. A caller that
    // wants a folder itself has to pass the name of a file in it.
    mkdirs((base + "/one/two/three").c_str());
    EXPECT_TRUE(std::filesystem::is_directory(program / "one"));
    EXPECT_TRUE(std::filesystem::is_directory(program / "one" / "two"));
    EXPECT_FALSE(std::filesystem::exists(program / "one" / "two" / "three"));
    // Backslashes separate folders too, on hosts where the file system would take them as part of
    // a name.
    mkdirs((base + "\\back\\slash\\file.bin").c_str());
    EXPECT_TRUE(std::filesystem::is_directory(program / "back" / "slash"));
    EXPECT_FALSE(std::filesystem::exists(program / "back" / "slash" / "file.bin"));
    mkdirs((base + "/one/two/three").c_str());  // existing folders: no harm
    mkdirs("");
    mkdirs(nullptr);
}

TEST_F(PackFiles, EndsWithIgnoresCaseAndRefusesLongerSuffixes) {
    struct Case {
        const char* text;
        const char* suffix;
        int ok;
    } cases[] = {
        {"04HOLLI1.BFA", ".bfa", 1}, {"04holli1.bfa", ".BFA", 1}, {"a.bfa", "a.bfa", 1}, {"x", "", 1},
        {"a.bfa", ".bfl", 0},        {"bfa", ".bfa", 0},          {"", "a", 0},
    };
    // "bfa" against ".bfa" is the case where the suffix is longer than the text: a comparison
    // counted back from the end would start one byte before the text. An empty suffix matches.
    for (const Case& c : cases) EXPECT_EQ(ends_with(c.text, c.suffix), c.ok) << c.text << " " << c.suffix;
    EXPECT_EQ(ends_with(nullptr, "a"), 0);
}

// --- the fixture's resources, read as the heroes code reads them --------------------

TEST_F(PackFiles, TheFixturesModelsSetsAndBanksHaveTheirFieldsWhereTheReadersLook) {
    // The middle block has no vertices. It adds nothing to the list, but its header still has to
    // be stepped over correctly for the third block to be found.
    const Bytes model = xbg_model({{{1, 2, 3}, {4, 5, 6}}, {}, {{7, 8, 9}}});
    ASSERT_EQ(std::memcmp(model.data(), " XBG", 4), 0);
    ASSERT_EQ(get32(model, 44), 3u);
    // The block walk: headers of 36 bytes, vertices of 48 at 52 + d, the
    // next header at (header + 2c + 39) rounded down to 4.
    std::vector<float> xs;
    uint64_t header = 48;
    for (int b = 0; b < 3; b++) {
        const uint32_t v = get32(model, header), d = get32(model, header + 8), c = get32(model, header + 32);
        for (uint32_t k = 0; k < v; k++) {
            // The first vertex lies at 52 + d, with d the offset read from the block's own header,
            // and the next ones follow every 48 bytes.
            const uint32_t bits = get32(model, 52 + d + 48 * k);
            float x;
            // Copying the bits gives the float they encode; a plain conversion would turn the bit
            // pattern into a large number.
            std::memcpy(&x, &bits, 4);
            xs.push_back(x);
        }
        // The 39 is the 36 bytes of the header plus 3 for rounding up. With c = 3 the step is 36 +
        // 6 = 42 bytes, rounded up to 44.
        header = (header + 2 * c + 39) & ~3ull;
    }
    EXPECT_EQ(xs, (std::vector<float>{1, 4, 7}));

    const Bytes set = aniz_set(41, {anim_record(41), {}, anim_record(41, 96)});
    ASSERT_EQ(std::memcmp(set.data(), "aniz", 4), 0);
    // The slot count is a 16-bit value with the low byte first.
    EXPECT_EQ(set[6] | set[7] << 8, 3);
    EXPECT_EQ(get32(set, 72), 41u);
    const uint32_t slots = get32(set, 16);
    // A zero offset marks a slot without a record, so a reader must test for it before it follows
    // the offset.
    EXPECT_EQ(get32(set, slots + 4), 0u) << "an empty slot";
    for (uint32_t i : {0u, 2u}) {
        const uint32_t record = get32(set, slots + 4 * i);
        EXPECT_EQ(std::memcmp(set.data() + record, "anim", 4), 0) << i;
        // The count is not stored as such here: it comes from the distance between two offsets, at
        // 4 bytes a bone. 41 bones put them 164 bytes apart.
        EXPECT_EQ((get32(set, record + 40) - get32(set, record + 32)) / 4, 41u) << "its bone count, " << i;
    }

    const Bytes bank = brxb_bank({{769, 16, set}, {1, 16, {}}});
    EXPECT_EQ(get32(bank, 8), bank.size());
    // The chunk's size comes first in the file and 769 second, the reverse of the order given to
    // brxb_bank. Chunks start at byte 48, and their 16-byte sizes lead to 64 and then to the end
    // mark at 80.
    EXPECT_EQ(bank[48] | bank[49] << 8, 16);
    EXPECT_EQ(bank[50] | bank[51] << 8, 769);
    EXPECT_EQ(std::memcmp(bank.data() + get32(bank, 56), "aniz", 4), 0);
    EXPECT_EQ(bank[80] | bank[81] << 8, 0) << "the list ends with a chunk of size 0";

    const Bytes weapon = prxb_weapon(8, 8192);
    EXPECT_EQ(get32(weapon, 516), 16u) << "the marker block's size";
    // The block's first byte, its last and the one after it are checked, at 4104, 4119 and 4120.
    // Together with the size at 516 this fixes both of its edges.
    EXPECT_EQ(weapon[8 + 4096], 0xAB);
    EXPECT_EQ(weapon[8 + 4096 + 15], 0xAB);
    EXPECT_EQ(weapon[8 + 4096 + 16], 0) << "the block ends";
    // DXT1 packs 4 x 4 pixels into 8 bytes. The 8 x 4 level takes two blocks, 16 bytes, and the 4
    // x 2 level below it still takes a full one, after 128 bytes of header. The block's number
    // goes into its index bits, so a block out of place can be told.
    const Bytes texture = dxt1_texture(8, 4, 2, [](size_t i) { return dxt1_block(0xFFFF, 0, static_cast<uint32_t>(i)); });
    EXPECT_EQ(texture.size(), 128u + 16 + 8);
    EXPECT_EQ(texture[12], 17);
    EXPECT_EQ(get32(texture, 128 + 8 + 4), 1u) << "block 1's indices";
    const Bytes records = dbdb({{0x056A06A4, 1750}});
    EXPECT_EQ(get32(records, 32), 1u);
    EXPECT_EQ(get32(records, 40), 1750u);
}

// --- the hero cache ------------------------------------------------------------------

constexpr const char* kLevel = "\\Device\\CdRom0\\worlds\\04HOLLI1.bfa";

class HeroCache : public PackFiles {
protected:
    void TearDown() override {
        // Cleared here as well as in the case that sets it: an assertion that ends a case early
        // would otherwise leave moves refused for later ones.
        plat_set_rename_hook(nullptr);
        PackFiles::TearDown();
    }
    // The cases use folder names of their own, from dir_a to dir_e, so a file built by one cannot
    // be taken for another's.
    std::string cache_path(const char* dir) const { return program.string() + "/heroes/" + dir + "/04HOLLI1.bfa"; }
    // The files in a cache folder.
    std::vector<std::string> files_in(const char* dir) const {
        std::vector<std::string> names;
        // The iterator throws when the folder does not exist, so this may be called only after a
        // request has made it.
        for (const auto& e : std::filesystem::directory_iterator(program / "heroes" / dir))
            names.push_back(e.path().filename().string());
        return names;
    }
};

bool refuse_moves(const char*, const char*) { return false; }

TEST_F(HeroCache, BuildsAMissingFileOnceAndThenUsesItAsItIs) {
    PackBuilder().add(300, 5, Bytes(64, 3)).write(game / "worlds" / "04HOLLI1.bfa");
    const std::string want = cache_path("dir_a");
    LogLines log;
    const char* path = cached("dir_a", kLevel, "04HOLLI1.bfa", nullptr, 0);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), want);
    EXPECT_EQ(count_of(log.text(), "[HEROES] built " + want + "\n"), 1u);
    EXPECT_EQ(files_in("dir_a"), std::vector<std::string>{"04HOLLI1.bfa"}) << "no temporary file left";
    const std::string built = vavodo_test::read_all(want);
    ASSERT_GE(built.size(), 8u);
    // The first byte of a pack that can be built is 9; a pack written with format 8 is refused
    // further down.
    EXPECT_EQ(built[0], 9);

    // An existing file is not looked at, even when empty.
    write_all(want, "");
    LogLines again;
    // The file was emptied by hand, so a rebuild would show twice: as a line in the new log and as
    // content in the file.
    EXPECT_STREQ(cached("dir_a", kLevel, "04HOLLI1.bfa", nullptr, 0), want.c_str());
    EXPECT_EQ(again.text(), "");
    EXPECT_EQ(vavodo_test::read_all(want), "");
}

TEST_F(HeroCache, AStaleTemporaryFileBesideTheCachePathIsNotTaken) {
    PackBuilder().add(300, 5, Bytes(64, 3)).write(game / "worlds" / "04HOLLI1.bfa");
    const std::string want = cache_path("dir_b");
    std::filesystem::create_directories(program / "heroes" / "dir_b");
    // What a build cut off halfway may leave behind. Were it moved into place, later requests
    // would use it unseen, as an existing cache file is not checked.
    write_all(want + ".~1.0", "cut short");
    LogLines log;
    EXPECT_NE(cached("dir_b", kLevel, "04HOLLI1.bfa", nullptr, 0), nullptr);
    EXPECT_TRUE(log.has("[HEROES] built " + want + "\n"));
    EXPECT_EQ(vavodo_test::read_all(want)[0], 9);
}

TEST_F(HeroCache, AFailedMoveLeavesNoCacheFileAndTheNextRequestBuildsAgain) {
    PackBuilder().add(300, 5, Bytes(64, 3)).write(game / "worlds" / "04HOLLI1.bfa");
    const std::string want = cache_path("dir_c");
    // With moves refused the build gets as far as its last step: the new file is written under
    // another name and then cannot take the cache path.
    plat_set_rename_hook(refuse_moves);
    LogLines log;
    EXPECT_EQ(cached("dir_c", kLevel, "04HOLLI1.bfa", nullptr, 0), nullptr);
    EXPECT_TRUE(log.has("[HEROES] could not build " + want + "\n"));
    EXPECT_TRUE(files_in("dir_c").empty()) << "neither the cache file nor the temporary one";
    plat_set_rename_hook(nullptr);
    // The failure is not remembered, so the same request succeeds as soon as moves work again.
    EXPECT_NE(cached("dir_c", kLevel, "04HOLLI1.bfa", nullptr, 0), nullptr);
    EXPECT_TRUE(std::filesystem::exists(want));
}

TEST_F(HeroCache, AGameFileThatCannotBeBuiltOrAPathThatCannotBeTranslatedGivesNull) {
    // Building does look at the format byte, unlike res_find, which finds entries in a pack of
    // format 3.
    PackBuilder().format(8).add(300, 5, Bytes(64, 3)).write(game / "worlds" / "04HOLLI1.bfa");
    const std::string want = cache_path("dir_d");
    LogLines log;
    EXPECT_EQ(cached("dir_d", kLevel, "04HOLLI1.bfa", nullptr, 0), nullptr);
    EXPECT_TRUE(log.has("[HEROES] could not build " + want + "\n"));
    EXPECT_FALSE(std::filesystem::exists(want));
    LogLines quiet;
    EXPECT_EQ(cached("dir_e", "\\Device\\CdRom0\\..\\x.bfa", "x.bfa", nullptr, 0), nullptr);
    // Just the lines with this tag are counted, so a message from the path translation itself
    // would not fail the case.
    EXPECT_EQ(count_of(quiet.text(), "[HEROES]"), 0u) << "no log line for a path that cannot be translated";
}

// --- the build hash ----------------------------------------------------------------

using AnimsHash = HeroesTest;

TEST_F(AnimsHash, OnlySkinsZeroToSixHaveOneAndWithoutInputsItIsZero) {
    for (int skin : {-1, 7, 15, 16, 20, 21}) EXPECT_EQ(anims_hash(skin), 0u) << skin;
    set_switch("MK_NOHITBONE", "1");
    // With an input present, skin 7 still gives 0, while skin 6 gives the switch's number. The
    // zeros above therefore do not come merely from having nothing to hash.
    EXPECT_EQ(anims_hash(7), 0u);
    EXPECT_EQ(anims_hash(6), 20817u) << "grak, the last one hashed";
}

TEST_F(AnimsHash, ClipFilesAndTheAmmoPictureCountBySizeTimeAndSlot) {
    const std::filesystem::path clip = program / "heroes" / "mervald" / "anim_3.bin";
    const std::filesystem::path picture = program / "hudammo" / "mervald.bmp";
    write_bytes(clip, Bytes(10, 1));
    write_bytes(picture, Bytes(10, 2));
    const auto time = std::filesystem::last_write_time(picture);
    // Clip and picture share one time and one size, so what is left between their hashes is the
    // part the slot adds.
    std::filesystem::last_write_time(clip, time);
    const uint32_t both = anims_hash(1);
    std::filesystem::remove(clip);
    const uint32_t p = anims_hash(1);
    EXPECT_NE(p, 0u);
    write_bytes(picture, Bytes(15, 2));
    // Writing the file gives it a new time, so the old one is put back; otherwise the difference
    // would hold more than the five bytes.
    std::filesystem::last_write_time(picture, time);
    EXPECT_EQ(anims_hash(1), p + 5) << "five bytes more";
    std::filesystem::last_write_time(picture, time + std::chrono::hours(1));
    // The time counts in whole seconds, so one hour adds 3600.
    EXPECT_EQ(anims_hash(1), p + 5 + 3600) << "an hour later";
    write_bytes(picture, Bytes(10, 2));
    std::filesystem::last_write_time(picture, time);
    // The clip of slot 3 alone: its size and time as the picture's, plus 3 x 7919.
    write_bytes(clip, Bytes(10, 1));
    std::filesystem::last_write_time(clip, time);
    std::filesystem::remove(picture);
    const uint32_t c = anims_hash(1);
    EXPECT_EQ(c, p + 3 * 7919);
    // The clip is taken first: its sum is multiplied by 31 and the picture's is added. Slot 3
    // gives the clip 23757 more than the picture, and the sums wrap in 32 bits.
    EXPECT_EQ(both, c * 31 + p);
    EXPECT_EQ(anims_hash(0), 0u) << "another skin's files count not";
}

TEST_F(AnimsHash, SwitchesFeedItInTheirOrder) {
    struct Case {
        const char* name;
        const char* value;
        uint32_t hash;
    } cases[] = {
        {"MK_ANIMS_mervald", "ab", 97u * 31 + 98},
        {"MK_XSLOT", "3", 303},
        {"MK_SHBONE", "-1", static_cast<uint32_t>(-107)},
        {"MK_SHSKIN", "2", 218},
        {"MK_XENT", "1", 103},
        {"MK_ALLSTANCE", "1", 29555},
        {"MK_RTCLASSES", "ab", 97u * 37 + 98},
        {"MK_RT_NOROOT", "1", 10537},
        {"MK_KICKYAW", "2", 2 * 24929 + 24929000},
        {"MK_NOHUDAMMO", "1", 21331},
        {"MK_TESTHP", "3", 3 * 29041 + 29041},
        {"MK_NORETARGET", "1", 29555},
        {"MK_RT_NOHAND", "1", 16705},
        {"MK_RT_OLDMAP", "1", 12593},
        {"MK_NOAIM2", "1", 14135},
        {"MK_SAMEKEYS", "1", 24929},
        {"MK_RTYAW", "a", 97},
        {"MK_RTNOTURN", "1", 21331},
        {"MK_RT_NOBRANCH", "1", 22359},
        {"MK_RT_NOVSCALE", "1", 22873},
        {"MK_STRIKEKEEP", "1", 25443},
        {"MK_OWNROOT", "1", 25957},
        {"MK_NOEASE", "1", 31097},
        {"MK_NOAIM", "1", 14649},
        {"MK_W2", "b", 98},
        {"MK_HITBONE", "4", 452},
    };
    // The switch is cleared after each round, so the hash starts from 0 and a row shows one switch
    // alone. Text goes in character by character: "ab" with factor 31 gives 97 x 31 + 98 = 3105. A
    // number is multiplied: 3 for MK_XSLOT gives 303, and -1 for MK_SHBONE wraps to 4294967189.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_switch(c.name, c.value);
        EXPECT_EQ(anims_hash(1), c.hash);
        set_switch(c.name, nullptr);
    }
    EXPECT_EQ(anims_hash(1), 0u);
    // In their order: the text rule of MK_W2 multiplies what came before.
    set_switch("MK_NOHITBONE", "1");
    set_switch("MK_W2", "x");
    set_switch("MK_HITBONE", "1");
    // MK_NOHITBONE comes first, so its 20817 is multiplied by 41 when the letter goes in, and
    // MK_HITBONE adds its 113 after that: 853497 + 120 + 113 = 853730. Moving a switch in the
    // order changes the hash and so the builds that depend on it.
    EXPECT_EQ(anims_hash(1), 20817u * 41 + 'x' + 113);
}

TEST_F(AnimsHash, TheCycleSwitchesTakeTheClockSoEveryRunBuildsAnew) {
    for (const char* name : {"MK_ANIMCYCLE", "MK_CYCSLOTS"}) {
        SCOPED_TRACE(name);
        set_switch(name, "1");
        // Nothing else feeds the hash here, so the tick, cut to 32 bits, is the whole result. The
        // comparison needs the tick to stay the same between the two calls.
        EXPECT_EQ(anims_hash(2), static_cast<uint32_t>(mk_sim_tick()));
        set_switch(name, nullptr);
    }
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
