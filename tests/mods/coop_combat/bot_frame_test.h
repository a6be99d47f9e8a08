// The fixture of the bot behaviours' unit tables: player 1's character and
// the bot's (slot 0 live, the bot its coop_p2), a camera object whose view
// direction is world +y (so the stick reads as the world direction: X along
// world x, Y along world y), and the frame record of one poll built as the
// driver builds it before it calls a behaviour.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "coop_combat_test.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_driver.h"
#include "mods/net/frame_clock.h"
#include "runtime/guest_memory.h"

namespace vavodo_test {

class BotFrameTest : public CoopCombatTest {
protected:
    static constexpr uint32_t kCameraWord = kBotCameraWord;

    void SetUp() override {
        CoopCombatTest::SetUp();
        coop_slot_set(0);
        p1_ = plant_character(0, 0, 1);
        bot_ = plant_character(0, 0, 1);
        coop_first_char = p1_;
        coop_p2 = bot_;
        camera_ = plant_bot_view_along_y();
        std::memset(pad_, 0, sizeof pad_);
    }
    void TearDown() override {
        wr32(kCameraWord, 0);
        CoopCombatTest::TearDown();
    }

    static void put(uint32_t c, float x, float y) {
        wrf(c + 0xF0, x);
        wrf(c + 0xF4, y);
    }
    // One poll's frame: the clock, the two characters and the bot's position.
    coop_bot_frame frame() const {
        coop_bot_frame f{};
        f.now = static_cast<uint32_t>(mk_sim_tick());
        f.p1 = p1_;
        f.me = bot_;
        f.me_x = rdf(bot_ + 0xF0);
        f.me_y = rdf(bot_ + 0xF4);
        return f;
    }
    // The pad cleared, as the driver clears it before the behaviours.
    unsigned char* cleared_pad() {
        std::memset(pad_, 0, sizeof pad_);
        return pad_;
    }
    bool pad_all_zero() const {
        for (unsigned char b : pad_)
            if (b != 0) return false;
        return true;
    }
    int16_t stick_x() const { return coop_bot_stick_x(pad_); }
    int16_t stick_y() const { return coop_bot_stick_y(pad_); }

    uint32_t p1_ = 0, bot_ = 0, camera_ = 0;
    unsigned char pad_[kBotPadBytes] = {};
};

}  // namespace vavodo_test
