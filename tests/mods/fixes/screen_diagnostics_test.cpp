// The screen tick's diagnostics: byte pokes, memory and shop dumps, the
// sound-flag, camera, record and screen logs, the post-level trace and the
// debug screen jump on scripted pad flags.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "input/input_testing.h"
#include "input/pad_script.h"
#include "screen_tick_fixture.h"
#include "support/fake_fn.h"
#include "support/test_files.h"
#include "window/present_request.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Adds a temporary folder, scripted pad flags and access to the pending picture request. Several
// tests call TearDown and SetUp again between cases, so both must be repeatable; dir_ is a member
// and lives through those calls.
class ScreenDiagnostics : public ScreenTickTest {
protected:
    void TearDown() override {
        char name[300];
        // Takes any picture request still pending, so that a later test does not receive it.
        present_dump_take(name, sizeof name);
        ScreenTickTest::TearDown();
        // Comes after the base teardown, so pad flags raised by a script do not outlive the test.
        xbox_input_reset_for_tests();
    }
    // The pad script raises these flags at once.
    void raise_flags(const std::string& flags) {
        write_all(dir_.path() / "pad.txt", flags);
        set_switch("VAVODO_PAD_SCRIPT", (dir_.path() / "pad.txt").string().c_str());
        xbox_input_reset_for_tests();
        pad_script(nullptr);
    }
    // Reading the request also consumes it, so a second call without a new dump returns an empty
    // string.
    static std::string taken_dump_request() {
        char name[300];
        return present_dump_take(name, sizeof name) ? name : "";
    }
    TempDir dir_{"screen_diagnostics"};
};

