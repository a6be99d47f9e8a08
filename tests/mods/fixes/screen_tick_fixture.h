// The screen tick's fixture: HeroHookTest with the co-op slots, keep slots,
// versus record and the tick's state back to their start, players named in
// their co-op slots, and the tick run as the application frame's lock call.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hero_hook_test.h"
#include "mods/coop/coop_slots.h"
#include "mods/fixes/game_progress.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/screen_tick.h"
#include "mods/versus/vs_state.h"
#include "support/guest_call.h"
#include "window/window_messages.h"

namespace vavodo_test {

class ScreenTickTest : public HeroHookTest {
protected:
    void SetUp() override {
        HeroHookTest::SetUp();
        reset_coop();
        // The extra heroes on: their shop takes skins 0 to 6 by key.
        set_switch("MK_HEROES", "1");
    }
    void TearDown() override {
        reset_coop();
        HeroHookTest::TearDown();
    }

    // The end of an application frame.
    static void tick() { GuestCall(0x000E6080).ra(fixes::kHostCallSite).pops(0).result(Result::None).run(); }

    // Clone co-op with players 2, 3, ... named in slots 0, 1, ...; each
    // slot's record image carries its slot number in every byte, experience
    // 100 + slot and level 10 + slot. Slot 0 is live afterwards.
    void clone_players(const std::vector<const char*>& names) {
        set_coop_mode(3);
        set_players(static_cast<int>(names.size()) + 1);
        for (int slot = static_cast<int>(names.size()) - 1; slot >= 0; slot--) {
            coop_slot_set(slot);
            mk_coop_p2_char_now = names[slot];
            coop_p2 = 0x80010000u + 0x1000u * static_cast<uint32_t>(slot);
            std::memset(coop_s2, 0xA0 + slot, sizeof coop_s2);
            const int32_t experience = 100 + slot, level = 10 + slot;
            std::memcpy(coop_s2 + 0x400 + fixes::kRecExperience, &experience, 4);
            std::memcpy(coop_s2 + 0x400 + fixes::kRecLevel, &level, 4);
        }
        // The extra heroes' live pair list (slot 0's) and a stale stored copy
        // of it that only a switch away from slot 0 replaces.
        mk_coop_skin_pairs[0] = {0xA0, 0xB0};
        mk_coop_skin_n[0] = 1;
        s_slot_pairs[0][0] = {0xDEAD, 0};
    }
    // The record image of slot n as it is now.
    static std::vector<unsigned char> image_of(int slot) {
        std::vector<unsigned char> bytes(fixes::kHeroRecordBytes);
        coop_slot_peek(slot, coop_s2 + 0x400, bytes.data(), bytes.size());
        return bytes;
    }
    static std::vector<unsigned char> record_of(uint32_t hero) {
        std::vector<unsigned char> bytes(fixes::kHeroRecordBytes);
        vavodo_copy_out(bytes.data(), fixes::hero_record(hero), fixes::kHeroRecordBytes);
        return bytes;
    }

private:
    static void reset_coop() {
        coop_reset_for_tests();
        mk_coop_menu_on = 0;
        vs_xrec = 0;
        vs_x6c = vs_x78 = 0;
        vs_x90 = 0;
        xbox_hud_hidden = 0;
        fixes::screen_tick_reset();
    }
};

}  // namespace vavodo_test
