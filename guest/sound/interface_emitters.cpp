// The sound interface's emitters: positional looping sounds that scripts
// place in the level, started and stopped by range every frame; and the
// pause and resume around them.
#include "guest/sound/interface_globals.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

constexpr uint32_t kFullText = 0x17B350;
constexpr uint32_t kRangeFactor = 0x17044C;  // float K: in range below radius × K

uint32_t record(uint32_t k) { return kEmitters + kEmitterBytes * k; }

void stop_sound(uint32_t e, uint32_t ra) {
    const uint32_t handle = rd32(e + emitter::kHandle);
    if (handle == 0) return;
    vavodo_call_cdecl(sub_000ED6A0, ra, {handle});
    wr32(e + emitter::kHandle, 0);
}

}  // namespace

// Append (id, x, y, z, w, enabled, volume, radius): eax the record, 0 when all 50 are used.
void sub_000C3970() {
    const uint32_t count = rd32(kEmitterCount);
    if (count >= kEmitterRoom) {
        vavodo_call_cdecl(sub_000E3CA0, 0x000C3971, {kFullText});
        g_eax = 0;
        return vavodo_ret();
    }
    const uint32_t e = record(count);
    wr32(e + emitter::kId, vavodo_arg(0));
    for (uint32_t k = 0; k < 4; k++) wr32(e + emitter::kPosition + 4 * k, vavodo_arg(1 + k));
    if (static_cast<uint8_t>(vavodo_arg(5))) wr8(e + emitter::kEnabled, 1);
    wr32(e + emitter::kVolume, vavodo_arg(6));
    wr32(e + emitter::kRadius, vavodo_arg(7));
    wr32(kEmitterCount, count + 1);
    g_eax = e;
    vavodo_ret();
}

// (emitter, point): the position moved; eax = emitter.
void sub_000C39E0() {
    const uint32_t e = vavodo_arg(0), point = vavodo_arg(1);
    if (e != 0)
        for (uint32_t k = 0; k < 16; k += 4) wr32(e + emitter::kPosition + k, rd32(point + k));
    g_eax = e;
    vavodo_ret();
}

void sub_000C34F0() {
    const uint32_t e = vavodo_arg(0);
    if (e != 0) wr8(e + emitter::kEnabled, 1);
    g_eax = e;
    vavodo_ret();
}

void sub_000C3500() {
    const uint32_t e = vavodo_arg(0);
    if (e != 0) wr8(e + emitter::kEnabled, 0);
    g_eax = e;
    vavodo_ret();
}

void sub_000C3510() {
    const uint32_t e = vavodo_arg(0);
    vavodo_set_al(e != 0 ? rd8(e + emitter::kEnabled) : 0);
    vavodo_ret();
}

// Remove all: each record cleared and its sound stopped (the count re-read
// after every record), then none in use; volume and radius stay.
void sub_000C3A10() {
    for (uint32_t k = 0; k < rd32(kEmitterCount) && k < kEmitterRoom; k++) {
        const uint32_t e = record(k);
        for (uint32_t at = 0; at < 12; at += 4) wrf(e + emitter::kPosition + at, 0.0f);
        wrf(e + emitter::kPosition + 12, 1.0f);
        wr32(e + emitter::kId, 0);
        wr8(e + emitter::kEnabled, 0);
        wr8(e + emitter::kSuspended, 0);
        stop_sound(e, 0x000C3A11);
    }
    wr32(kEmitterCount, 0);
    vavodo_ret();
}

// Suspend all: their sounds stopped; eax = the count.
void sub_000C3520() {
    for (uint32_t k = 0; k < rd32(kEmitterCount) && k < kEmitterRoom; k++) {
        wr8(record(k) + emitter::kSuspended, 1);
        stop_sound(record(k), 0x000C3521);
    }
    g_eax = rd32(kEmitterCount);
    vavodo_ret();
}

void sub_000C35B0() {
    vavodo_call(sub_000C3520, 0x000C35B1);
    vavodo_jump(sub_000ECE90);
}

void sub_000C35C0() {
    for (uint32_t k = 0; k < rd32(kEmitterCount) && k < kEmitterRoom; k++) wr8(record(k) + emitter::kSuspended, 0);
    vavodo_jump(sub_000ECEB0);
}

// Per-frame update of one emitter (this): in range and enabled it plays,
// otherwise its sound stops; a distance that is not a number is in range.
void sub_000C37A0() {
    const uint32_t e = g_ecx;
    if (!rd8(e + emitter::kSuspended)) {
        vavodo_call_cdecl(sub_00061FB0, 0x000C37A1, {kListenerPoint, e + emitter::kPosition});
        const double d = vavodo_fpop();
        const double reach = static_cast<double>(rdf(e + emitter::kRadius)) * static_cast<double>(rdf(kRangeFactor));
        const bool in_range = !(d >= reach);
        if (in_range && rd8(e + emitter::kEnabled)) {
            if (rd32(e + emitter::kHandle) == 0) {
                vavodo_call_cdecl(sub_000ED4E0, 0x000C37A2,
                                  {rd32(e + emitter::kId), rd32(e + emitter::kVolume), 0, rd32(e), rd32(e + 4),
                                   rd32(e + 8), rd32(e + 12), rd32(e + emitter::kRadius), 1});
                wr32(e + emitter::kHandle, g_eax);
            }
        } else {
            stop_sound(e, 0x000C37A3);
        }
    }
    vavodo_ret();
}
