// A character-select frame with the extra heroes through the wrappers: the
// room update (answered by the ring), the screen draw (the game's labels of
// its three figures between the level word and the extra places' labels)
// and the cursor moved on to the first extra place, which makes its hero
// hero 4 with his record switched in; the next frames turn the ring to it.
// And a screen from its start: the seven extra characters spawned from the
// menu file's resources, the places opened by the unlock file.
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "mods/fixes/hook_select.h"
#include "mods/heroes/hero_names.h"
#include "mods/heroes/select_places.h"
#include "select_screen_bench.h"
#include "support/guest_call.h"
#include "support/test_files.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class SelectFrame : public SelectScreenBench {
protected:
    struct GameLabelFakes {
        FakeFn hero_count{0x00073960, 0}, level_byte{0x000D2420, 0}, place_open{0x000739A0, 0};
        FakeFn text{0x0003FA60, 4}, banked{0x000D2610, 0}, translate{0x0002B840, 4};
        FakeFn multiply{0x000FF246, 12}, element{0x000237A0, 8}, fade{0x000CA460, 4}, to_int{0x000FF7BC, 0};
    };
    std::unique_ptr<GameLabelFakes> g_;
    uint32_t floats_ = 0;
    std::vector<uint32_t> drawn;

    void SetUp() override {
        SelectScreenBench::SetUp();
        g_ = std::make_unique<GameLabelFakes>();
        floats_ = guest_ram(0x100);
        wrf(floats_, 2.0f);
        g_->hero_count.returns_eax(0);  // three figures
        g_->level_byte.args(2).returns_eax(0);
        g_->place_open.args(1).returns_eax(1);
        g_->text.body([](const FakeCall& c) { g_eax = 0x00027000 + c.arg(0); });
        g_->banked.args(1).returns_eax(5);
        g_->multiply.body([](const FakeCall& c) { g_eax = c.arg(0); });
        g_->element.returns_eax(floats_);
        g_->fade.body([](const FakeCall&) { vavodo_fpush(0.5); });
        g_->to_int.body([](const FakeCall&) { g_eax = static_cast<uint32_t>(static_cast<int32_t>(vavodo_fpop())); });
        f_->draw.body([this](const FakeCall& c) { drawn.push_back(c.ecx); });
        f_->view.returns_eax(0x00020000);
        f_->projection.returns_eax(0x00020040);
        for (uint32_t e = 0; e < 16; e++) {
            wrf(0x00020000 + 4 * e, e % 5 == 0 ? 1.0f : 0.0f);
            wrf(0x00020040 + 4 * e, e % 5 == 0 ? 1.0f : 0.0f);
        }
        wr32(0x0049F444, 0x00021000);
        f_->item_point.body([](const FakeCall& c) {
            for (uint32_t k = 0; k < 4; k++) wrf(c.arg(0) + 4 * k, k == 3 ? 1.0f : 0.5f);
            g_eax = c.arg(0);
        });
        f_->item_offset.body([](const FakeCall& c) {
            for (uint32_t k = 0; k < 4; k++) wrf(c.arg(0) + 4 * k, k == 3 ? 1.0f : 0.0f);
            g_eax = c.arg(0);
        });
        s_skins[0].title = "Brannoc";
        s_rec_owner = -1;
        wr32(0x004AC32C, 6);
        wrf(0x004B8B98, 33.0f);
    }
    void call(uint32_t wrapper) {
        GuestCall(wrapper).ecx(screen).pops(0).result(Result::None).run();
    }
};

