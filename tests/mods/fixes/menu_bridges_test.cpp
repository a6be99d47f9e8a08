// The front end's bridges over the game's bodies: each hook with its words,
// before or after the body, the registers kept where the hook may run guest
// code; the main-menu input and options draw taken over; the text line's
// pair swapped for the draw; the start-up menu file's area.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/apu.h"
#include "hero_hook_test.h"
#include "input/pad_state.h"
#include "kernel/file_services.h"
#include "kernel/path_mapping.h"
#include "mods/menus/front_end.h"
#include "mods/menus/lang_pack_test.h"
#include "mods/menus/menus_tick.h"
#include "mods/versus/vs_credits.h"
#include "runtime/hook_word.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_snapshot.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kRa = 0x0004D00D;  // the callers' return address
constexpr uint32_t kJunk = 0xDEADBEEF;

class MenuBridges : public HeroHookTest {
protected:
    void SetUp() override {
        HeroHookTest::SetUp();
        front_end_reset_for_tests();
    }
    void TearDown() override {
        front_end_reset_for_tests();
        HeroHookTest::TearDown();
    }
    // The main menu's list up: screen 4, its object in state 0 on `item`.
    static void main_list(uint32_t item, uint32_t screen = 4) {
        wr32(0x004AD050, screen);
        wr32(kMainMenu + 0x10, 0);
        wr32(kMainMenu + 0x14, item);
        wr32(kMainMenu + 4, 0);
    }
    static constexpr uint32_t kMainMenu = 0x004B08B4;
};

// The main menu's draw: the added entries drawn after the game's list
// (through the game's element draw, here a stand-in that leaves eax and edx
// as guest code would), and the registers the body left come back.
TEST_F(MenuBridges, TheMainMenuDrawAddsItsEntriesAfterTheBody) {
    wr32(0x004B75F4, 1);
    FakeFn font(0x0003ED40, 0), begin(0x0003ED90, 0), end(0x0003EDD0, 0);
    font.args(1);
    // The draw's jump table: state 0 (the main list) to its block.
    wr32(0x0007904C, 0x00078FEC);
    std::vector<uint32_t> drawn;
    FakeFn element(0x000C8940, 0);
    element.body([&drawn](const FakeCall&) {
        drawn.push_back(g_ecx);
        g_eax = 0xE1E00000u + static_cast<uint32_t>(drawn.size());
        g_edx = kJunk;
    });
    // The body's last call steps the effects: what it leaves is the body's.
    FakeFn effects(0x000CB490, 4);
    effects.args(1).body([](const FakeCall&) {
        g_eax = 0xB0D1B0D1u;
        g_edx = 0x0EDD0EDDu;
    });
    auto run = [](uint32_t screen) {
        main_list(3, screen);
        return GuestCall(0x00078F50).ecx(kMainMenu).ra(kRa).pops(0).result(Result::None).run();
    };
    run(5);  // off the main menu: the hook adds nothing
    const size_t body_draws = drawn.size();
    ASSERT_GT(body_draws, 0u);
    drawn.clear();
    const GuestCallResult with_entries = run(4);
    ASSERT_EQ(drawn.size(), body_draws + 3);
    EXPECT_EQ(drawn[body_draws], 0x004BA1C0u) << "Co-op";
    EXPECT_EQ(drawn[body_draws + 2], 0x004BA400u) << "Exit last";
    EXPECT_EQ(with_entries.eax, 0xB0D1B0D1u);
    EXPECT_EQ(with_entries.edx, 0x0EDD0EDDu);
}

// The colours: the added entries' colour words kept around the body, and
// after it the game's highlighted entry shown normal while Online is
// selected.
TEST_F(MenuBridges, TheMainMenuColoursAreKeptAroundTheBody) {
    // The colour routine's jump table: state 0 to its block.
    wr32(0x00079988, 0x000798CF);
    const uint32_t colours[3] = {0x00433198, 0x00433274, 0x00433350};
    for (int k = 0; k < 3; k++) wr32(colours[k], 0xAA000000u + static_cast<uint32_t>(k));
    main_list(5);
    GuestCall(0x00079870).ecx(kMainMenu).ra(kRa).pops(0).result(Result::None).run();
    for (int k = 0; k < 3; k++) EXPECT_EQ(rd32(colours[k]), 0xAA000000u + static_cast<uint32_t>(k)) << k;
    EXPECT_EQ(rd32(0x004330BC), 0xFF28364Eu) << "the fourth entry normal while Versus is chosen";
    // New Game highlighted by the body, shown normal by the hook after it.
    main_list(0);
    s_on_sel = 1;
    GuestCall(0x00079870).ecx(kMainMenu).ra(kRa).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(0x00432E08 + 0x20), 0xFF28364Eu);
    s_on_sel = 0;
    GuestCall(0x00079870).ecx(kMainMenu).ra(kRa).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(0x00432E08 + 0x20), 0xFF9FD2F0u) << "the body's highlight";
}

