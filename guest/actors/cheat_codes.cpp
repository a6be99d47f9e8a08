// The cheat codes: the entry step that collects four buttons while two are
// held and matches them against the image's table, its reset, and the
// effects the table's entries name.
#include <initializer_list>

#include "guest/actors/cheat_codes.h"
#include "runtime/vavodo.h"

namespace ch = actors::cheat;

namespace {

constexpr uint32_t kPlayer = 0x0043B15C, kDatabase = 0x008D2484, kFrameStepRequest = 0x004B8B80;
constexpr uint32_t kAliveSlot = 0x98, kGainSlot = 0xA4;

bool button(vavodo_fn query, uint32_t port, uint32_t b, uint32_t return_address) {
    vavodo_call_cdecl(query, return_address, {port, b});
    return g_eax != 0;
}

// The current hero's upgrade record with the flags set in order.
void set_upgrades(std::initializer_list<uint32_t> flags, uint32_t return_address) {
    vavodo_call(sub_00098ED0, return_address);
    const uint32_t record = g_eax;
    for (const uint32_t f : flags) {
        g_ecx = record;
        vavodo_call_args(sub_0009CAD0, return_address + 1, {f});
    }
}

struct HeroBody {
    uint32_t address;
    uint32_t count;
    uint32_t flags[6];
};

// The per-hero set: the body the image's table names for the current hero.
void per_hero(uint32_t table, const HeroBody (&bodies)[3], uint32_t return_address) {
    vavodo_call(sub_00098ED0, return_address);
    const uint32_t record = g_eax;
    vavodo_call(sub_000D2310, return_address + 1);
    const uint32_t i = g_eax - 1;
    if (i >= 4) return;
    const uint32_t body = rd32(table + 4 * i);
    for (const HeroBody& b : bodies) {
        if (b.address != body) continue;
        for (uint32_t k = 0; k < b.count; k++) {
            const uint32_t f = b.flags[k];
            g_ecx = record;
            vavodo_call_args(sub_0009CAD0, return_address + 2, {f});
        }
        return;
    }
    const uint32_t esi = g_esi;
    g_esi = record;
    vavodo_icall(body, return_address + 3);
    g_esi = esi;
}

// The player's health gain, when it is alive; eax the last answer.
void health(uint32_t return_address) {
    const uint32_t player = rd32(kPlayer);
    vavodo_vcall(player, kAliveSlot, return_address);
    if (static_cast<int32_t>(g_eax) <= 0) return;
    vavodo_vcall(player, kGainSlot, return_address + 1);
    const uint32_t gain = g_eax;
    vavodo_call(sub_00098EE0, return_address + 2);
    g_ecx = g_eax;
    vavodo_call_args(sub_0009D400, return_address + 3, {gain});
}

}  // namespace

// The reset: nothing entered, the four flag bytes clear; eax 0.
void sub_000C5B30() {
    wr32(ch::kCount, 0);
    for (uint32_t i = 0; i < 4; i++) wr8(ch::kFlags + i, 0);
    g_eax = 0;
    vavodo_ret();
}

// The entry step: al 1 when a complete sequence matched this call.
void sub_000C5B50_gen() {
    wr8(ch::kFlags, 0);
    wr8(ch::kFlags + 1, 0);
    vavodo_call(sub_000E8460, 0x000C5B51);
    const uint32_t port = g_eax;
    if (!button(sub_000E88B0, port, ch::kHeldA, 0x000C5B52) || !button(sub_000E88B0, port, ch::kHeldB, 0x000C5B53)) {
        wr32(ch::kCount, 0);
        vavodo_set_al(0);
        return vavodo_ret();
    }
    uint32_t entered = 0;
    for (const uint32_t b : ch::kEnterable)
        if (button(sub_000E8960, port, b, 0x000C5B54)) {
            entered = b;
            break;
        }
    uint32_t count = rd32(ch::kCount);
    if (entered && count < 4) {
        wr32(ch::kEntered + 4 * count, entered);
        wr32(ch::kCount, ++count);
    }
    if (count != 4) {
        vavodo_set_al(0);
        return vavodo_ret();
    }
    wr32(ch::kCount, 0);
    uint32_t entry = 0;
    for (uint32_t i = 0; i < ch::kEntries && !entry; i++) {
        const uint32_t e = ch::kTable + ch::kEntryBytes * i;
        bool same = true;
        for (uint32_t k = 0; k < 4; k++) same = same && rd32(e + 4 * k) == rd32(ch::kEntered + 4 * k);
        if (same) entry = e;
    }
    if (!entry) {
        vavodo_set_al(0);
        return vavodo_ret();
    }
    for (const uint32_t b : ch::kConsumed) button(sub_000E8960, port, b, 0x000C5B55);
    const uint32_t kind = rd32(entry + ch::kKind);
    bool acts = kind != ch::kInert;
    if (kind == ch::kGated) {
        vavodo_call_cdecl(sub_000D2420, 0x000C5B56, {12, 4});
        acts = (g_eax & 0xFF) == 1;
    }
    if (acts) {
        vavodo_call_cdecl(sub_000C3680, 0x000C5B57,
                          {ch::kConfirmSound, vavodo_bits(1.0f), 0, 0, vavodo_bits(1.0f), 0, 1});
        vavodo_icall(rd32(entry + ch::kEffect), 0x000C5B58);
    }
    vavodo_set_al(1);
    vavodo_ret();
}