TEST_F(ScreenDiagnostics, BytePokes) {
    // Addresses are hexadecimal without a prefix, values follow C prefixes and keep their low
    // byte: "010" is 8, 300 is 300 - 256 = 44, -1 is 0xFF. An address outside 0x10000 to 0x3FFFFFF
    // is skipped and the list goes on, but a missing value ends it, and a semicolon does not
    // separate entries.
    struct Case {
        const char* text;
        uint32_t address;
        uint8_t value;  // after the tick, the byte planted 0x5A
    } cases[] = {
        {"4AB69D:4", 0x4AB69D, 4},
        {"4AB69D", 0x4AB69D, 0x5A},
        {"4ab69d:0x12", 0x4AB69D, 0x12},
        {"4AB69D:010", 0x4AB69D, 8},
        {"4AB69D:300", 0x4AB69D, 44},
        {"4AB69D:-1", 0x4AB69D, 0xFF},
        {"4AB69D:,4AB69C:3", 0x4AB69C, 0x5A},
        {"FFFF:7,4AB69D:4", 0xFFFF, 0x5A},
        {"FFFF:7,4AB69D:4", 0x4AB69D, 4},
        {"10000:7", 0x10000, 7},
        {"3FFFFFF:9", 0x3FFFFFF, 9},
        {"4000000:9,4AB69D:4", 0x4AB69D, 4},
        {"4AB69D:4,4AB69C:2", 0x4AB69C, 2},
        {"4AB69D:4;4AB69C:2", 0x4AB69C, 0x5A},
        {"4AB69D4AB69C:2", 0x4AB69C, 0x5A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh fixture for each case, so that the tick's state, including anything kept from
        // the previous switch text, starts over.
        TearDown();
        SetUp();
        set_switch("MK_POKE8", c.text);
        wr8(c.address, 0x5A);
        tick();
        EXPECT_EQ(rd8(c.address), c.value);
        // Planting the byte again shows that the poke is repeated and not just done once at the
        // start.
        wr8(c.address, 0x5A);
        tick();
        EXPECT_EQ(rd8(c.address), c.value) << "every tick";
    }
}

TEST_F(ScreenDiagnostics, MemoryDumpsEveryTwoSecondsUpToFourHundred) {
    const std::string prefix = (dir_.path() / "dump").string();
    set_switch("MK_MEMDUMP", prefix.c_str());
    // Marks both ends of the dumped range, which starts at 0x0018B000 and is 0x795000 bytes long,
    // so its last byte is at 0x0091FFFF.
    for (uint32_t k = 0; k < 16; k++) wr8(0x0018B000 + k, static_cast<uint8_t>(0xC0 + k));
    wr8(0x0018B000 + 0x795000 - 1, 0x77);
    tick();
    // Each memory dump also asks for a picture with the same number, so the two can be paired.
    EXPECT_EQ(taken_dump_request(), prefix + "000.bmp");
    const std::string first = read_all(prefix + "000.bin");
    ASSERT_EQ(first.size(), 0x795000u);
    EXPECT_EQ(static_cast<uint8_t>(first[15]), 0xCFu);
    EXPECT_EQ(static_cast<uint8_t>(first.back()), 0x77u);
    std::filesystem::remove(prefix + "000.bin");
    set_switch("MK_MEMDUMP_EVERY", "100");  // read at the first tick only
    // 1999 ms is far past the 100 ms just set, so silence here proves the interval was not read
    // again. One more millisecond reaches the default 2000 and the second dump is due.
    now() += 1999;
    tick();
    EXPECT_EQ(taken_dump_request(), "");
    now() += 1;
    tick();
    EXPECT_EQ(taken_dump_request(), prefix + "001.bmp");
    EXPECT_TRUE(std::filesystem::exists(prefix + "001.bin"));
    // The folder goes: the files cannot be opened, the count and requests go on.
    std::filesystem::remove_all(dir_.path());
    // Two dumps are done, so numbers 2 to 399 bring the total to 400, and the tick after the loop
    // must ask for nothing.
    for (int n = 2; n < 400; n++) {
        now() += 2000;
        tick();
        char want[16];
        std::snprintf(want, sizeof want, "%03d.bmp", n);
        ASSERT_EQ(taken_dump_request(), prefix + want);
    }
    now() += 2000;
    tick();
    EXPECT_EQ(taken_dump_request(), "") << "400 dumps at most";
    EXPECT_FALSE(std::filesystem::exists(prefix + "399.bin"));
}

TEST_F(ScreenDiagnostics, ShopDumpsOnTheShopScreenOncePerSecond) {
    std::filesystem::create_directories(dir_.path() / "shop");
    const std::string folder = (dir_.path() / "shop").string();
    set_switch("MK_COOP_SHOPDUMP", folder.c_str());
    wr8(fixes::kHeroByte, 3);
    wr8(0x004AB000, 0x31);
    // Any screen other than 10 must not dump, nor use up number 000, which the first shop tick
    // below still gets.
    wr32(fixes::kGameApp, 9);
    tick();
    EXPECT_FALSE(std::filesystem::exists(folder + "\\s000.bin")) << "only on the shop screen";
    wr32(fixes::kGameApp, 10);
    coop_rec_addr = fixes::hero_record(3);
    wr32(fixes::hero_record(3) + fixes::kRecPoints, 12);
    LogLines log;
    tick();
    // The interval is inclusive: 999 ms after the first dump there is none, at 1000 ms the second
    // is made.
    now() += 999;
    tick();
    now() += 1;
    // With no record address there are no points to read, so the second line must show address
    // 00000000 and -1 instead of a value.
    coop_rec_addr = 0;
    tick();
    const std::string text = log.text();
    const std::string dump = read_all(folder + "\\s000.bin");
    // Two memory blocks one after the other: 8192 bytes from 0x004AB000, then 0xC000 bytes
    // beginning with the screen id. The first block ends at 0x004AD000, so the second is a
    // separate range and not its continuation.
    ASSERT_EQ(dump.size(), 8192u + 0xC000u);
    EXPECT_EQ(dump[0], 0x31);
    EXPECT_EQ(static_cast<uint8_t>(dump[8192]), 10u) << "the screen id at 0x004AD050";
    EXPECT_TRUE(std::filesystem::exists(folder + "\\s001.bin"));
    char line[128];
    std::snprintf(line, sizeof line, "[SHOPDUMP] s000: shop up, hero byte 3, points of the record at %08X: 12\n",
                  fixes::hero_record(3));
    EXPECT_TRUE(count_of(text, line) == 1) << text;
    EXPECT_EQ(count_of(text, "[SHOPDUMP] s001: shop up, hero byte 3, points of the record at 00000000: -1\n"), 1u)
        << text;
    EXPECT_EQ(count_of(text, "[SHOPDUMP]"), 2u);
}

// Folder names up to 279 characters; 400 dumps at most, made also when the file cannot be opened.
TEST_F(ScreenDiagnostics, ShopDumpBounds) {
    // 279 is the longest accepted folder name. At 280 the switch is ignored as a whole, without
    // even a log line, instead of being cut short.
    for (size_t length : {279u, 280u}) {
        SCOPED_TRACE(length);
        TearDown();
        SetUp();
        std::string folder = (dir_.path() / "missing").string() + "/";
        // Pads or cuts the name to the exact length; the result names a folder that does not
        // exist, so opening the files fails while the log lines still count the attempts.
        folder.resize(length, 'f');
        set_switch("MK_COOP_SHOPDUMP", folder.c_str());
        wr32(fixes::kGameApp, 10);
        LogLines log;
        // One tick more than the limit, each a full interval apart, so the numbers run from s000
        // to s399 and the last tick is refused.
        for (int n = 0; n < 401; n++) {
            tick();
            now() += 1000;
        }
        EXPECT_EQ(count_of(log.text(), "[SHOPDUMP]"), length == 279 ? 400u : 0u);
        EXPECT_EQ(count_of(log.text(), "[SHOPDUMP] s399: shop up"), length == 279 ? 1u : 0u);
    }
}

TEST_F(ScreenDiagnostics, TheSoundFlagLogIsOnUnlessSilenced) {
    for (bool silenced : {false, true}) {
        SCOPED_TRACE(silenced);
        TearDown();
        SetUp();
        // The switch works in reverse: setting it turns the log off.
        if (silenced) set_switch("MK_COOP_SNDLOG", "1");
        wr32(fixes::kGameApp, 6);
        wr32(fixes::kLevelNumber, 5);
        LogLines log;
        // The first tick just takes the starting values and logs nothing. Of the later ones, the
        // tick with the fade change and the tick with the mute change log a line; the one between
        // them sees no change.
        tick();
        wr8(fixes::kFadeFlag, 1);
        tick();
        tick();
        wr8(fixes::kMuteFlag, 2);
        now() += 10;
        tick();
        const std::string text = log.text();
        if (silenced) {
            EXPECT_EQ(text.find("[SNDFLAG]"), std::string::npos) << text;
            continue;
        }
        EXPECT_EQ(count_of(text, "[SNDFLAG]"), 2u) << text;
        // A line shows both flags with their old and new values, even the one that did not change,
        // which then reads 0 -> 0 or 1 -> 1.
        EXPECT_EQ(count_of(text, "[SNDFLAG] t 50000 screen 6: fade [43BD21] 0 -> 1, [43BD69] 0 -> 0, level [1BB2A4] 5\n"),
                  1u)
            << text;
        EXPECT_EQ(count_of(text, "[SNDFLAG] t 50010 screen 6: fade [43BD21] 1 -> 1, [43BD69] 0 -> 2, level [1BB2A4] 5\n"),
                  1u)
            << text;
    }
}

TEST_F(ScreenDiagnostics, TheCameraLogEverySevenHundredMilliseconds) {
    set_switch("MK_CAMLOG", "1");
    const uint32_t camera = 0x02100000, hero = 0x02200000;
    wr32(0x0043B164, camera);
    wr32(fixes::kPlayer, hero);
    // One component of each vector is planted and the rest stay zero, so a value read from a wrong
    // offset would show up in the wrong column.
    wrf(camera + 0x40, 1.5f);
    wrf(camera + 0x58, -2.25f);
    wrf(hero + 0xF0, 3.25f);
    wrf(hero + 0x74, 0.5f);
    wr32(hero + 0x408, 7);
    LogLines log;
    tick();
    // The interval is exclusive here: exactly 700 ms after the first line there is none, at 701 ms
    // the second comes.
    now() += 700;
    tick();
    now() += 1;
    tick();
    // The time is due again, but 0xFFFF is no usable hero pointer, so the tick must skip the line
    // instead of reading through it.
    wr32(fixes::kPlayer, 0xFFFF);
    now() += 701;
    tick();
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "[CAMLOG] look 1.50 0.00 0.00 eye 0.00 0.00 -2.25 | hero 3.25 0.00 0.00 fwd 0.00 0.50 st 7\n"),
              2u)
        << text;
    EXPECT_EQ(count_of(text, "[CAMLOG]"), 2u);
}

