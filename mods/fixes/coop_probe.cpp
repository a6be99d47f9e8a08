// The co-op probe's counters: the controller queries record who asked them,
// four small character methods count their calls on the player and on other
// objects, and the three reports print and clear the counts. With the probe
// off every override only runs the game's body.
#include "mods/fixes/coop_probe.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "guest/spawning/game_object.h"
#include "mods/coop_combat/health_watch.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

uint32_t coop_cam_calls;

namespace {

constexpr uint32_t kPlayer = 0x0043B15C;  // the player character pointer
constexpr uint32_t kCamera = 0x0043B164;
constexpr uint32_t kPresent = 0x00010000;

constexpr int kPairs = 128;
constexpr int kMethods = 55;

// The guest function each method counter stands for, and the slot of the
// character class table it is called through.
constexpr const char* kMethodNames[kMethods] = {
    "000524E0 slot9", "00052520 slot13", "00052550 slot14", "00052570 slot15", "000525A0 slot19",
    "00061230 slot33/slot34", "00061240 slot38", "00061250 slot39", "00061260 slot40",
    "000685E0 camera 685E0 (called by slot 42)", "000695F0 camera 695F0 (called by slot 42)",
    "0006CAB0 6CAB0 (called by slot 42)", "0007FB90 slot3", "000801A0 slot20", "00080E50 slot37", "000813F0 slot50",
    "00081440 slot51", "000815F0 slot12", "00081C60 slot16", "000821F0 slot48", "00082670 slot41", "000826A0 slot49",
    "00082D60 slot52", "00082D70 slot0", "000840C0 840C0 (called by slot 42)", "00084220 slot42", "000843F0 slot1",
    "00085340 slot21", "00086120 slot17", "00086140 slot18", "00086490 slot4", "000865D0 slot10", "00086900 slot27",
    "00086980 slot5", "000869A0 slot7", "000869C0 slot6", "00086AF0 slot53", "00086B30 slot43", "0008CEF0 slot46",
    "0008CF20 slot47", "0008CF50 slot8", "0008D070 slot45", "00092300 slot22", "00092310 slot24", "00092320 slot23",
    "00092330 slot25", "00092360 slot26", "00097860 slot11", "0009D3B0 slot2/slot44/slot54", "000DD6A0 slot28",
    "000DE700 slot29", "000DE710 slot30", "000DEF00 slot31", "000DF6D0 slot32", "000E9100 slot35",
};

struct Probe {
    int on = -1;  // MK_COOPPROBE, read once
    // The (query, caller) pairs of this window.
    int used = 0;
    uint32_t fn[kPairs] = {}, ret[kPairs] = {}, calls[kPairs] = {}, on_player[kPairs] = {};
    // The method counters: calls, calls on the player, changes of object, and
    // the object of the previous call (kept across windows).
    uint32_t n[kMethods] = {}, player[kMethods] = {}, changes[kMethods] = {}, last[kMethods] = {};
};
Probe s;

// A call of one of the game's controller queries.
template <uint32_t Address, void (*Body)()>
void query_probe() {
    mk_coopprobe_query(Address, vavodo_caller_ra(), g_ecx);
    Body();
}

// A call of a small character method (this = ecx), counted as counter K.
template <int K, void (*Body)()>
void method_counter() {
    coop_probe_method(K, g_ecx);
    Body();
}

}  // namespace

bool coop_probe_enabled() {
    if (s.on < 0) s.on = mk_getenv("MK_COOPPROBE") ? 1 : 0;
    return s.on == 1;
}

void mk_coopprobe_query(uint32_t fn, uint32_t ra, uint32_t self) {
    if (!coop_probe_enabled()) return;
    int i = 0;
    while (i < s.used && !(s.fn[i] == fn && s.ret[i] == ra)) i++;
    if (i == s.used) {
        if (s.used == kPairs) return;  // the table is full: not recorded
        s.fn[i] = fn;
        s.ret[i] = ra;
        s.calls[i] = 0;
        s.on_player[i] = 0;
        s.used++;
    }
    s.calls[i]++;
    if (self == rd32(kPlayer)) s.on_player[i]++;
}

void coop_probe_method(int k, uint32_t self) {
    if (!coop_probe_enabled() || k < 0 || k >= kMethods) return;
    s.n[k]++;
    if (self == rd32(kPlayer)) s.player[k]++;
    if (self != s.last[k]) {
        s.changes[k]++;
        s.last[k] = self;
    }
}