void sub_000C5700() {
    set_upgrades({0, 1, 4, 2, 3, 5, 10, 16}, 0x000C5701);
    vavodo_ret();
}

void sub_000C5760() {
    static constexpr HeroBody kBodies[3] = {{0x000C577E, 6, {11, 36, 27, 31, 13, 21}},
                                        {0x000C57B6, 6, {11, 13, 27, 31, 21, 17}},
                                        {0x000C57EE, 6, {11, 13, 27, 31, 21, 22}}};
    per_hero(0x000C5828, kBodies, 0x000C5761);
    vavodo_ret();
}

void sub_000C5840() {
    static constexpr HeroBody kBodies[3] = {{0x000C585E, 6, {33, 12, 29, 30, 17, 22}},
                                        {0x000C5896, 6, {33, 12, 36, 29, 30, 18}},
                                        {0x000C58CE, 6, {33, 12, 36, 29, 30, 23}}};
    per_hero(0x000C5908, kBodies, 0x000C5841);
    vavodo_ret();
}

// A return instruction inside the routine above, entered on its own: it
// only returns.
void sub_000C5881() { vavodo_ret(); }

void sub_000C5920() {
    static constexpr HeroBody kBodies[3] = {{0x000C593E, 5, {34, 28, 23, 14, 37}},
                                        {0x000C596D, 5, {34, 28, 19, 22, 14}},
                                        {0x000C599C, 6, {34, 28, 24, 25, 17, 14}}};
    per_hero(0x000C59D4, kBodies, 0x000C5921);
    vavodo_ret();
}

void sub_000C59F0() {
    static constexpr HeroBody kBodies[3] = {{0x000C5A0E, 5, {35, 32, 24, 15, 18}},
                                        {0x000C5A3D, 4, {35, 32, 20, 39}},
                                        {0x000C5A63, 6, {35, 26, 32, 15, 18, 38}}};
    per_hero(0x000C5A9C, kBodies, 0x000C59F1);
    vavodo_ret();
}

// The object toggle of the database.
void sub_000C5AB0() {
    g_ecx = rd32(kDatabase);
    vavodo_jump(sub_000F5750);
}

void sub_000C5AC0() {
    vavodo_jump(sub_00098F10);
}

void sub_000C5AD0() {
    vavodo_jump(sub_00098F20);
}

// 1000 more of the player's 16-bit value, capped.
void sub_000C5AE0() {
    vavodo_call(sub_00098EE0, 0x000C5AE1);
    g_ecx = g_eax;
    vavodo_call_args(sub_0009D460, 0x000C5AE2, {1000});
    vavodo_ret();
}

// 1000 experience, on the record and on the hero's.
void sub_000C5B00() {
    vavodo_call(sub_00098EE0, 0x000C5B01);
    g_ecx = g_eax;
    vavodo_call_args(sub_0009D3E0, 0x000C5B02, {1000});
    vavodo_call(sub_000D2310, 0x000C5B03);
    vavodo_call_cdecl(sub_000D25D0, 0x000C5B04, {g_eax, vavodo_bits(1000.0f)});
    vavodo_ret();
}

void sub_000C5D30() {
    health(0x000C5D31);
    vavodo_ret();
}

// The player's flag bit 0 flipped; eax the player.
void sub_000C5D60() {
    const uint32_t player = rd32(kPlayer);
    if (player) wr32(player + 0x110, rd32(player + 0x110) ^ 1u);
    g_eax = player;
    vavodo_ret();
}

// Every upgrade, then the health gain.
void sub_000C5D90() {
    for (const vavodo_fn f : {sub_000C5700, sub_000C5760, sub_000C5840, sub_000C5920, sub_000C59F0})
        vavodo_call(f, 0x000C5D91);
    health(0x000C5D92);
    vavodo_ret();
}

// The frame-step switch: cutscenes stepped while one plays, else the
// game's frame step requested or run.
void sub_000C5DE0() {
    bool stepping = rd32(kFrameStepRequest) != 0;
    if (!stepping) {
        vavodo_call(sub_00018120, 0x000C5DE1);
        stepping = (g_eax & 0xFF) != 0;
    }
    vavodo_call(sub_00017580, 0x000C5DE2);
    const bool playing = (g_eax & 0xFF) != 0;
    if (!stepping)
        vavodo_call(playing ? sub_00018080 : sub_000E3530, 0x000C5DE3);
    else
        vavodo_call(playing ? sub_000180F0 : sub_000E3610, 0x000C5DE4);
    vavodo_ret();
}
