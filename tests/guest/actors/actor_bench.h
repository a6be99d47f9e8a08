// ActorBench: the real message queue at 0x43C628 and the real actor message
// pool at 0x46C870, made by their constructors; actors made by the real
// constructors in the test heap (the GameObject and combat tracker
// constructors faked as what they do), whose message handler (slot +0x54 of
// the three Actor vtables) records what it is handed; the game pool served
// from the test heap (or failing from a chosen request on); the rule code's
// image tables planted in a permuted assignment with a small condition
// language; the game's random draw chosen through its seed; and builders
// for rules and animation machines.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "guest/actors/actor_input.h"
#include "guest/actors/actor_layout.h"
#include "guest/actors/brain_layout.h"
#include "guest/actors/anim_machine.h"
#include "guest/actors/message_pool.h"
#include "guest/actors/message_queue.h"
#include "guest/actors/transition_rules.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/rule_tables.h"

namespace vavodo_test {

// A message as the recipient's handler saw it.
struct Handed {
    uint32_t type, message, recipient;
    std::array<uint32_t, 32> words;  // the record's 128 bytes at the call
    uint32_t word(uint32_t offset) const { return words[offset / 4]; }
};

// The test condition language: '[' ']' an OR group, '(' ')' an AND group,
// '<' '>' a NAND group, ' ' and ',' ignored, names of 'A'..'Z', '0'..'9'
// and '_'. The first name table holds kNames at their index; the second
// holds kSecondNames at theirs (indexes the first table leaves to fillers).
struct RuleLanguage {
    static constexpr const char* kNames[] = {"RUN", "JUMP", "FALL", "HIT", "IDLE", "BLOCK", "DUCK", "ROLL"};
    static constexpr uint32_t kNameIndex[] = {5, 7, 12, 0, 33, 63, 40, 2};
    static constexpr const char* kSecondName = "SECOND";
    static constexpr uint32_t kSecondIndex = 9;
};

// A float argument word as its value.
inline float as_float(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

class ActorBench : public GuestCodeTest {
protected:
    static constexpr uint32_t kQueue = actors::kMessageQueue;
    static constexpr uint32_t kPool = actors::kActorMessagePool;
    static constexpr uint32_t kSeed = 0x001D80A0, kRandomScale = 0x00184BAC;
    // 2^-32: draws from 0 up to 0.5, an odd scale for the game's.
    static constexpr float kScale = 2.3283064365386963e-10f;

    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().roles();
        GuestCall(0x000C7770).ecx(kQueue).pops(0).result(Result::Regs).run();
        GuestCall(0x000C7AE0).ecx(kPool).pops(0).result(Result::Regs).run();
        game_object_ = std::make_unique<FakeFn>(0x00097620, 0);
        game_object_->body([](const FakeCall& c) {
            const uint32_t o = c.ecx;
            wr32(o, 0x00174CF0);
            wr32(o + game_object::kClassFlags, 1);
            wr32(o + game_object::kFlags, (rd32(o + game_object::kFlags) & 0xFF888FF8u) | 0x27000u);
            g_eax = o;
        });
        tracker_ = std::make_unique<FakeFn>(0x000BF8E0, 0);
        tracker_->body([](const FakeCall& c) {
            wr32(c.ecx + actors::tracker::kOutgoing, 0);
            wr32(c.ecx + actors::tracker::kIncoming, 0);
            g_eax = c.ecx;
        });
        game_pool_ = std::make_unique<FakeFn>(0x000E6B50, 0);
        game_pool_->args(1).body([this](const FakeCall& c) {
            pool_sizes_.push_back(c.arg(0));
            const bool fails = fail_from_ && pool_sizes_.size() >= fail_from_ &&
                               (!fail_only_ || pool_sizes_.size() == fail_from_);
            g_eax = fails ? 0 : heap((c.arg(0) + 15) & ~15u);
        });
        handler_ = std::make_unique<FakeFn>(0, 8);
        handler_->body([this](const FakeCall& c) {
            Handed h{c.arg(0), c.arg(1), c.ecx, {}};
            for (uint32_t i = 0; i < 32; i++) h.words[i] = rd32(c.arg(1) + 4 * i);
            handed_.push_back(h);
            g_eax = handler_answer_;
        });
        for (uint32_t vt : {actors::kActorVtable, actors::kAnimMachineVtable, actors::kBrainMachineVtable})
            FakeVtable(vt).slot(actors::message::kHandlerSlot, *handler_);
    }

    // Objects made by the real constructors.
    uint32_t make(uint32_t constructor, uint32_t bytes) {
        const uint32_t o = heap(bytes);
        GuestCall(constructor).ecx(o).pops(0).result(Result::Eax).run();
        return o;
    }
    uint32_t actor() { return make(0x00052480, actors::kActorBytes); }
    uint32_t anim_machine() { return make(0x000525F0, actors::kAnimMachineBytes); }
    uint32_t brain_machine() { return make(0x00055760, actors::kBrainMachineBytes); }

    // A character: an actor of 0x600 bytes with the given kind bits, its
    // ActorInput at +0x3D8 and its brain at +0x494 built by their real
    // constructors, the brain attached to it (the look point through the
    // real heading helper).
    struct Character {
        uint32_t actor, input, brain, flags;
    };
    static constexpr uint32_t kCharacterBytes = 0x600;
    Character character(uint32_t kind_bits = game_object::class_flag::kCharacter) {
        const uint32_t a = make(0x00052480, kCharacterBytes);
        wr32(a + game_object::kClassFlags, rd32(a + game_object::kClassFlags) | kind_bits);
        const uint32_t in = a + actors::input::kInActor;
        GuestCall(0x00052FB0).ecx(in).pops(0).result(Result::Eax).run();
        wr32(in + actors::input::kOwner, a);
        const uint32_t b = heap(actors::brain::kBytes);
        GuestCall(0x000549A0).ecx(b).pops(0).result(Result::Eax).run();
        wr32(a + actors::brain::kInActor, b);
        GuestCall(0x00053960).ecx(b).args({a}).pops(4).result(Result::None).run();
        return {a, in, b, b + actors::brain::kFlagMask};
    }

    // A kind handler made by its real constructor, linked to the pool.
    uint32_t kind_handler(uint32_t constructor) {
        const uint32_t h = heap(28);
        GuestCall(constructor).ecx(h).pops(0).result(Result::Eax).run();
        wr32(h + actors::handler::kPool, kPool);
        return h;
    }
    // Every record of the pool live: allocations answer 0.
    static void fill_pool() {
        for (int32_t i = 0; i < actors::pool::kRecordCount; i++)
            wr32(kPool + actors::pool::kRecordBytes * static_cast<uint32_t>(i), actors::record::kLive | 1);
    }

    // Brain machine building through its routines.
    uint32_t add_brain_state(uint32_t m, float event_time, float lower, float upper) {
        return GuestCall(0x00055840)
            .ecx(m)
            .args({vavodo_bits(event_time), vavodo_bits(lower), vavodo_bits(upper)})
            .pops(12)
            .result(Result::Eax)
            .run()
            .eax;
    }
    uint32_t add_brain_group(uint32_t m, uint64_t mask) { return add_group(m, mask, 0x000558D0); }
    uint32_t add_brain_node(uint32_t m, uint32_t from, uint32_t target, const std::string& condition, float weight) {
        return GuestCall(0x00055A40)
                   .ecx(m)
                   .args({from, target, text(condition), vavodo_bits(weight)})
                   .pops(16)
                   .result(Result::Al)
                   .run()
                   .eax &
               0xFF;
    }

    // The game pool fails from its n-th request on (1 = the first); with
    // `only`, just that one.
    void fail_pool_from(size_t n, bool only = false) {
        fail_from_ = n;
        fail_only_ = only;
    }

    // The seed that makes the game's next draw the float `value` (a
    // multiple of 2^-32 below 0.5).
    static void plant_draw(double value) {
        const uint32_t wanted = static_cast<uint32_t>(value * 4294967296.0);
        uint32_t inverse = 435898247u;  // Newton's iteration for the inverse modulo 2^32
        for (int i = 0; i < 5; i++) inverse *= 2u - 435898247u * inverse;
        ImagePlanter().u32(kSeed, (wanted - 938284287u) * inverse).f32(kRandomScale, kScale);
    }

    // The rule code's tables: character classes and their continuations,
    // group tables and step table, each in a permuted assignment; the two
    // name tables.
    void plant_rule_tables() {
        plant_rule_code_tables();
        // The first name table: the language's names at their index, fillers elsewhere.
        for (uint32_t n = 0; n < 64; n++) {
            std::string name = "FILLER_" + std::to_string(n);
            for (size_t i = 0; i < std::size(RuleLanguage::kNames); i++)
                if (RuleLanguage::kNameIndex[i] == n) name = RuleLanguage::kNames[i];
            wr32(actors::rule_tables::kNames + 4 * n, text(name));
            wr32(actors::rule_tables::kSecondNames + 4 * n,
                 text(n == RuleLanguage::kSecondIndex ? RuleLanguage::kSecondName : "OTHER_" + std::to_string(n)));
        }
    }

    static std::string captured_log(const std::function<void()>& run) {
        testing::internal::CaptureStderr();
        run();
        return testing::internal::GetCapturedStderr();
    }

    uint32_t text(const std::string& s) {
        const uint32_t p = heap(static_cast<uint32_t>(s.size()) + 1, 1);
        ImagePlanter().cstr(p, s);
        return p;
    }

    // A rule made by the real constructor; its choice list is left empty.
    uint32_t new_rule() {
        const uint32_t r = heap(actors::rule::kBytes);
        vavodo_fill(r, 0xA5, actors::rule::kBytes);
        GuestCall(0x000C8240).ecx(r).pops(0).result(Result::Regs).run();
        return r;
    }
    // Code bytes up to the terminating 0.
    static std::vector<uint8_t> code(uint32_t r) {
        std::vector<uint8_t> bytes;
        for (uint32_t i = 0; i < actors::rule::kCodeBytes && rd8(r + actors::rule::kCode + i); i++)
            bytes.push_back(rd8(r + actors::rule::kCode + i));
        return bytes;
    }
    static void plant_code(uint32_t r, std::initializer_list<uint8_t> bytes) {
        vavodo_fill(r + actors::rule::kCode, 0, actors::rule::kCodeBytes);
        uint32_t i = 0;
        for (uint8_t b : bytes) wr8(r + actors::rule::kCode + i++, b);
    }

    // Machine building through its routines.
    uint32_t add_state(uint32_t m, uint32_t animation) {
        return GuestCall(0x00052720)
            .ecx(m)
            .args({animation, 1, vavodo_bits(1.5f), vavodo_bits(0.0f)})
            .pops(16)
            .result(Result::Eax)
            .run()
            .eax;
    }
    uint32_t add_group(uint32_t m, uint64_t mask, uint32_t routine = 0x000527C0) {
        return GuestCall(routine)
            .ecx(m)
            .args({static_cast<uint32_t>(mask), static_cast<uint32_t>(mask >> 32)})
            .pops(8)
            .result(Result::Eax)
            .run()
            .eax;
    }
    uint32_t add_cell(uint32_t m, uint32_t from, uint32_t to, uint32_t blend = 7, uint32_t flag = 1,
                      uint32_t second = 9) {
        return GuestCall(0x00052A30)
                   .ecx(m)
                   .args({from, to, blend, flag, second})
                   .pops(20)
                   .result(Result::Al)
                   .run()
                   .eax &
               0xFF;
    }
    uint32_t add_list_a(uint32_t m, uint32_t from, uint32_t target, const std::string& condition, float weight,
                        uint32_t timing) {
        return GuestCall(0x00052B40)
                   .ecx(m)
                   .args({from, target, text(condition), vavodo_bits(weight), timing})
                   .pops(20)
                   .result(Result::Al)
                   .run()
                   .eax &
               0xFF;
    }
    uint32_t add_list_b(uint32_t m, uint32_t from, const std::string& condition, float weight) {
        return GuestCall(0x00052C80)
            .ecx(m)
            .args({from, text(condition), vavodo_bits(weight)})
            .pops(12)
            .result(Result::Eax)
            .run()
            .eax;
    }
    static uint32_t cell(uint32_t m, uint32_t from, uint32_t to) {
        return rd32(m + actors::anim::cell_slot(from, to));
    }

    // The events a faked flag-mask raise (0x55C70) was asked for, in order,
    // each on the given flag mask.
    static std::vector<uint32_t> raised_events(const FakeFn& raise, uint32_t flags) {
        std::vector<uint32_t> e;
        for (const auto& k : raise.calls) {
            EXPECT_EQ(k.ecx, flags);
            e.push_back(k.arg(0));
        }
        return e;
    }
    // The queue's records of type t, in list order.
    static std::vector<uint32_t> queued(uint32_t t) {
        std::vector<uint32_t> list;
        for (uint32_t m = rd32(kQueue + actors::queue::kHeads + 4 * t); m; m = rd32(m + actors::message::kNext))
            list.push_back(m);
        return list;
    }
    static int busy_slots() {
        int n = 0;
        for (int s = 0; s < actors::queue::kSlotCount; s++)
            n += rd8(kQueue + actors::queue::kSlots + actors::queue::kSlotBytes * s + 1) & 1;
        return n;
    }
    GuestCallResult deliver() { return GuestCall(0x000C73E0).ecx(kQueue).pops(0).result(Result::Regs).run(); }

    std::unique_ptr<FakeFn> game_object_, tracker_, game_pool_, handler_;
    std::vector<uint32_t> pool_sizes_;
    std::vector<Handed> handed_;
    uint32_t handler_answer_ = 0x600DF00D;
    size_t fail_from_ = 0;
    bool fail_only_ = false;
};

}  // namespace vavodo_test
