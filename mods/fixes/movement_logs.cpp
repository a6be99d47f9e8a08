// Thin overrides over the model time step, the game object's set-position
// and the set-position from a vector. Each logs before the game's body and
// then runs it unchanged; with its switch unset it only runs the body.
#include "mods/fixes/movement_logs.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "guest/spawning/game_object.h"
#include "mods/coop/coop_state.h"
#include "mods/net/frame_clock.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kClockWord = 0x004B8B94, kFrameMs = 0x004B8B98, kFrameSeconds = 0x004B8BB0;
constexpr double kWorldReportMs = 10000.0;
constexpr uint32_t kCallerReportMs = 10000, kJumpLoggedMs = 4000, kMoveLineMs = 3001;
constexpr uint32_t kJumpObjects = 64;
constexpr float kJumpFromAbove = 40.0f, kJumpToBelow = 60.0f;

// Callers (guest return addresses) in the order of their first call; 0 a
// free slot. A caller that finds every slot taken is not counted.
template <uint32_t N>
struct CallerSlots {
    uint32_t caller[N] = {};
    uint32_t n[N] = {};
    int slot(uint32_t ra) {
        for (uint32_t k = 0; k < N; k++)
            if (caller[k] == ra || caller[k] == 0) {
                caller[k] = ra;
                return static_cast<int>(k);
            }
        return -1;
    }
};

struct TimeLog {
    int on = -1;  // MK_ADTLOG; -1 unread
    CallerSlots<8> callers;
    double got[8] = {};
    uint32_t lastfr = 0;
    double world = 0, ws = 0;
};
TimeLog s_adt;

enum class SpMode { Callers, Object, Jumps };
struct PositionLog {
    int on = -1;  // MK_SPLOG; -1 unread
    SpMode mode = SpMode::Callers;
    uint32_t one = 0;  // the object followed
    CallerSlots<32> callers;
    uint32_t t0 = 0;
    uint32_t jo[kJumpObjects] = {}, jt[kJumpObjects] = {};
    uint32_t nj = 0;
};
PositionLog s_sp;

struct MoveLog {
    CallerSlots<8> callers;
    uint64_t tl = 0;
};
MoveLog s_setpos;

// Who set player 1's place last, and whether a set-position from a vector of
// his is running (its inner set-position keeps the outer caller).
struct PlaceSetter {
    uint32_t from = 0;
    bool in_vector = false;
};
PlaceSetter s_place;

bool player1(uint32_t object) { return object >= 0x10000u && object == coop_first_char; }

void time_log(uint32_t ra, int32_t given) {
    const uint32_t frame = rd32(kClockWord);
    if (frame != s_adt.lastfr) {
        s_adt.lastfr = frame;
        s_adt.world += rdf(kFrameMs);
        s_adt.ws += 1000.0 * rdf(kFrameSeconds);
    }
    const int k = s_adt.callers.slot(ra);
    if (k >= 0) {
        s_adt.callers.n[k]++;
        s_adt.got[k] += given;
    }
    if (s_adt.world < kWorldReportMs) return;
    for (uint32_t j = 0; j < 8 && s_adt.callers.caller[j]; j++)
        mk_dbg("  [ADT] caller %08X: %u calls, %.0f ms given; world %.0f ms (real-time copy %.0f)\n",
               s_adt.callers.caller[j], s_adt.callers.n[j], s_adt.got[j], s_adt.world, s_adt.ws);
    for (uint32_t j = 0; j < 8; j++) s_adt.callers.n[j] = 0, s_adt.got[j] = 0;
    s_adt.world = s_adt.ws = 0;
}

// "j" the jump mode; else a hexadecimal word: above 0xFFFF the object to
// follow, anything else (not hexadecimal, or small) the caller mode.
void read_position_switch() {
    const char* s = mk_getenv("MK_SPLOG");
    s_sp.on = s ? 1 : 0;
    if (!s) return;
    if (s[0] == 'j' && s[1] == 0) {
        s_sp.mode = SpMode::Jumps;
        return;
    }
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s += 2;
    uint64_t v = 0;
    for (; *s && v <= 0xFFFFFFFFu; s++) {
        const char c = *s;
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (d < 0) break;
        v = v * 16 + static_cast<uint64_t>(d);
    }
    if (v > 0xFFFFu && v <= 0xFFFFFFFFu) {
        s_sp.mode = SpMode::Object;
        s_sp.one = static_cast<uint32_t>(v);
    }
}

