// A blow delivered the way the game delivers one: through slot 42 of the
// character's class table (the take-damage method 0x00084220), reaching the
// co-op combat's wrapper and the real damage method. The callees that leave
// the character are faked: the game's difficulty factor (1.0, so that the
// game's damage is the blow's amount) and, for a character the blow kills,
// the hurt event and the brain's flag. Made after the fixture's set-up,
// which clears every fake.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/image_planter.h"

namespace vavodo_test {

class Blow {
public:
    static constexpr uint32_t kTakeDamageSlot = 42 * 4;
    static constexpr uint32_t kTakeDamage = 0x00084220;
    static constexpr uint32_t kClassFlags = 0x124, kCharacterFlag = 0x200;

    Blow() {
        for (FakeFn* f : {&player_factor_, &enemy_factor_}) f->body([](const FakeCall&) { vavodo_fpush(1.0); });
    }
    // Gives `character` the hero class with its damage slot, and the class
    // flag that sends a death to the hurt event rather than the die slot.
    void prepare(uint32_t character, uint32_t class_table) {
        wr32(character, class_table);
        // The slot holds the damage method's address: the call must reach it.
        ImagePlanter::natural().u32(class_table + kTakeDamageSlot, kTakeDamage);
        wr32(character + kClassFlags, rd32(character + kClassFlags) | kCharacterFlag);
    }
    // A blow of `amount` (kind `kind`) on `victim`: eax the health after it.
    uint32_t land(uint32_t victim, int32_t amount, uint32_t kind = 0) {
        vavodo_vcall_args(victim, kTakeDamageSlot, 0x0009A001, {static_cast<uint32_t>(amount), kind});
        return g_eax;
    }
    size_t deaths() const { return hurt_event_.count(); }
    // The character input step: the game's hurt event, and every other
    // event raised on a character while the blow's fakes live.
    FakeFn& input_step() { return hurt_event_; }
    // Records the fall (1), hurt (5) and get-up (28) events raised on
    // `character` into `events`; the fall lays him down (state 50), the
    // state the downed pose waits for. `events` must outlive the blow.
    void watch_downs(uint32_t character, std::vector<uint32_t>& events) {
        hurt_event_.body([character, &events](const FakeCall& k) {
            const uint32_t e = k.arg(0);
            if (k.ecx != character + 0x3D8 || (e != 1 && e != 5 && e != 28)) return;
            events.push_back(e);
            if (e == 1) wr32(character + 0x408, 50);
        });
    }

private:
    FakeFn player_factor_{0x000D23A0, 0};
    FakeFn enemy_factor_{0x000D23B0, 0};
    FakeFn hurt_event_{0x00053090, 4};
    FakeFn brain_flag_{0x00055C70, 4};
};

}  // namespace vavodo_test
