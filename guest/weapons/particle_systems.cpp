// The ten flocks: set-up and release over the one free list of particles,
// a flock's creation in its box, a character's particle, and the per-frame
// step that steers each particle, lets it rest now and then, and writes it
// back into its character.
#include "guest/effects/effect_draws.h"
#include "guest/weapons/particle_system.h"
#include "runtime/vavodo.h"

using namespace particle_system;

namespace {

// The handlers and rest timing of a kind (1 or 2); the spans are immediates.
struct KindSteps {
    void (*active)();
    void (*resting)();
    double span, base;
    uint32_t chance;
};
KindSteps steps_of(uint8_t kind) {
    if (kind == 1) return {sub_00089E40, sub_0008A7F0, 2000.0, 1000.0, kRestChanceKind1};
    return {sub_0008AF30, sub_0008BA80, 4000.0, 2000.0, kRestChanceKind2};
}

// The next particle of a walk, 0 once the walk would pass the pool's size.
uint32_t next_of(uint32_t p, uint32_t& walked) {
    const uint32_t next = rd32(p + kNext);
    if (next != 0 && ++walked == kWalkLimit) {
        VAVODO_LOG_ONCE("[FLOCK] particle list longer than %u\n", kWalkLimit);
        return 0;
    }
    return next;
}

}  // namespace

// (): every system free and empty, the 40 particles on the free list in
// address order; pops 0.
void sub_00089BF0() {
    for (uint32_t k = 0; k < kSystemCount; k++) {
        const uint32_t s = system_at(k);
        wr8(s + kKind, 0);
        for (uint32_t i = 0; i < 12; i += 4) wr32(s + kList + i, 0);
    }
    for (uint32_t i = 0; i < 12; i += 4) wr32(kFreeList + i, 0);
    for (uint32_t k = 0; k < kPoolCount; k++) {
        const uint32_t p = particle_at(k);
        for (uint32_t i = 0; i < 12; i += 4) wr32(p + i, 0);
        g_ecx = kFreeList;
        vavodo_call_args(sub_000D09D0, 0x00089BF1, {p});
    }
    vavodo_ret();
}

// (): each live system's particles pushed back on the free list, the system
// freed; the characters are left as they are; pops 0.
void sub_00089C60() {
    for (uint32_t k = 0; k < kSystemCount; k++) {
        const uint32_t s = system_at(k);
        if (rd8(s + kKind) == 0) continue;
        for (uint32_t taken = 1;; taken++) {
            g_ecx = s + kList;
            vavodo_call(sub_000D0990, 0x00089C61);
            const uint32_t p = g_eax;
            if (p == 0) break;
            g_ecx = kFreeList;
            vavodo_call_args(sub_000D0A10, 0x00089C62, {p});
            if (taken == kWalkLimit) {
                // The pool holds no more: a list that counts more is broken.
                if (rd32(s + kList) != 0) VAVODO_LOG_ONCE("[FLOCK] particle list longer than %u\n", kWalkLimit);
                break;
            }
        }
        wr8(s + kKind, 0);
    }
    vavodo_ret();
}

// Filler bytes that run into the release.
void sub_00089C51() { vavodo_jump(sub_00089C60); }

// (selector, unused, box minimum, box maximum): the first free system made
// kind 1 (selector 0) or 2 (selector 1) over the box; eax its handle, 0
// when none is free or the selector is neither; caller pops.
void sub_00089CB0() {
    const uint32_t selector = vavodo_arg(0), min = vavodo_arg(2), max = vavodo_arg(3);
    g_eax = 0;
    uint32_t k = 0;
    while (k < kSystemCount && rd8(system_at(k) + kKind) != 0) k++;
    if (k == kSystemCount || selector > 1) {
        vavodo_ret();
        return;
    }
    const uint32_t s = system_at(k);
    wr8(s + kKind, static_cast<uint8_t>(selector + 1));
    for (uint32_t i = 0; i < 16; i += 4) {
        wr32(s + kBoxMin + i, rd32(min + i));
        wr32(s + kBoxMax + i, rd32(max + i));
    }
    wr16(s + kCleared32, 0);
    g_eax = k + 1;
    vavodo_ret();
}

// (handle, character): a free particle started for the character in the
// system's box and appended to its list; nothing without a free particle.
// A handle outside 1..10 (the loader passes a failed creation's 0 on)
// names no system and is refused. Caller pops.
void sub_00089D50() {
    const uint32_t handle = vavodo_arg(0), c = vavodo_arg(1);
    if (handle == 0 || handle > kSystemCount) {
        VAVODO_LOG_ONCE("[FLOCK] no system for handle %u\n", handle);
        g_eax = 0;
        vavodo_ret();
        return;
    }
    g_ecx = kFreeList;
    vavodo_call(sub_000D0990, 0x00089D51);
    const uint32_t p = g_eax;
    if (p == 0) {
        vavodo_ret();
        return;
    }
    const uint32_t s = system_at(handle - 1);
    const uint32_t mark = g_esp, box = vavodo_locals(32, 4);
    for (uint32_t i = 0; i < 16; i += 4) {
        wr32(box + i, rd32(s + kBoxMin + i));
        wr32(box + 16 + i, rd32(s + kBoxMax + i));
    }
    g_ecx = p;
    vavodo_call_args(sub_000899B0, 0x00089D52, {c, box, box + 16});
    vavodo_locals_release(mark);
    g_ecx = s + kList;
    vavodo_call_args(sub_000D09D0, 0x00089D53, {p});
    vavodo_ret();
}

// (frame time, integer): each live system's particles steered by the
// active or resting handler of its kind, resting ones counted down, active
// ones sent to rest by chance (the chance falls as the flock grows), each
// then written back; caller pops.
void sub_0008C340() {
    const uint32_t elapsed = vavodo_arg(0);
    const float e = static_cast<float>(static_cast<int32_t>(elapsed));
    for (uint32_t k = 0; k < kSystemCount; k++) {
        const uint32_t s = system_at(k);
        const uint8_t kind = rd8(s + kKind);
        if (kind == 0) continue;
        uint32_t walked = 0;
        for (uint32_t p = rd32(s + kList + kListHead); p != 0; p = next_of(p, walked)) {
            g_ecx = p;
            vavodo_call_args(sub_00089AC0, 0x0008C341, {s + kUnused20});
        }
        if (kind != 1 && kind != 2) continue;
        const KindSteps steps = steps_of(kind);
        const int32_t count = static_cast<int32_t>(rd32(s + kList));
        const double chance = rdf(steps.chance) / static_cast<double>(count == 0 ? 1 : count);
        walked = 0;
        for (uint32_t p = rd32(s + kList + kListHead); p != 0;) {
            const int16_t countdown = static_cast<int16_t>(rd16(p + particle::kCountdown));
            if (countdown > 0) {
                vavodo_call_cdecl(steps.resting, 0x0008C342, {vavodo_bits(e), p, s});
                wr16(p + particle::kCountdown, static_cast<uint16_t>(rd16(p + particle::kCountdown) - elapsed));
            } else {
                vavodo_call_cdecl(steps.active, 0x0008C343, {vavodo_bits(e), p, s});
                if (fx::draw_random(0x0008C344) < chance) {
                    const double r = fx::draw_random(0x0008C345);
                    const uint32_t rest = fx::truncate_to_int(r * steps.span + steps.base, 0x0008C346);
                    wr16(p + particle::kCountdown, static_cast<uint16_t>(rest));
                }
            }
            g_ecx = p;
            vavodo_call_args(sub_00089B60, 0x0008C347, {0});
            p = next_of(p, walked);
        }
    }
    vavodo_ret();
}