// The front-end frame runs the menus' tick before its body: the pad filter
// is installed by the first frame.
TEST_F(MenuBridges, TheFrontEndFrameRunsTheMenusTick) {
    wr32(0x004B75F4, 1);
    xbox_pad_filter = nullptr;
    GuestCall(0x000E00E0).ra(kRa).pops(0).result(Result::None).run();
    EXPECT_EQ(xbox_pad_filter, &pad_filter_all);
}

// The element, box, text and list draws reach the menus' frame capture:
// the element with its caller, the box the text is recorded with, the list
// with its two words.
TEST_F(MenuBridges, TheElementBoxTextAndListDrawsReachTheFrameCapture) {
    using namespace front_end;
    const uint32_t self = heap(0x1000);  // zeroed: the bodies draw nothing
    FakeFn font(0x0003ED40, 0), begin(0x0003ED90, 0), end(0x0003EDD0, 0);
    font.args(1);
    GuestCall(0x000C8940).ecx(self).ra(kRa).pops(0).result(Result::None).run();
    GuestCall(0x0007E500).args({11, 22, 33, 44}).ra(kRa).pops(0).result(Result::Regs).run();
    wr32(0x003A783C, 0xFF112233);  // the text colour
    GuestCall(0x0003F1C0).args({0x5A5A}).ra(kRa).pops(0).result(Result::None).run();
    GuestCall(0x000D0700).ecx(self).args({7, 9}).ra(kRa).pops(8).result(Result::None).run();
    ASSERT_EQ(s_nel[s_cur], 1);
    EXPECT_EQ(s_el[s_cur][0], self);
    EXPECT_EQ(s_ret[s_cur][0], kRa);
    EXPECT_EQ((std::vector<uint32_t>{s_box[0], s_box[1], s_box[2], s_box[3]}), (std::vector<uint32_t>{11, 22, 33, 44}));
    ASSERT_EQ(s_ntx[s_cur], 1);
    const fe_text& t = s_tx[s_cur][0];
    EXPECT_EQ((std::vector<uint32_t>{t.x, t.y, t.w, t.h, t.colour, t.text, t.caller}),
              (std::vector<uint32_t>{11, 22, 33, 44, 0xFF112233, 0x5A5A, kRa}));
    ASSERT_EQ(s_nls[s_cur], 1);
    EXPECT_EQ(s_ls[s_cur][0].list, self);
    EXPECT_EQ(s_ls[s_cur][0].x, 7u);
    EXPECT_EQ(s_ls[s_cur][0].y, 9u);
}

TEST_F(MenuBridges, TheMainMenuDrawStartsTheCreditsSongs) {
    const uint32_t self = heap(0x1000);
    wr32(self + 0x10, 4);
    wr32(0x004B75F4, 1);
    for (int draw = 0; draw < 2; draw++) {
        GuestCall(0x00078F50).ecx(self).ra(kRa).pops(0).result(Result::None).run();
        EXPECT_EQ(s_nsongs, 0) << "the bank was looked at (none here)";
        EXPECT_EQ(vavodo_hook_get(xbox_apu_post_mix), &post_mix);
        EXPECT_EQ(vavodo_hook_get(xbox_read_observer), &observe);
    }
}