TEST_F(ScreenDiagnostics, TheRecordWatch) {
    set_switch("MK_COOP_RECWATCH", "1");
    wr32(fixes::kGameApp, 10);
    wr8(fixes::kHeroByte, 2);
    const uint32_t r2 = fixes::hero_record(2), r3 = fixes::hero_record(3);
    wr32(r2 + fixes::kRecPoints, 4);
    wr32(r2 + fixes::kRecExperience, 300);
    wr32(r2 + fixes::kRecLevel, 6);
    wrf(r2 + fixes::kRecLevelValue, 41.0f);
    wr32(fixes::kUpgradePoints, 9);
    wr8(fixes::kUpgradeAllowed, 1);
    wr32(fixes::kUpgradeSpent, 2);
    // Record 3 is the one the watch finds for "borrik" once that name is set below.
    wr32(r3 + fixes::kRecExperience, 50);
    LogLines log;
    tick();  // no record address: nothing
    coop_rec_addr = r2;
    tick();
    tick();  // nothing changed
    wr32(fixes::kUpgradeSpent, 3);
    tick();  // a global changed
    // An address below record 1 belongs to no watched hero, so player 1 drops out. The next tick's
    // line is player 2's alone.
    coop_rec_addr = fixes::hero_record(0) + 839;  // below record 1: player 1 not watched
    mk_coop_p2_char_now = "borrik";
    tick();
    tick();
    // Player 2's values are unchanged, so this tick logs player 1 only. The comparison is with the
    // last values logged for player 1, those of record 2, which is why an all-zero record still
    // counts as a change.
    coop_rec_addr = fixes::hero_record(1);  // record 1, all zero: differs from record 2's values
    tick();
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "[RECWATCH] P1's slot (hero 2): +64 4 experience 300 level 6 level's 41 | [4AB67C] 9 "
                             "[4AB678] 1 [4AB270] 2 | screen 10, hero byte 2, depth 0\n"),
              1u)
        << text;
    EXPECT_EQ(count_of(text, "[RECWATCH] P1's slot (hero 2): +64 4 experience 300 level 6 level's 41 | [4AB67C] 9 "
                             "[4AB678] 1 [4AB270] 3 |"),
              1u)
        << text;
    EXPECT_EQ(count_of(text, "[RECWATCH] P2's slot (hero 3): +64 0 experience 50 level 0 level's 0 | [4AB67C] 9 "
                             "[4AB678] 1 [4AB270] 3 | screen 10, hero byte 2, depth 0\n"),
              1u)
        << text;
    EXPECT_EQ(count_of(text, "[RECWATCH] P1's slot (hero 1): +64 0 experience 0 level 0 level's 0 | [4AB67C] 9 "
                             "[4AB678] 1 [4AB270] 3 |"),
              1u)
        << text;
    // Four lines from eight ticks: the first sighting, the changed global, player 2's first
    // sighting and the move to record 1.
    EXPECT_EQ(count_of(text, "[RECWATCH]"), 4u) << text;
}

