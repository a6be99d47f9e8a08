// Versus music per arena: the level codes, the donor pick with its refusals
// and its memory per match, the arenas with their own music, the track for
// the game's stream names and the override of the game's stream choice.
#include <cstring>
#include <set>
#include <string>

#include "mods/versus/vs_music.h"
#include "runtime/contiguous_memory.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"
#include "versus_test.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Guest address of the current level number. The stream lookup turns it into an arena code, so a
// test picks its arena by writing here.
constexpr uint32_t kLevelWord = 0x001BB2A4;
// The position is the level number: 7 is 16HARRO1 and 11 is 20YARD1. Donor rows are numbered apart
// from this, so row 2 is 14THIC2 although that arena is level 5.
constexpr const char* kArenas[kVsLevelCodes] = {
    "00HALV1", "01CROW1", "02GATE2", "04HOLLI1", "13VARN1", "14THIC2", "16HARRO2",
    "16HARRO1", "16HARRO3", "17TOP1", "18HOLE1", "20YARD1", "21OBSI1", "21OBSI2",
};

// Starts each test with versus on and level 0, 00HALV1, which has no music of its own and
// therefore takes a donor's.
class VsMusic : public VersusTest {
protected:
    void SetUp() override {
        VersusTest::SetUp();
        set_versus();
        wr32(kLevelWord, 0);
    }
    // Turns a null answer into "(none)", because building a std::string from a null pointer is
    // undefined and a failed compare should still print something readable.
    static std::string text_of(const char* s) { return s ? s : "(none)"; }
    static std::string track(const char* name) { return text_of(mk_vs_music_track_for_stream(name)); }
    static std::string donor(const char* code) { return text_of(mk_vs_music_donor(code)); }
    // A guest text of its own.
    uint32_t guest_string(const char* s) {
        // One byte more than the text is asked for. The loop stops before the closing zero and
        // does not write it, so that byte has to be zero already.
        const uint32_t block = guest_ram(static_cast<uint32_t>(std::strlen(s)) + 1);
        for (uint32_t i = 0; s[i]; i++) wr8(block + i, static_cast<uint8_t>(s[i]));
        return block;
    }
    static std::string guest_text(uint32_t p) {
        std::string out;
        for (; rd8(p); p++) out += static_cast<char>(rd8(p));
        return out;
    }
};

TEST_F(VsMusic, TheLevelCodes) {
    for (int level = 0; level < kVsLevelCodes; level++) EXPECT_STREQ(vs_level_code(level), kArenas[level]);
    // 14 is the first number past the table and -1 the first before it; both must give null rather
    // than a read outside it.
    EXPECT_EQ(vs_level_code(14), nullptr);
    EXPECT_EQ(vs_level_code(-1), nullptr);
}

