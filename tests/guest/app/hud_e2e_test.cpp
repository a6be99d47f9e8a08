// The play HUD end to end: a level start runs the real HUD set-up over
// planted templates, then real HUD frames and draws run with the hero's
// health, meter and experience scripted through the faked hero routines
// and the player's virtual health slots. The health bar steps by 5 towards
// its new width, the meter sets the dial, the experience the bar, a level-up
// shows its pictures, a character added to the status block gets its panel,
// and the items the real element and rectangle draws hand to the library
// (read back from the draw recorder) are those of the shown components only.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "guest/app/game_progress.h"
#include "guest/app/hud.h"
#include "guest/render/screen_pass_fakes.h"
#include "hud_templates.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using app::HeroProgress;
using app::Hud;
using app::LevelStatus;
using app::MenuElement;

namespace VAVODO_TEST_FILE {

constexpr const auto& kRects = HudTemplates::kRects;
constexpr int32_t kTopOffset = 18;   // the rectangle draw's offset of the top edge

class HudEndToEnd : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        library_ = std::make_unique<ScreenPassFakes>();
        HudTemplates::plant();
        ImagePlanter()
            .f32(Hud::kHealthBarLength, 100.0f)
            .f32(Hud::kExperienceBarLength, 80.0f)
            .f32(Hud::kLevelUpTime, 2.0f)
            .f32(Hud::kBlinkPeriod, 0.75f)
            .f32(0x17B574, 1.0f)   // the mark's glow
            .f64(Hud::kLevelUpBlink, 0.5)
            .f64(0x17B670, 0.5);   // taken off the full pie for the dial
        wr32(app::LevelState::kNumber, 2);
        wrf(Hud::kFrameTime, 0.125f);
        wrf(Hud::kFullPie, 6.0f);

        // The hero: level 3 between 200 and 400 experience, at 250.
        hero_ = heap(0x400);
        wr32(hero_ + HeroProgress::kLevel, 3);
        wrf(hero_ + HeroProgress::kExperience, 250.0f);
        wrf(hero_ + 0x60, 100.0f);  // the Perfect maximum, not reached
        hero_fn_ = std::make_unique<FakeFn>(0x98EE0, 0);
        hero_fn_->returns_eax(hero_);
        level_start_ = std::make_unique<FakeFn>(0x9D6D0, 0);
        level_start_->returns_eax(200);
        level_next_ = std::make_unique<FakeFn>(0x9D6A0, 0);
        level_next_->returns_eax(400);
        current_hero_ = std::make_unique<FakeFn>(0xD2310, 0);
        current_hero_->returns_eax(1);
        upgrade_ = std::make_unique<FakeFn>(0xD25B0, 0);
        upgrade_->args(2).returns_eax(0);

        // The player and a tracked character answer their health slots.
        player_ = character(player_health_);
        wr32(LevelStatus::kPlayer, player_);
        tracked_ = character(tracked_health_);

        for (uint32_t a : {0xE4E00u, 0x3ECD0u}) plain_.push_back(std::make_unique<FakeFn>(a, 0));
        plain_[0]->args(2);
        fade_set_ = std::make_unique<FakeFn>(0x3EBE0, 12);
        fade_set_->args(3);
        fade_step_ = std::make_unique<FakeFn>(0x3EC40, 4);
        fade_step_->args(1);
        playing_ = std::make_unique<FakeFn>(0x175B0, 0);
        playing_->returns_eax(1);
        sound_ = std::make_unique<FakeFn>(0xC3640, 0);
        sound_->args(6);
        number_ = std::make_unique<FakeFn>(0xC91A0, 0);
        number_->args(2);
    }

    uint32_t character(const uint32_t* health) {
        const uint32_t object = heap(0x310), vtable = heap(0x100);
        wr32(object, vtable);
        auto current = std::make_unique<FakeFn>(0, 0);
        current->body([health](const FakeCall&) { g_eax = health[0]; });
        auto most = std::make_unique<FakeFn>(0, 0);
        most->body([health](const FakeCall&) { g_eax = health[1]; });
        FakeVtable(vtable).slot(LevelStatus::kHealthSlot, *current).slot(LevelStatus::kMaxHealthSlot, *most);
        slots_.push_back(std::move(current));
        slots_.push_back(std::move(most));
        return object;
    }

    // One HUD frame and its draw; the rectangles drawn as (component, item),
    // and the health fill's width.
    std::vector<std::pair<uint32_t, uint32_t>> frame() {
        const size_t before = library_->draws().size();
        GuestCall(0x000CFC50).pops(0).result(Result::None).run();
        GuestCall(0x000CF450).pops(0).result(Result::Eax).run();
        std::vector<std::pair<uint32_t, uint32_t>> out;
        fill_width_ = -1;
        for (size_t k = before; k < library_->draws().size(); k++) {
            const RecordedDraw& d = library_->draws()[k];
            const int32_t y = static_cast<int32_t>(d.vertices.at(0).y) - kTopOffset;
            for (const HudTemplates::Drawn& r : kRects) {
                if (r.y != y) continue;
                out.push_back({r.component, r.n});
                if (r.component == 0 && r.n == 8)
                    fill_width_ = static_cast<int32_t>(d.vertices.at(3).x - d.vertices.at(0).x);
            }
        }
        return out;
    }
    std::vector<uint32_t> sounds() const {
        std::vector<uint32_t> out;
        for (const FakeCall& c : sound_->calls) out.push_back(c.arg(0));
        return out;
    }

    uint32_t hero_ = 0, player_ = 0, tracked_ = 0;
    uint32_t player_health_[2] = {80, 100}, tracked_health_[2] = {30, 60};
    int32_t fill_width_ = -1;
    std::unique_ptr<ScreenPassFakes> library_;
    std::unique_ptr<FakeFn> hero_fn_, level_start_, level_next_, current_hero_, upgrade_, fade_set_, fade_step_,
        playing_, sound_, number_;
    std::vector<std::unique_ptr<FakeFn>> plain_, slots_;
};

