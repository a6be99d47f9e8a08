// The extra player's own run of the game's player update inside his guest
// context, and his turn speed from player 1's.
#include <cstdlib>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_words.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

using coop_words::kPlayer;

namespace {

// Player 1's frame time: inside a swapped range, so each player has his own.
constexpr uint32_t kFrameTime = 0x001B0C54;
// The update's own address stands as the return address of this call.
constexpr uint32_t kUpdateSite = 0x0009C380;
// Character word: the turn controller; its words: owner, acceleration, most.
constexpr uint32_t kTurn = 0x164;
constexpr uint32_t kTurnOwner = 0x8, kTurnAcc = 0x34, kTurnMax = 0x38;

// Per extra player: "[COOPSTEP]" and "[COOPTURN]" lines written.
COOP_PP(int, s_step_logs, 0);
COOP_PP(int, s_turn_logs, 0);

bool on(const char* name) { return mk_getenv(name) != nullptr; }

// A switch read with atof and rounded to single precision, or `fallback`.
float switch_f32(const char* name, float fallback) {
    const char* text = mk_getenv(name);
    return text ? static_cast<float>(std::atof(text)) : fallback;
}

}  // namespace

// `p1` is the guest player pointer as the step read it before the twin
// phase; coop_p2 is read now, so a twin taken over this frame steps at once.
void coop_guest_step(uint32_t p1) {
    if (!coop_p2 || p1 < 0x10000 || p1 == coop_p2 || (coop_depth & 1)) return;
    const uint32_t eax = g_eax, ecx = g_ecx, edx = g_edx;
    const uint32_t frame_time = rd32(kFrameTime);
    if (s_step_logs < 3) {
        s_step_logs++;
        mk_dbg("[COOPSTEP] player 2's step: [esp] %08X [esp+4] %08X, player 1's frame time %08X (%.4f)\n", rd32(g_esp),
               rd32(g_esp + 4), frame_time, static_cast<double>(rdf(kFrameTime)));
    }
    // The bare swap: no popup notes, and on the way out no leash, no move
    // statistics, no popup hand-over and no leave count.
    coop_ctx_swap_in();
    coop_depth = 1;
    coop_n_step++;
    // Player 1's overridden call has removed its return address: the word
    // at esp is that call's own argument.
    const uint32_t argument = on("MK_COOP_OLDSTEPARG") ? rd32(g_esp) : frame_time;
    // The gate line reads the step's time argument above the return address,
    // so both are on the stack before it; the update leaves the argument.
    vavodo_push_words({kUpdateSite, argument});
    coop_gate_log(2);
    vavodo_jump(sub_0009C380_gen);
    g_esp += 4;
    coop_ctx_swap_out();
    coop_depth = 0;
    g_eax = eax;
    g_ecx = ecx;
    g_edx = edx;
}

// After the update, outside any context: the extra player turns with player
// 1's acceleration times MK_COOP_P2TURNACC (1.3) and at most
// MK_COOP_P2TURNMAX (1000) whatever player 1's most is. The guest player
// pointer is the one the update phase read: that phase gives player 1's
// bytes back.
void coop_turn_speed() {
    const uint32_t p1 = rd32(kPlayer), p2 = coop_p2;
    if (p2 < 0x10000 || p1 < 0x10000 || p1 == p2 || on("MK_COOP_NOTURNSPEED")) return;
    const uint32_t c2 = rd32(p2 + kTurn), c1 = rd32(p1 + kTurn);
    if (c1 < 0x10000 || c2 < 0x10000 || c1 == c2) return;
    if (rd32(c2 + kTurnOwner) != p2 || rd32(c1 + kTurnOwner) != p1) return;
    const float factor = switch_f32("MK_COOP_P2TURNACC", 1.3f);
    const float acc = rdf(c1 + kTurnAcc) * factor;
    const float most = switch_f32("MK_COOP_P2TURNMAX", 1000.0f);
    const float acc_was = rdf(c2 + kTurnAcc), most_was = rdf(c2 + kTurnMax);
    if (acc_was == acc && most_was == most) return;
    if (s_turn_logs < 4) {
        s_turn_logs++;
        mk_dbg("[COOPTURN] player 2's turn %.3f %.3f -> %.3f %.3f (player 1's %.3f %.3f)\n",
               static_cast<double>(acc_was), static_cast<double>(most_was), static_cast<double>(acc),
               static_cast<double>(most), static_cast<double>(rdf(c1 + kTurnAcc)),
               static_cast<double>(rdf(c1 + kTurnMax)));
    }
    wrf(c2 + kTurnAcc, acc);
    wrf(c2 + kTurnMax, most);
}

void coop_guest_step_reset_for_tests() {}