TEST_F(VsMusic, SixArenasKeepTheirOwnMusic) {
    struct Case {
        const char* code;
        const char* own;
    };
    // Case is ignored and extra characters after the code are allowed, as "13varn1" and "18HOLE1x"
    // show, but a code cut short such as "20YARD" finds nothing.
    const Case cases[] = {
        {"20YARD1", "20Y1ALT1_L"}, {"13varn1", "13VAALT1_L"},  {"14THIC2", "14T2ALT1_L"}, {"16HARRO2", "16H2ALT2_L"},
        {"16HARRO1", "16H1ALT1_L"}, {"18HOLE1x", "18H1ALT2_L"}, {"16HARRO3", nullptr},     {"00HALV1", nullptr},
        {"20YARD", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(text_of(vs_own_music(c.code)), text_of(c.own));
    }
    // One of these switches is enough to take the arena's own music away. Each is cleared before
    // the next, so they are tried singly.
    for (const char* off : {"MK_VS_NOENEMIES", "MK_VS_SWAPMUSIC", "MK_VS_TROLL"}) {
        SCOPED_TRACE(off);
        set_switch(off, "1");
        EXPECT_EQ(vs_own_music("20YARD1"), nullptr);
        set_switch(off, nullptr);
    }
    EXPECT_EQ(vs_own_music(nullptr), nullptr);
}

TEST_F(VsMusic, AnArenaWithItsEnemiesPlaysItsOwnTrack) {
    wr32(kLevelWord, 11);
    {
        LogLines log;
        // No donor is the answer for an arena that keeps its own music, so a caller cannot take
        // "(none)" to mean silence.
        EXPECT_EQ(donor("20YARD1"), "(none)");
        EXPECT_TRUE(log.has("[VS] music for 20YARD1: its own (its enemies' sounds are in its banks)\n")) << log.text();
    }
    EXPECT_EQ(track("0ALT"), "20Y1ALT1");
    EXPECT_EQ(track("0BASE"), "(none)") << "only 0ALT";
    EXPECT_EQ(track("1ALT"), "(none)");
    // The table's name ends in "_L", while the name handed out for a stream comes without it.
    EXPECT_EQ(text_of(mk_vs_music_track("20YARD1")), "20Y1ALT1_L");
    // Without its enemies it gets a donor like any other arena.
    set_switch("MK_VS_NOENEMIES", "1");
    const std::string d = donor("20YARD1");
    EXPECT_NE(d, "(none)");
    // rfind with position 0 returns 0 just when the text begins with the code, so anything else
    // means the donor is another arena.
    EXPECT_NE(d.rfind("20YARD1", 0), 0u);
    EXPECT_NE(track("0ALT"), "20Y1ALT1");
}

TEST_F(VsMusic, TheTwoRefusedDonorsAndTheArenaItselfAreNeverPicked) {
    // Without this the six arenas with their own music would give no donor, and the first
    // assertion in the loop would fail.
    set_switch("MK_VS_NOENEMIES", "1");
    std::set<std::string> seen;
    for (int round = 0; round < 150; round++) {
        for (const char* arena : kArenas) {
            // A gap above 10000 ms drops the kept pick, so the loop makes 2100 fresh picks, 150
            // for each of the 14 arenas.
            now() += 10001;  // a new match each time
            const std::string d = donor(arena);
            ASSERT_NE(d, "(none)");
            ASSERT_NE(d, "14THIC2") << arena;
            ASSERT_NE(d, "01CROW1") << arena;
            ASSERT_NE(d.rfind(arena, 0), 0u) << arena << " its own donor";
            seen.insert(d);
        }
    }
    // A set keeps one copy of each name, so 10 means that ten different donors came up and the two
    // refused ones did not.
    EXPECT_EQ(seen.size(), 10u) << "every other donor comes up";
}

TEST_F(VsMusic, SixteenFailedTriesTakeTheLastRowAnyway) {
    // Seeds after which 16 tries in a row find a refused donor for 16HARRO2:
    // the 16th lands on row 2 (14THIC2), or on row 12 (01CROW1).
    set_switch("MK_VS_NOENEMIES", "1");
    struct Case {
        uint32_t clock;
        int row;
        const char* donor;
    };
    // Each clock is written as its seed less 12345. The memory is cleared before the clock is set,
    // so the pick starts from that seed and not from an earlier one.
    for (const Case& c : {Case{247568955u - 12345u, 2, "14THIC2"}, Case{301500310u - 12345u, 12, "01CROW1"}}) {
        SCOPED_TRACE(c.donor);
        vs_music_reset_for_tests();
        now() = c.clock;
        LogLines log;
        EXPECT_EQ(donor("16HARRO2"), c.donor);
        // Asked for the row afterwards, the code gives the kept one even though it is a refused
        // donor; it does not draw again.
        EXPECT_EQ(music_i("16HARRO2"), c.row) << "kept for the match";
        EXPECT_TRUE(log.has(std::string("[VS] music for 16HARRO2 this match: ") + c.donor + "'s")) << log.text();
    }
}

TEST_F(VsMusic, ThePickIsKeptForTheMatchAndForgottenAfterTenSeconds) {
    LogLines log;
    const std::string first = donor("00HALV1");
    // A gap of exactly 10000 ms still belongs to the same match; the gap of 10001 ms further down
    // does not.
    now() += 10000;
    EXPECT_EQ(donor("00HALV1"), first);
    EXPECT_EQ(music_i("00halv1"), music_i("00HALV1"));
    now() += 10001;
    donor("00HALV1");
    const std::string text = log.text();
    // A new pick may land on the same donor by chance, so the test counts the log lines of picks
    // instead of comparing names.
    std::size_t picks = 0;
    for (std::size_t at = 0; (at = text.find("[VS] music for 00HALV1 this match: ", at)) != std::string::npos; at++) picks++;
    EXPECT_EQ(picks, 2u) << text;
}

TEST_F(VsMusic, APickForAnotherArenaIsMadeAnew) {
    // A fixed row would decide the donor and leave nothing to pick, so the switch is cleared
    // first.
    set_switch("MK_VS_MUSIDX", nullptr);
    LogLines log;
    donor("00HALV1");
    donor("02GATE2");
    EXPECT_TRUE(log.has("[VS] music for 02GATE2 this match: ")) << log.text();
}

TEST_F(VsMusic, TheRowSwitches) {
    struct Case {
        const char* name;
        const char* value;
        const char* code;
        int row;
    };
    // MK_VS_MUSIDX wraps around the 14 rows, so 16 becomes 2, and a negative value gives -1, no
    // row. MK_VS_FIXEDMUSIC takes the arena's own level number as the row, 9 for 17TOP1, in either
    // case of letters, and -1 for a code it does not know.
    const Case cases[] = {
        {"MK_VS_MUSIDX", "16", "00HALV1", 2},   {"MK_VS_MUSIDX", "13", "00HALV1", 13},
        {"MK_VS_MUSIDX", "0", "21OBSI2", 0},    {"MK_VS_MUSIDX", "-3", "00HALV1", -1},
        {"MK_VS_FIXEDMUSIC", "1", "17TOP1", 9}, {"MK_VS_FIXEDMUSIC", "1", "21obsi2", 13},
        {"MK_VS_FIXEDMUSIC", "1", "99NONE", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value + " " + c.code);
        set_switch(c.name, c.value);
        EXPECT_EQ(music_i(c.code), c.row);
        set_switch(c.name, nullptr);
    }
    set_switch("MK_VS_MUSIDX", "16");
    // A random pick turns 14THIC2 down, but a row set by hand is taken as it is.
    EXPECT_EQ(donor("00HALV1"), "14THIC2") << "the switch is not refused";
    EXPECT_EQ(track("0ALT"), "14T2ALT1");
    EXPECT_EQ(music_i("XX"), -1) << "no arena";
}

TEST_F(VsMusic, TheTrackOfAnArena) {
    set_switch("MK_VS_MUSIDX", "5");
    EXPECT_EQ(text_of(mk_vs_music_track("00HALV1")), "17T1BASE_L");
    // The arena's own music comes before the row switch: row 5 would have given "17T1BASE_L".
    EXPECT_EQ(text_of(mk_vs_music_track("18HOLE1")), "18H1ALT2_L") << "its own";
    // A track named by hand replaces the donor's and is returned exactly as written, with no
    // ending added.
    set_switch("MK_VS_TRACK", "MYTRACK");
    EXPECT_EQ(text_of(mk_vs_music_track("00HALV1")), "MYTRACK");
    set_switch("MK_VS_TRACK", nullptr);
    set_switch("MK_VS_MUSIDX", "-1");
    EXPECT_EQ(mk_vs_music_track("00HALV1"), nullptr);
}

TEST_F(VsMusic, WhichStreamNamesAreAnswered) {
    set_switch("MK_VS_MUSIDX", "1");  // 13VARN1's "13VAALT1_L"
    struct Case {
        const char* name;
        uint32_t level;
        const char* track;
    };
    // An answer needs a digit in front and one of the known kinds in capitals somewhere after it,
    // so "1xPALx" passes while "ALT1", "0XYZ" and "0alt" do not. The level must be 0 to 13. Level
    // 7 plays its own music, which answers "0ALT" and not "0BASE".
    const Case cases[] = {
        {"0ALT", 0, "13VAALT1"},    {"3BASE", 0, "13VAALT1"}, {"1xPALx", 2, "13VAALT1"}, {"9END", 12, "13VAALT1"},
        {"0HOLE", 13, "13VAALT1"},  {"2CAV", 0, "13VAALT1"},  {"5TAG", 0, "13VAALT1"},   {"5PST", 0, "13VAALT1"},
        {"5GEX", 0, "13VAALT1"},    {"5PEX", 0, "13VAALT1"},  {"5EXP", 0, "13VAALT1"},   {"5GAL", 0, "13VAALT1"},
        {"ALT1", 0, nullptr},       {"MENUALT", 0, nullptr},  {"0XYZ", 0, nullptr},      {"0alt", 0, nullptr},
        {"0ALT", 14, nullptr},      {"0ALT", 0xFFFFFFFFu, nullptr}, {"", 0, nullptr},
        {"0ALT", 7, "16H1ALT1"},    {"0BASE", 7, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " on level " + std::to_string(c.level));
        wr32(kLevelWord, c.level);
        EXPECT_EQ(track(c.name), text_of(c.track));
    }
    EXPECT_EQ(mk_vs_music_track_for_stream(nullptr), nullptr);
    wr32(kLevelWord, 0);
    set_switch("MK_VS_NOMUSIC", "1");
    EXPECT_EQ(track("0ALT"), "(none)");
    EXPECT_EQ(donor("00HALV1"), "(none)");
    set_switch("MK_VS_NOMUSIC", nullptr);
    // The switch is removed to turn versus off; the music calls then leave everything to the game.
    set_switch("MK_VERSUS", nullptr);
    EXPECT_EQ(track("0ALT"), "(none)") << "versus off";
    EXPECT_EQ(donor("00HALV1"), "(none)");
}

// The game's stream choice through its entry, its translated body faked at
// the routine it hands the names to (the queued mode of a music engine).
class VsMusicStream : public VsMusic {
protected:
    void SetUp() override {
        VsMusic::SetUp();
        engine_ = guest_ram(0x4000);  // the queued mode: the direct flag at +0x32E8 clear
    }
    uint8_t request(const std::vector<uint32_t>& args) {
        // The routine takes ten 4-byte arguments and removes them itself, hence 40. Its result is
        // in al, so the upper bits of eax are cut off.
        return static_cast<uint8_t>(
            GuestCall(0x000EBF10).ecx(engine_).args(args).pops(40).result(Result::Al).run().eax);
    }
    uint32_t engine_ = 0;
};

TEST_F(VsMusicStream, TheFirstStreamWithATrackIsReplaced) {
    FakeFn queue(0x000EB450, 24);
    wr32(kLevelWord, 11);  // 20YARD1, its own music: only "0ALT" answered
    const uint32_t other = guest_string("0BASE"), stream = guest_string("0ALT"), later = guest_string("0ALT");
    LogLines log;
    // Index 2 has no track, index 3 is the first that has one, and index 8 is a second "0ALT". The
    // routine passes on the first six arguments, which is why the checks end at index 5.
    EXPECT_EQ(request({1, 0, other, stream, 0, 0, 0, 0, later, 0x1234}), 0);
    ASSERT_EQ(queue.count(), 1u);
    const FakeCall& call = queue.calls[0];
    EXPECT_EQ(call.arg(0), 1u);
    EXPECT_EQ(call.arg(1), 0u);
    EXPECT_EQ(call.arg(2), other) << "a stream without a track stays";
    // The new name lives at another address, in a buffer of its own; writing over the game's text
    // would change it for later requests as well.
    EXPECT_NE(call.arg(3), stream);
    EXPECT_EQ(guest_text(call.arg(3)), "20Y1ALT1");
    EXPECT_EQ(call.arg(4), 0u);
    EXPECT_EQ(call.arg(5), 0u);
    EXPECT_EQ(guest_text(stream), "0ALT") << "the game's text untouched";
    EXPECT_TRUE(log.has("[VS] music: stream \"0ALT\" -> \"20Y1ALT1\"\n")) << log.text();
}

TEST_F(VsMusicStream, TheThirdArgumentReplacedAndTheBufferKept) {
    FakeFn queue(0x000EB450, 24);
    set_switch("MK_VS_MUSIDX", "3");  // 18HOLE1's "18H1ALT2_L"
    const uint32_t stream = guest_string("0ALT");
    request({2, 0, stream, 44, 0, 0, 0, 0, 0, 0});
    request({2, 0, guest_string("1BASE"), 45, 1, 0, 0, 0, 0, 0});
    ASSERT_EQ(queue.count(), 2u);
    EXPECT_EQ(guest_text(queue.calls[0].arg(2)), "18H1ALT2");
    // Another stream name gets the same address, so the replacement reuses its guest memory
    // instead of taking more with each request.
    EXPECT_EQ(queue.calls[1].arg(2), queue.calls[0].arg(2)) << "one buffer for the run";
    EXPECT_EQ(queue.calls[1].arg(3), 45u);
    EXPECT_EQ(queue.calls[1].arg(4), 1u);
}

TEST_F(VsMusicStream, NoBufferForTheTrackLeavesTheCallAsItWas) {
    FakeFn queue(0x000EB450, 24);
    set_switch("MK_VS_MUSIDX", "3");
    const uint32_t stream = guest_string("0ALT");
    const uint32_t used = xbox_ContiguousAllocatedBytes();
    // With the counter set close to the top there is no room for the buffer, and the request has
    // to go through with the game's own name and without a log line.
    xbox_ContiguousSetAllocatedBytes(0xFFFFFFFFu - 0xFFFu);  // the window exhausted
    LogLines log;
    request({0, 0, stream, 0, 0, 0, 0, 0, 0, 0});
    // Put back before the first assertion, because a failing ASSERT leaves the test at once and
    // would leave the memory full for the tests after it.
    xbox_ContiguousSetAllocatedBytes(used);
    ASSERT_EQ(queue.count(), 1u);
    EXPECT_EQ(queue.calls[0].arg(2), stream);
    EXPECT_FALSE(log.has("[VS] music: stream")) << log.text();
    // Asked again once memory is there: the buffer is made then.
    request({0, 0, stream, 0, 0, 0, 0, 0, 0, 0});
    // The failure is not remembered: the next request tries the allocation again and gets its
    // track.
    EXPECT_EQ(guest_text(queue.calls[1].arg(2)), "18H1ALT2");
}

TEST_F(VsMusicStream, NamesThatAreNotStreamsStayAsTheyAre) {
    FakeFn queue(0x000EB450, 24);
    const uint32_t menu = guest_string("MENUALT1"), kindless = guest_string("0XYZ");
    struct Case {
        const char* name;
        std::vector<uint32_t> args;
    };
    // Arguments can be plain numbers as well as addresses, so a value outside guest memory must be
    // passed on without being read as text.
    const Case cases[] = {
        {"a menu stream", {0, 0, menu, 0, 0, 0, 0, 0, 0, 0}},
        {"no stream kind", {0, 0, kindless, 0, 0, 0, 0, 0, 0, 0}},
        {"no guest addresses", {0, 0xFFFF, 0x88000000u, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        request(c.args);
        const FakeCall& call = queue.calls.back();
        for (size_t k = 0; k < 6; k++) EXPECT_EQ(call.arg(k), c.args[k]) << k;
    }
    // Versus off: the body's own names.
    set_switch("MK_VERSUS", nullptr);
    const uint32_t stream = guest_string("0ALT");
    request({0, 0, stream, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(queue.calls.back().arg(2), stream);
}

TEST_F(VsMusicStream, TheReplacementsAreLoggedTenTimes) {
    FakeFn queue(0x000EB450, 24);
    set_switch("MK_VS_MUSIDX", "3");
    const uint32_t stream = guest_string("0ALT");
    LogLines log;
    for (int i = 0; i < 12; i++) request({0, 0, stream, 0, 0, 0, 0, 0, 0, 0});
    const std::string text = log.text();
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = text.find("[VS] music: stream ", at)) != std::string::npos; at++) lines++;
    EXPECT_EQ(lines, 10u);
    // The limit of ten holds for the log alone; all twelve requests still reach the queue.
    EXPECT_EQ(queue.count(), 12u);
}

TEST_F(VsMusicStream, TheStreamLogListsTheArguments) {
    FakeFn queue(0x000EB450, 24);
    set_switch("MK_VS_MUSICLOG", "1");
    // The stream log does not depend on versus, so it also shows what the unchanged game asks for.
    set_switch("MK_VERSUS", nullptr);
    const uint32_t stream = guest_string("0ALT_a_name_longer_than_twenty_four");
    LogLines log;
    request({1, 0, stream, 44, 0, 0, 0, 0, 0, 0});
    const std::string text = log.text();
    // Arguments are numbered from 1. Small values are printed in hexadecimal, 44 as 2C, and a text
    // is cut after 24 characters.
    EXPECT_NE(text.find("[VSMUSIC] stream: 1:1 2:0 3:\"0ALT_a_name_longer_than_\" 4:2C 5:0"), std::string::npos)
        << text;
    EXPECT_NE(text.find(" | ecx "), std::string::npos) << text;
}

}  // namespace VAVODO_TEST_FILE