void mk_coopprobe_count_dump(uint32_t window) {
    mk_dbg("[COOPCNT] window: %u HUD frames\n", window);
    for (int k = 0; k < kMethods; k++)
        if (s.n[k] != 0)
            mk_dbg("[COOPCNT]   %s n=%u pl=%u this-changes=%u\n", kMethodNames[k], s.n[k], s.player[k], s.changes[k]);
    std::fill(std::begin(s.n), std::end(s.n), 0u);
    std::fill(std::begin(s.player), std::end(s.player), 0u);
    std::fill(std::begin(s.changes), std::end(s.changes), 0u);
}

void mk_coopprobe_input_dump() {
    mk_dbg("[COOPIN] window: %d (query, return address) pairs\n", s.used);
    for (int i = 0; i < s.used; i++)
        mk_dbg("[COOPIN]   %08X <- %08X n=%u ecx==player %u\n", s.fn[i], s.ret[i], s.calls[i], s.on_player[i]);
    s.used = 0;
}

void mk_coopprobe_cam_dump() {
    const uint32_t camera = rd32(kCamera), player = rd32(kPlayer);
    if (camera < kPresent || player < kPresent) return;
    const auto f = [](uint32_t at) { return static_cast<double>(rdf(at)); };
    mk_dbg(
        "[COOPCAM] calls %u | player %.2f %.2f %.2f | cam+40 %.2f %.2f %.2f %.2f | +50 %.2f %.2f %.2f %.2f | +64 %.2f "
        "%.2f %.2f %.2f | +74 %.2f %.2f %.2f\n",
        coop_cam_calls, f(player + game_object::kPosition), f(player + game_object::kPosition + 4),
        f(player + game_object::kPosition + 8), f(camera + 0x40), f(camera + 0x44), f(camera + 0x48), f(camera + 0x4C),
        f(camera + 0x50), f(camera + 0x54), f(camera + 0x58), f(camera + 0x5C), f(camera + 0x64), f(camera + 0x68),
        f(camera + 0x6C), f(camera + 0x70), f(camera + 0x74), f(camera + 0x78), f(camera + 0x7C));
    coop_cam_calls = 0;
}

void coop_probe_reset() {
    s = Probe{};
    coop_cam_calls = 0;
}

// The controller queries.
void sub_000E8360() { query_probe<0x000E8360, sub_000E8360_gen>(); }
void sub_000E8460() { query_probe<0x000E8460, sub_000E8460_gen>(); }
void sub_000E84D0() { query_probe<0x000E84D0, sub_000E84D0_gen>(); }
void sub_000E8510() { query_probe<0x000E8510, sub_000E8510_gen>(); }
void sub_000E8540() { query_probe<0x000E8540, sub_000E8540_gen>(); }
void sub_000E8620() { query_probe<0x000E8620, sub_000E8620_gen>(); }
void sub_000E86D0() { query_probe<0x000E86D0, sub_000E86D0_gen>(); }
void sub_000E8740() { query_probe<0x000E8740, sub_000E8740_gen>(); }
void sub_000E88B0() { query_probe<0x000E88B0, sub_000E88B0_gen>(); }
void sub_000E8960() { query_probe<0x000E8960, sub_000E8960_gen>(); }
void sub_000E89B0() { query_probe<0x000E89B0, sub_000E89B0_gen>(); }
void sub_000E8A20() { query_probe<0x000E8A20, sub_000E8A20_gen>(); }
void sub_000E8AA0() { query_probe<0x000E8AA0, sub_000E8AA0_gen>(); }
void sub_000E8B20() { query_probe<0x000E8B20, sub_000E8B20_gen>(); }
void sub_000D3ED0() { query_probe<0x000D3ED0, sub_000D3ED0_gen>(); }
void sub_000D3F30() { query_probe<0x000D3F30, sub_000D3F30_gen>(); }
void sub_000D3F60() { query_probe<0x000D3F60, sub_000D3F60_gen>(); }
void sub_000D3F70() { query_probe<0x000D3F70, sub_000D3F70_gen>(); }
void sub_000D3F80() { query_probe<0x000D3F80, sub_000D3F80_gen>(); }
void sub_000D3F90() { query_probe<0x000D3F90, sub_000D3F90_gen>(); }

// The character methods (this = ecx): the address this + 0x170, the health
// word, the health setter (its change noted for co-op first) and whether
// the character lives.
void sub_00061230() { method_counter<5, sub_00061230_gen>(); }
void sub_00061240() { method_counter<6, sub_00061240_gen>(); }
void sub_00061250() {
    mk_coop_hp_set(g_ecx, static_cast<int32_t>(vavodo_arg(0)), vavodo_caller_ra());
    method_counter<7, sub_00061250_gen>();
}
void sub_00061260() { method_counter<8, sub_00061260_gen>(); }