void position_log(uint32_t self, uint32_t ra) {
    const uint32_t now = mk_lvl_ms;
    const float x = vavodo_argf(0), y = vavodo_argf(1), z = vavodo_argf(2);
    switch (s_sp.mode) {
    case SpMode::Object:
        if (self == s_sp.one)
            mk_dbg("[SP] %u %08X %.3f %.3f %.3f (z %+.3f)\n", now, ra, static_cast<double>(x), static_cast<double>(y),
                   static_cast<double>(z), static_cast<double>(z - rdf(self + game_object::kPosition + 8)));
        return;
    case SpMode::Jumps: {
        const float current = rdf(self + game_object::kPosition + 8);
        uint32_t k = 0;
        while (k < s_sp.nj && s_sp.jo[k] != self) k++;
        if (k == s_sp.nj) {
            if (s_sp.nj == kJumpObjects || !(current > kJumpFromAbove) || !(z < kJumpToBelow)) return;
            s_sp.jo[k] = self;
            s_sp.jt[k] = now;
            s_sp.nj++;
        }
        if (now - s_sp.jt[k] < kJumpLoggedMs)
            mk_dbg("[SPJ] %u %08X %08X/%08X %.3f %.3f %.3f (z %+.3f)\n", now, self, ra, rd32(g_esp + 0x14),
                   static_cast<double>(x), static_cast<double>(y), static_cast<double>(z),
                   static_cast<double>(z - current));
        return;
    }
    case SpMode::Callers:
        break;
    }
    const int k = s_sp.callers.slot(ra);
    if (k >= 0) s_sp.callers.n[k]++;
    if (now - s_sp.t0 < kCallerReportMs) return;
    for (uint32_t j = 0; j < 32 && s_sp.callers.caller[j]; j++)
        mk_dbg("  [SPLOG] caller %08X: %u\n", s_sp.callers.caller[j], s_sp.callers.n[j]);
    s_sp.callers = {};
    s_sp.t0 = now;
}

void move_log(uint32_t ra) {
    const int k = s_setpos.callers.slot(ra);
    if (k >= 0) s_setpos.callers.n[k]++;
    const uint64_t now = mk_sim_tick();
    if (now - s_setpos.tl < kMoveLineMs) return;
    s_setpos.tl = now;
    std::string line = "[SETPOS2] callers:";
    char piece[32];
    for (uint32_t j = 0; j < 8 && s_setpos.callers.caller[j]; j++) {
        std::snprintf(piece, sizeof piece, " %06X x%u", s_setpos.callers.caller[j], s_setpos.callers.n[j]);
        line += piece;
    }
    mk_dbg("%s\n", line.c_str());
}

}  // namespace

uint32_t mk_p1_place_setter() { return s_place.from; }

void movement_logs_reset() {
    s_place = {};
    s_adt = {};
    s_sp = {};
    s_setpos = {};
}

// ecx the model node; (milliseconds): pops 4.
void sub_00026AE0() {
    if (s_adt.on < 0) s_adt.on = mk_getenv("MK_ADTLOG") ? 1 : 0;
    if (s_adt.on == 1) time_log(vavodo_caller_ra(), static_cast<int32_t>(vavodo_arg(0)));
    sub_00026AE0_gen();
}

// ecx the object; (x, y, height): pops 12.
void sub_000977A0() {
    if (s_sp.on < 0) read_position_switch();
    if (s_sp.on == 1) position_log(g_ecx, vavodo_caller_ra());
    if (!s_place.in_vector && player1(g_ecx)) s_place.from = vavodo_caller_ra();
    sub_000977A0_gen();
}

// ecx the object; (vector): eax the class slot's; pops 4. The log: player
// 1's character only.
void sub_000181C0() {
    if (!player1(g_ecx)) {
        sub_000181C0_gen();
        return;
    }
    if (mk_getenv("MK_SETPOSLOG")) move_log(vavodo_caller_ra());
    s_place.from = vavodo_caller_ra();
    const bool outer = !s_place.in_vector;
    s_place.in_vector = true;
    sub_000181C0_gen();
    if (outer) s_place.in_vector = false;
}