// Every register as it came, the stack one word higher: the game's body at
// `address` did not run. With `memory_kept` every byte but the return
// address is as it came too (a hook that draws writes its own blocks).
void expect_taken(uint32_t address, uint32_t self, bool memory_kept) {
    g_eax = 0x1111, g_ecx = self, g_edx = 0x2222, g_ebx = 0x3333, g_esi = 0x4444, g_edi = 0x5555;
    const uint32_t esp = g_esp;
    GuestSnapshot before;
    vavodo_push32(kRa);
    vavodo_fn f = vavodo_lookup(address);
    ASSERT_NE(f, nullptr);
    f();
    EXPECT_EQ(g_esp, esp + 0);
    EXPECT_EQ((std::vector<uint32_t>{g_eax, g_ecx, g_edx, g_ebx, g_esi, g_edi}),
              (std::vector<uint32_t>{0x1111, self, 0x2222, 0x3333, 0x4444, 0x5555}));
    if (memory_kept) { EXPECT_EQ(before.changes({{esp - 4, esp}}), ""); }
}

// A down press on Credits moves onto Co-op: the hook moves the swoosh and
// plays the two sounds (stand-ins that leave the registers as guest code
// would), and the game's body is skipped with the stack as the body leaves it.
TEST_F(MenuBridges, TheMainMenuInputMayBeTakenOver) {
    main_list(3);
    FakeFn swoosh(0x000CB590, 12), sound(0x000C3640, 0);
    swoosh.args(3).body([](const FakeCall&) { g_eax = g_edx = g_ebx = g_esi = g_edi = kJunk; });
    sound.args(6).body([](const FakeCall&) { g_eax = g_edx = g_ebx = g_esi = g_edi = kJunk; });
    expect_taken(0x00079180, kMainMenu, false);
    EXPECT_EQ(rd32(kMainMenu + 0x14), 4u);
    EXPECT_EQ(swoosh.count(), 1u);
    EXPECT_EQ(sound.count(), 2u);
}

// The option pages draw the Options screen through the game's element draw
// (here a stand-in that leaves the registers as guest code would): the
// game's body is skipped and the screen object is the pages'.
TEST_F(MenuBridges, TheOptionPagesTakeTheOptionsDrawOver) {
    const uint32_t self = heap(0x1000);
    FakeFn element(0x000C8940, 0);
    element.body([](const FakeCall&) { g_eax = g_edx = g_ebx = g_esi = g_edi = kJunk; });
    expect_taken(0x0007A4D0, self, false);
    EXPECT_EQ(front_end::s_opt_obj, self);
    EXPECT_GT(element.count(), 0u) << "the hub was drawn";
}

// The text line draw over a planted right-to-left pack: the game's body
// looks up the glyphs of the line in the order it is to be shown, and the
// units and the object's pair are back after the draw.
class TextLineSwap : public MenuBridges {
protected:
    void SetUp() override {
        MenuBridges::SetUp();
        box_ = heap(0x100);
        entry_ = heap(0x40);
        wr32(entry_, heap(0x40));  // its font image, for the line height
        units_ = heap(0x40);
        line_ = heap(0x20);
        bind_ = std::make_unique<FakeFn>(0x000E1350, 0);
        bind_->args(1).body([this](const FakeCall&) { during_ = {rd32(drawn_ + 4), rd32(drawn_ + 8)}; });
        unbind_ = std::make_unique<FakeFn>(0x000E47D0, 0);
        unbind_->args(1);
        glyph_ = std::make_unique<FakeFn>(0x0003F550, 4);  // no glyph: every unit is only looked up
        glyph_->args(1).returns_eax(0).body([this](const FakeCall& c) { looked_up_ += char16_t(c.arg(0)); });
    }
    void TearDown() override {
        bind_.reset();
        unbind_.reset();
        glyph_.reset();
        pack_.reset();
        MenuBridges::TearDown();
    }
    void rtl_pack() {
        pack_ = std::make_unique<PlantedPack>("he");
        write_all(pack_->folder() / "info.txt", "rtl=1\n");
        lang_reset_for_tests();
    }
    // The units the body looked up for the line object at `line` holding `text`.
    std::u16string draw(uint32_t line, const std::u16string& text) {
        for (size_t i = 0; i < text.size(); i++) wr16(units_ + 2 * uint32_t(i), text[i]);
        const uint32_t end = units_ + 2 * uint32_t(text.size());
        wr32(line + 4, units_);
        wr32(line + 8, end);
        drawn_ = line;
        looked_up_.clear();
        GuestCall(0x0003F210).ecx(box_).args({entry_, 5, 6, line, box_}).pops(20).result(Result::None).run();
        EXPECT_EQ(during_, (std::pair<uint32_t, uint32_t>{units_, end}));
        EXPECT_EQ(rd32(line + 4), units_);
        EXPECT_EQ(rd32(line + 8), end);
        for (size_t i = 0; i < text.size(); i++) EXPECT_EQ(rd16(units_ + 2 * uint32_t(i)), text[i]) << "unit " << i;
        return looked_up_;
    }
    uint32_t box_ = 0, entry_ = 0, units_ = 0, line_ = 0, drawn_ = 0;
    std::pair<uint32_t, uint32_t> during_;
    std::u16string looked_up_;
    std::unique_ptr<FakeFn> bind_, unbind_, glyph_;
    std::unique_ptr<PlantedPack> pack_;
};