TEST_F(SelectFrame, AFrameOfTheScreenThenTheCursorOnToAnExtraHeroWhoBecomesHeroFour) {
    s_cursor = 3;
    s_guest = -1;
    wr32(screen + 24, 3);
    wr32(screen + 32, 2);
    call(0x000758A0);  // room update: the ring shows
    EXPECT_EQ(f_->position.calls.size(), 11u);
    EXPECT_DOUBLE_EQ(s_ang[3], 180 * 0.0174533);
    call(0x00075430);  // screen draw
    // The game's three labels and counters, then seven extra places' captions and levels.
    ASSERT_EQ(drawn.size(), 6u + 14u);
    EXPECT_EQ(drawn[0], 0x0042DAB8u);
    EXPECT_EQ(drawn[1], 0x0042DE28u);
    EXPECT_GE(drawn[6], 0x80000000u);
    EXPECT_EQ(rd32(0x004AC32C), 6u);

    call(0x00076740);  // cursor on
    EXPECT_EQ(s_cursor, 4);
    EXPECT_EQ(rd32(screen + 24), 3u);
    EXPECT_EQ(rd8(screen + 528), 1);
    EXPECT_EQ(s_guest, 0);
    EXPECT_EQ(s_rec_owner, 0);  // hero 4's record is his
    EXPECT_EQ(rd32(s_actor[3] + 440), 4u);  // his character stands as hero 4
    EXPECT_EQ(rd32(s_actor[4] + 440), 3u);
    EXPECT_STREQ(s_name_cur, "Brannoc");

    // The next frames turn the ring until the new hero stands in front.
    const double start = s_ang[4];
    call(0x000758A0);
    EXPECT_NEAR(s_ang[4], start - 33 * 0.0035999, 1e-12);
    for (int k = 0; k < 10; k++) call(0x000758A0);
    EXPECT_DOUBLE_EQ(s_ang[4], 180 * 0.0174533);
    // The draw now shows hero 4's level word as the extra hero's while it
    // draws; his record is in hero 4's memory, and the word stays his.
    ASSERT_EQ(s_rec_owner, 0);
    const uint32_t his = rd32(0x004AC32C);
    drawn.clear();
    call(0x00075430);
    EXPECT_EQ(drawn.size(), 6u + 14u);
    EXPECT_EQ(rd32(0x004AC32C), his);
}

// The program folder with the unlock file, the room's list of character
// records and its add-character and attach-weapon routines as fakes
// (numbers from 4 on), nothing spawned yet and the game's levels not
// finished.
class SelectFromTheMenu : public SelectFrame {
protected:
    std::unique_ptr<TempDir> folder_;
    char exe_dir_[sizeof g_exe_dir] = {};
    std::unique_ptr<FakeFn> add_, attach_;
    uint32_t next_ = 4;

    void SetUp() override {
        SelectFrame::SetUp();
        folder_ = std::make_unique<TempDir>("select_from_the_menu");
        std::filesystem::create_directories(folder_->path() / "heroes");
        write_all(folder_->path() / "heroes" / "unlocks.txt", "slot1 9\n");
        std::snprintf(exe_dir_, sizeof exe_dir_, "%s", g_exe_dir);
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", folder_->path().string().c_str());
        add_ = std::make_unique<FakeFn>(0x000CA490, 16);
        attach_ = std::make_unique<FakeFn>(0x000CA540, 12);
        add_->body([this](const FakeCall&) { g_eax = next_++; });
        const uint32_t list = guest_ram(11 * 480);
        for (uint32_t i = 0; i < 11; i++) wr32(list + 480 * i + 0x1B8, i);
        wr32(0x0049F440, list);
        wr32(0x0049F448, 11);
        set_locks(-1);
        s_halvard_wins = -1;  // read from the file
        s_fe_extra = 0;
        std::fill(std::begin(s_actor), std::end(s_actor), 0u);
    }
    void TearDown() override {
        add_.reset();
        attach_.reset();
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", exe_dir_);
        SelectFrame::TearDown();
        folder_.reset();
    }
};