using Items = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(HudEndToEnd, LevelStartThenFramesWithScriptedHealthMeterAndExperience) {
    GuestCall(0x000D2D60).pops(0).result(Result::Eax).run();
    GuestCall(0x000CF4B0).pops(0).result(Result::None).run();
    for (uint32_t c = 0; c < Hud::kComponents; c++) EXPECT_EQ(rd8(Hud::kShowFlags + c), c < 2 ? 1u : 0u) << c;
    EXPECT_EQ(rd8(Hud::kDrawing), 1u);

    // The meter at half its scale of 100: the dial's sweep, the mark lit.
    wrf(hero_ + 0x04, 50.0f);
    const Items bar = {{0, 0}, {0, 7}, {0, 8}};
    EXPECT_EQ(frame(), bar);
    EXPECT_EQ(fill_width_, 5);  // from nothing towards 80 of 100: 5 at most
    EXPECT_EQ(rdf(Hud::item(1, 5) + MenuElement::kSweep), 0.5f * 5.5f);
    EXPECT_EQ(rd8(Hud::item(1, 6) + MenuElement::kOn), 1u);
    // The experience: 50 of the level's 200 fill 20 of the bar's 80.
    EXPECT_EQ(rd32(Hud::item(1, 1) + MenuElement::kH), 20u);
    EXPECT_EQ(rd32(Hud::item(1, 1) + MenuElement::kY), 405u - 20);
    EXPECT_EQ(frame(), bar);
    EXPECT_EQ(fill_width_, 10);

    // A tracked character added and shown: announced once, its panel drawn.
    GuestCall(0x000D2E80).args({0x1234, tracked_}).pops(0).result(Result::None).run();
    GuestCall(0x000D30F0).args({1, tracked_}).pops(0).result(Result::None).run();
    sound_->calls.clear();
    const Items with_panel = {{0, 0}, {0, 7}, {0, 8}, {2, 1}, {2, 2}};
    EXPECT_EQ(frame(), with_panel);
    EXPECT_EQ(fill_width_, 15);
    EXPECT_EQ(sounds(), std::vector<uint32_t>{2700});
    EXPECT_EQ(rd8(Hud::kShowFlags + 2), 1u);
    EXPECT_EQ(rd32(LevelStatus::kHealth[0]), 30u);
    sound_->calls.clear();
    EXPECT_EQ(frame(), with_panel);
    EXPECT_TRUE(sounds().empty());

    // A level-up: its sound and pictures.
    wr8(hero_ + 0x07C, 1);
    const Items level_up = {{0, 0}, {0, 7}, {0, 8}, {1, 11}, {1, 12}, {2, 1}, {2, 2}};
    EXPECT_EQ(frame(), level_up);
    EXPECT_EQ(sounds(), std::vector<uint32_t>{2735});
    EXPECT_EQ(rd8(hero_ + 0x07C), 0u);

    // The health falls to 50: the bar steps down from the old width by 5.
    player_health_[0] = 50;
    EXPECT_EQ(frame(), level_up);
    EXPECT_EQ(fill_width_, 75);
    EXPECT_EQ(frame(), level_up);
    EXPECT_EQ(fill_width_, 70);

    // Component 10 was never shown: its rectangle was never drawn.
    EXPECT_EQ(rd8(Hud::kShowFlags + 10), 0u);
}

}  // namespace