TEST_F(ScreenDiagnostics, TheScreenLogFromFourBillion) {
    set_switch("MK_SCREENLOG", "1");
    wr32(fixes::kGameApp, 9);
    // The current screen object is the stats screen; its first word is printed as the vtable, and
    // the words at +4 and +8 follow.
    wr32(fixes::kScreenObject, fixes::kStatsScreen);
    wr32(fixes::kStatsScreen, 0x00170000);
    wr32(fixes::kStatsScreen + 4, 10);
    wr32(fixes::kStatsScreen + 8, 3);
    wr8(fixes::kHeroByte, 2);
    wr8(fixes::kDifficulty, 1);
    wr32(fixes::kLevelNumber, 5);
    LogLines log;
    tick();
    tick();
    wr32(fixes::kGameApp, 10);
    // With no screen object the line must print zeros for the vtable and both words instead of
    // reading from address 0.
    wr32(fixes::kScreenObject, 0);
    tick();
    const std::string text = log.text();
    // Before the first tick the remembered screen is all ones, printed unsigned as 4294967295. No
    // real id equals it, so the first tick logs a change.
    EXPECT_EQ(count_of(text, "[SCREEN] 4294967295 -> 9: object 004B64C4 vt 00170000 (+4 10 +8 3), hero byte "
                             "[4AB69D] 2, [4AB69C] 1, level [1BB2A4] 5\n"),
              1u)
        << text;
    EXPECT_EQ(count_of(text, "[SCREEN] 9 -> 10: object 00000000 vt 00000000 (+4 0 +8 0), hero byte [4AB69D] 2, "
                             "[4AB69C] 1, level [1BB2A4] 5\n"),
              1u)
        << text;
    EXPECT_EQ(count_of(text, "[SCREEN]"), 2u);
}