constexpr char16_t kAlef = 0x05D0, kBet = 0x05D1;

TEST_F(TextLineSwap, ARightToLeftLineIsDrawnInVisualOrderAndPutBack) {
    rtl_pack();
    EXPECT_EQ(draw(line_, std::u16string{kAlef, kBet} + u" AB"), std::u16string(u"AB ") + kBet + kAlef);
}

TEST_F(TextLineSwap, WithoutARightToLeftPackOrBelow0x10000TheLineIsDrawnAsItIs) {
    const std::u16string text = std::u16string{kAlef, kBet} + u" AB";
    EXPECT_EQ(draw(line_, text), text) << "no pack";
    rtl_pack();
    // A line object at 0xFFF0 (below the objects' range) is not handed over.
    EXPECT_EQ(draw(0x0000FFF0, text), text);
    // 0x10000 is.
    EXPECT_EQ(draw(0x00010000, text), std::u16string(u"AB ") + kBet + kAlef);
}

class StartupArea : public MenuBridges {
protected:
    static constexpr uint32_t kArea = 0x004ACCB0;
    void SetUp() override {
        MenuBridges::SetUp();
        pool_ = std::make_unique<FakeFn>(0x000E6D30, 0);
        pool_->args(2).returns_eax(0x02345000);
    }
    void TearDown() override {
        pool_.reset();
        for (const uint32_t block : outside_) xbox_ContiguousFree(block);
        MenuBridges::TearDown();
    }
    uint32_t allocate(uint32_t area, uint32_t size, uint32_t kind) {
        const uint32_t block = GuestCall(0x000D3990).ecx(area).args({size, kind}).pops(0).result(Result::Eax).run().eax;
        if (block >= 0x80000000u) outside_.push_back(block);  // never freed by the game: given back after the test
        return block;
    }
    std::unique_ptr<FakeFn> pool_;
    std::vector<uint32_t> outside_;
};

TEST_F(StartupArea, ALargerTranslationMovesTheAreaOutOfThePool) {
    // A pack translating the start-up file's one string; the file with a
    // large chunk of its own, so that its copy needs more than the game asks.
    TempDir game("startup_area");
    xbox_path_reset_for_tests();
    xbox_path_init(game.path().string().c_str(), (game.path() / "save").string().c_str());
    PlantedPack pack("xx");
    char key[16];
    std::snprintf(key, sizeof key, "G%08X",
                  lang_fnv1a(reinterpret_cast<const uint8_t*>(std::string("P\0l\0a\0y\0", 8).data()), 8));
    pack.game({std::string(key) + "\tJouer"});
    std::filesystem::create_directories(game.path() / "ui");
    std::string file(0x28000, '\0');
    file[0] = 9;
    const uint32_t chunk = 0x10, set = 0x20, dir = 0x27000;
    const auto put = [&file](uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) file[at + i] = static_cast<char>(v >> (8 * i));
    };
    put(4, dir);
    put(dir, 2);
    put(dir + 4, 700), put(dir + 8, chunk);       // a chunk of another type, 16 bytes
    put(dir + 16, 900), put(dir + 20, set);       // the string set, up to the directory
    file.replace(set, 4, "OBSS");
    put(set + 12, 1), put(set + 16, 7), put(set + 20, 24);  // one entry: id 7, its string at +24
    file.replace(set + 24, 8, std::string("P\0l\0a\0y\0", 8));
    write_all(game.path() / "ui" / "startup.bff", file);

    LogLines log;
    const uint32_t area = allocate(kArea, 0x30000, 1);
    const std::filesystem::path copies = pack.folder().parent_path().parent_path() / "lang_cache" / "xx";
    std::filesystem::path copy;
    for (const auto& e : std::filesystem::directory_iterator(copies))
        if (e.path().extension() != ".ultra") copy = e.path();
    ASSERT_FALSE(copy.empty());
    const uint32_t wanted = static_cast<uint32_t>((std::filesystem::file_size(copy) + 0x10FFF) & ~0xFFFull);
    EXPECT_GT(wanted, 0x30000u);
    EXPECT_GE(area, 0x80000000u);
    EXPECT_EQ(area % 4096, 0u);
    EXPECT_TRUE(pool_->calls.empty());
    EXPECT_EQ(rd32(kArea + 0x48), area);
    EXPECT_EQ(rd32(kArea + 0x58), wanted);
    char line[160];
    snprintf(line, sizeof line, "[LANG] startup.BFF's area: %u -> %u bytes, outside the game's pool (%08X)\n", 0x30000u,
             wanted, area);
    EXPECT_TRUE(log.has(line)) << log.text();
    xbox_path_reset_for_tests();
}