TEST_F(SelectFromTheMenu, TheRoomSpawnsTheExtrasOnceLoadedAndTheUnlockFileOpensThePlaces) {
    LogLines quiet;
    // The game adds its characters (id 17): Halvard's own set noted from
    // character 0; after character 3 the spawn runs, but skin 6's model is
    // not in guest memory yet.
    const MenuResources early = plant_menu(6);
    const uint32_t esp = g_esp, halvards_set = 0x80ABC000;
    for (uint32_t w : {0x4444u, 0x80ABD000u, early.model[0], halvards_set}) vavodo_push32(w);
    vavodo_push32(0x000CA4FF);
    for (uint32_t number : {0u, 3u}) {
        HookRegs before{0, 0x0049F440, 0, g_esp}, after{number, 0x0049F440, 0, esp};
        mk_hk(kHookRoomObjectSpawn, 0, &before);
        mk_hk(kHookRoomObjectSpawn, 1, &after);
    }
    g_esp = esp;
    EXPECT_EQ(s_fe_anim0, halvards_set);
    EXPECT_EQ(s_spawn_pending, 2);
    EXPECT_TRUE(add_->calls.empty());
    // The loader brings the rest; the room update (id 18) asks again on its
    // fifteenth pass.
    const MenuResources m = plant_menu();
    s_fe_last_args[1] = m.model[0];
    for (int k = 1; k < 15; k++) hook(kHookRoomUpdate, 0);
    EXPECT_TRUE(add_->calls.empty());
    hook(kHookRoomUpdate, 0);
    ASSERT_EQ(add_->calls.size(), 7u);
    for (uint32_t k = 0; k < 7; k++) {
        const uint32_t set = s_skins[k].retarget ? halvards_set : m.anim[k];
        EXPECT_EQ(add_->calls[k].args, (std::vector<uint32_t>{set, m.model[k], m.object[k], 0x4444})) << k;
        EXPECT_EQ(attach_->calls[k].args, (std::vector<uint32_t>{4 + k, m.weapon[k], m.weapon_object[k]})) << k;
    }
    EXPECT_EQ(mk_select_places(), 11);
    EXPECT_EQ(mk_select_guests_open(), 0) << "the game's final and secret levels not finished";

    // The levels finished: the save's 9 wins open every place; "next" (id 6)
    // from place 9 to 10 makes Vaxarath hero 4.
    wr8(0x004AB6C9, 1);  // the third hero's secret level
    wr8(0x004AB6A9, 1);  // the first hero's final level
    EXPECT_EQ(mk_select_guests_open(), 7);
    EXPECT_EQ(s_halvard_wins, 9);
    s_cursor = 9;
    wr32(screen + 24, 3);
    call(0x00076740);
    EXPECT_EQ(s_cursor, 10);
    EXPECT_EQ(s_guest, 5);
    EXPECT_EQ(rd32(screen + 24), 3u);
    EXPECT_EQ(s_rec_owner, 5);
    EXPECT_STREQ(s_name_cur, "Vaxarat");         // hero 4's name as kept: 7 characters
    EXPECT_EQ(rd32(s_actor[9] + 0x1B8), 3u);     // skin 5's character stands as hero 4
    EXPECT_EQ(rd32(s_actor[3] + 0x1B8), 9u);     // and Halvard's as the extra one
    call(0x000758A0);                            // the ring follows (id 18)
    EXPECT_FLOAT_EQ(alpha_of[3], 1.0f);          // his character in front
    drawn.clear();
    call(0x00075430);  // the screen draw (id 24): the game's labels, then seven places'
    EXPECT_EQ(drawn.size(), 6u + 14u);

    // Fewer wins in a loaded save: places 9 and 10 locked, "next" from 8 goes
    // round to 0, and the locked places get no label.
    s_halvard_wins = 6;
    EXPECT_EQ(mk_select_guests_open(), 5);
    s_cursor = 8;
    call(0x00076740);
    EXPECT_EQ(s_cursor, 0);
    EXPECT_EQ(rd32(screen + 24), 0u);
    drawn.clear();
    call(0x00075430);
    EXPECT_EQ(drawn.size(), 6u + 12u);
}

}  // namespace