TEST_F(ScreenDiagnostics, ThePostLevelTraceFromPhaseTwo) {
    set_switch("MK_COOPPOST_TRACE", "1");
    clone_players({"borrik"});
    wr32(fixes::kGameApp, 10);
    wr32(fixes::kShopNext, 5);
    wr32(fixes::kShopState, 2);
    wr32(fixes::kShopStep, 3);
    // Phase 1 is below the traced range, so the first tick logs nothing although the switch is on.
    fixes::g_post_level.ph = 1;
    LogLines log;
    tick();
    fixes::g_post_level.ph = 2;
    fixes::g_post_level.cx = 2;
    tick();
    // The same state again gives no second line; the next line needs a change, here the step going
    // from 3 to 4.
    tick();
    wr32(fixes::kShopStep, 4);
    tick();
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "[COOPPOST] trace: screen 10 ph 2 cx 2 shop +4 5 +3A0 2 +57C 3 seen 0\n"), 1u) << text;
    EXPECT_EQ(count_of(text, "[COOPPOST] trace: screen 10 ph 2 cx 2 shop +4 5 +3A0 2 +57C 4 seen 0\n"), 1u) << text;
    EXPECT_EQ(count_of(text, "trace:"), 2u);
}

// MK_DEBUG_GOTO: a raised pad flag leaves the current screen and enters the target.
class DebugJump : public ScreenDiagnostics {
protected:
    void SetUp() override {
        ScreenDiagnostics::SetUp();
        // Both fakes are reached through the vtable: leave sits at slot 0x0C without arguments,
        // enter at slot 0x08 with one, the previous screen id.
        leave_ = std::make_unique<FakeFn>(0, 0);
        enter_ = std::make_unique<FakeFn>(0, 4);
        table_ = heap(0x20);
        vt_ = std::make_unique<FakeVtable>(table_);
        vt_->slot(0x0C, *leave_).slot(0x08, *enter_);
        // The switch table's targets in an order other than the ids': the
        // code that picks the shop stands at id 9's word.
        const uint32_t targets[] = {0x000D1931, 0x000D1936, 0x000D193E, 0x000D1946, 0x000D194E, 0x000D1956,
                                    0x000D195E, 0x000D1966, 0x000D197E, 0x000D1976, 0x000D196E};
        // The word for id n is at 4 * (n - 1), so id 9 reads the ninth target, 0x000D197E, and id
        // 4 the word at +12. A jump that computed the object from the id's order would pick a
        // wrong one.
        for (uint32_t i = 0; i < 11; i++) wr32(fixes::kScreenSwitchTable + 4 * i, targets[i]);
        wr32(fixes::kGameApp, 6);
        wr32(fixes::kScreenObject, fixes::kGameApp + 16016);
        // The current screen and the possible targets share one vtable, so the tests tell the
        // objects apart by the ecx of each call.
        wr32(fixes::kGameApp + 16016, table_);
        wr32(fixes::kGameApp + 39544, table_);
        wr32(fixes::kGameApp + 35968, table_);
        wr32(fixes::kGameApp + 36984, table_);
        wr32(fixes::kGameApp + 8, table_);
    }
    void TearDown() override {
        // The vtable refers to the two fakes, so it goes before them.
        vt_.reset();
        leave_.reset();
        enter_.reset();
        ScreenDiagnostics::TearDown();
    }
    std::unique_ptr<FakeFn> leave_, enter_;
    std::unique_ptr<FakeVtable> vt_;
    uint32_t table_ = 0;
};