TEST_F(StartupArea, ASmallerOrEqualSizeLeavesTheAllocationToTheGame) {
    // Without a pack the language files ask for nothing; the switch sizes the rest.
    for (const char* wanted : {static_cast<const char*>(nullptr), "196608", "196607", "0"}) {
        SCOPED_TRACE(wanted ? wanted : "no pack");
        pool_->calls.clear();
        set_switch("MK_STARTUP_AREA", wanted);
        EXPECT_EQ(allocate(kArea, 0x30000, 1), 0x02345000u);
        ASSERT_EQ(pool_->calls.size(), 1u);
        EXPECT_EQ(pool_->calls[0].arg(0), 0x30000u);
    }
}

TEST_F(StartupArea, OnlyTheStartupFilesAreaOfKindOne) {
    set_switch("MK_STARTUP_AREA", "327680");
    allocate(kArea + 4, 0x30000, 1);
    allocate(kArea, 0x30000, 5);  // a kind the game only sizes
    EXPECT_EQ(rd32(kArea + 0x58), 0x30000u);
    ASSERT_EQ(pool_->calls.size(), 1u);
    EXPECT_EQ(pool_->calls[0].arg(0), 0x30000u);
}

TEST_F(StartupArea, TheSwitchGivesTheSizeEvenWithoutALanguagePack) {
    set_switch("MK_STARTUP_AREA", "196609");
    const uint32_t area = allocate(kArea, 0x30000, 1);
    EXPECT_GE(area, 0x80000000u);
    EXPECT_EQ(rd32(kArea + 0x58), 196609u);
    set_switch("MK_STARTUP_AREA", "-5");
    EXPECT_EQ(allocate(kArea, 0x30000, 1), 0x02345000u) << "no size below 0";
}

TEST_F(StartupArea, InThePoolOrWhenTheAllocationFailsTheGameIsAskedForMore) {
    set_switch("MK_STARTUP_AREA", "196609");
    set_switch("MK_LANG_AREAINPOOL", "1");
    {
        LogLines log;
        EXPECT_EQ(allocate(kArea, 0x30000, 1), 0x02345000u);
        EXPECT_TRUE(log.has("[LANG] startup.BFF's area: 196608 -> 196609 bytes\n")) << log.text();
    }
    ASSERT_EQ(pool_->calls.size(), 1u);
    EXPECT_EQ(pool_->calls[0].arg(0), 0x30001u);
    EXPECT_EQ(rd32(kArea + 0x58), 0x30001u);
    set_switch("MK_LANG_AREAINPOOL", nullptr);
    // More than the contiguous window holds: the allocation fails.
    set_switch("MK_STARTUP_AREA", "2147483647");
    LogLines log;
    EXPECT_EQ(allocate(kArea, 0x30000, 1), 0x02345000u);
    EXPECT_EQ(pool_->calls.back().arg(0), 0x7FFFFFFFu);
    EXPECT_TRUE(log.has("[LANG] startup.BFF's area: 196608 -> 2147483647 bytes\n")) << log.text();
}

}  // namespace