TEST_F(DebugJump, AFlagLeavesThenEntersWithThePreviousId) {
    set_switch("MK_DEBUG_GOTO", "9");
    raise_flags("0 FLAG3\n0 FLAG5\n");
    LogLines log;
    // Calls the hook directly instead of through tick(), because the test needs the registers it
    // returns.
    const GuestCallResult r = GuestCall(0x000E6080).ra(fixes::kHostCallSite).pops(0).result(Result::None).run();
    ASSERT_EQ(leave_->count(), 1u);
    ASSERT_EQ(enter_->count(), 1u);
    EXPECT_LT(leave_->calls[0].seq, enter_->calls[0].seq);
    EXPECT_EQ(leave_->calls[0].ecx, fixes::kGameApp + 16016);
    EXPECT_EQ(leave_->calls[0].ra, fixes::kHostCallSite);
    EXPECT_EQ(enter_->calls[0].ecx, fixes::kGameApp + 39544) << "the object of the table's target";
    // Enter gets the id being left, 6, although the screen word already reads 9 when the tick is
    // over.
    EXPECT_EQ(enter_->calls[0].arg(0), 6u);
    EXPECT_EQ(enter_->calls[0].ra, fixes::kHostCallSite);
    EXPECT_EQ(rd32(fixes::kGameApp), 9u);
    EXPECT_EQ(rd32(fixes::kScreenObject), fixes::kGameApp + 39544);
    // The two guest calls use the registers themselves, so the jump has to restore what the caller
    // had; eax still holding the poison value shows that it did.
    EXPECT_EQ(r.eax, kPoison) << "the registers written back";
    char line[128];
    std::snprintf(line, sizeof line, "  [DEBUG] screen 6 (0x%08X, vtbl 0x%08X) -> screen 9 (0x%08X)\n",
                  fixes::kGameApp + 16016, table_, fixes::kGameApp + 39544);
    EXPECT_TRUE(log.has(line)) << log.text();
    // One jump a tick: the second flag serves the next tick, then none is left.
    tick();
    EXPECT_EQ(leave_->count(), 2u);
    // This jump goes from screen 9 to 9: being on the target already does not stop it, and the
    // previous id is now 9.
    EXPECT_EQ(enter_->calls[1].arg(0), 9u);
    tick();
    EXPECT_EQ(leave_->count(), 2u);
}

TEST_F(DebugJump, OnlyScreensOneToEleven) {
    // The accepted ids match the eleven words of the switch table. 0 and 12 would index outside
    // it, and text that is no number must not jump either.
    struct Case {
        const char* target;
        bool jumps;
    } cases[] = {{"12", false}, {"0", false}, {"11", true}, {"1", true}, {"x", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        TearDown();
        SetUp();
        set_switch("MK_DEBUG_GOTO", c.target);
        raise_flags("0 FLAG31\n");
        tick();
        EXPECT_EQ(enter_->count(), c.jumps ? 1u : 0u);
    }
}

TEST_F(DebugJump, WithoutACurrentScreenOnlyTheEnter) {
    set_switch("MK_DEBUG_GOTO", "8");
    raise_flags("0 FLAG1\n");
    // No object to leave: the leave call is skipped, the log prints zeros for the object and its
    // vtable, and the enter call still goes ahead.
    wr32(fixes::kScreenObject, 0);
    LogLines log;
    tick();
    EXPECT_EQ(leave_->count(), 0u);
    ASSERT_EQ(enter_->count(), 1u);
    EXPECT_EQ(enter_->calls[0].ecx, fixes::kGameApp + 35968);
    char line[128];
    std::snprintf(line, sizeof line, "  [DEBUG] screen 6 (0x00000000, vtbl 0x00000000) -> screen 8 (0x%08X)\n",
                  fixes::kGameApp + 35968);
    EXPECT_TRUE(log.has(line)) << log.text();
}

TEST_F(DebugJump, ATargetThatPicksNoScreenDoesNotJump) {
    set_switch("MK_DEBUG_GOTO", "4");
    raise_flags("0 FLAG2\n");
    // +12 is the word for id 4, and 0x000D1990 is none of the targets planted in SetUp.
    wr32(fixes::kScreenSwitchTable + 12, 0x000D1990);
    LogLines log;
    tick();
    // The target has to be resolved before anything is called. Otherwise the current screen would
    // be left with no other to enter; here neither call happens and the id stays 6.
    EXPECT_EQ(leave_->count(), 0u);
    EXPECT_EQ(enter_->count(), 0u);
    EXPECT_EQ(rd32(fixes::kGameApp), 6u);
    EXPECT_TRUE(log.has("[DEBUG] screen 4: its switch target 000D1990 is no screen of the application\n"))
        << log.text();
}

}  // namespace
