// The game's once-per-frame sound step: the effects volume ramp (and the end
// of a fade), the ambient loops' fades, loop B following the player, the
// listener from the camera, the engine's own step and every emitter.
#include <cmath>

#include "guest/sound/interface_globals.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

constexpr uint32_t kSecondBankByte = 0x43BD24;
constexpr uint32_t kListenerFacingPoint = 0x1B13BC;
constexpr uint32_t kPlayer = 0x43B15C, kCamera = 0x43B164;
constexpr uint32_t kPlayerPosition = 0xF0, kCameraA = 0x40, kCameraB = 0x50;
constexpr uint32_t kFrameTime = 0x4B8BA0;
constexpr uint32_t kEpsilon = 0x1702FC, kFrameLimit = 0x17429C, kFadeRate = 0x1705A4, kNormalRate = 0x1705F8;
constexpr uint32_t kZero = 0x18AC58, kOne = 0x18AC38;
constexpr uint32_t kLoopAIn = 0x1B1318, kLoopAOut = 0x1B131C, kLoopBIn = 0x1B1320, kLoopBOut = 0x1B1324;
constexpr uint32_t kBankState = 0x07C;

// The fields are guest addresses, not values, so step_loop reads and writes the live state of
// whichever loop it is given.
struct Loop {
    uint32_t handle, fading, volume, in_rate, out_rate;
};
constexpr Loop kLoopA = {kLoopAHandle, kLoopAFading, kLoopAVolume, kLoopAIn, kLoopAOut};
constexpr Loop kLoopB = {kLoopBHandle, kLoopBFading, kLoopBVolume, kLoopBIn, kLoopBOut};

void effects_ramp() {
    vavodo_call(sub_000EA4A0, 0x000C4091);
    const float current = vavodo_f32(vavodo_fpop());
    // The engine's own level, returned on the floating-point stack, replaces the stored one before
    // each ramp step.
    wrf(kEffectsCurrent, current);
    const float diff = vavodo_f32(static_cast<double>(rdf(kEffectsTarget)) - static_cast<double>(current));
    const float size = std::fabs(diff);
    const bool fading = rd8(kFading) != 0;
    // An unfinished fade runs even with the level already at its target, so that it can still
    // reach the bank step below and set kFadedOut.
    const bool runs = !(size < rdf(kEpsilon)) || (fading && !rd8(kFadedOut));
    // A frame longer than the limit skips the ramp altogether instead of taking one large step.
    if (!runs || rdf(kFrameTime) > rdf(kFrameLimit)) return;
    double step = static_cast<double>(rdf(kFrameTime)) * static_cast<double>(rdf(fading ? kFadeRate : kNormalRate));
    // The cap lands the level on the target instead of past it: from 0.5 towards 0.45, a step of
    // 0.1 becomes 0.05.
    if (step > static_cast<double>(size)) step = size;
    const float next = vavodo_f32(diff < rdf(kZero) ? current - step : current + step);
    wrf(kEffectsCurrent, next);
    vavodo_call_cdecl(sub_000EDCD0, 0x000C4092, {vavodo_bits(next)});
    if (!fading || !(next <= rdf(kEpsilon))) return;
    for (uint32_t at : {kMusicBank, kSecondBank}) {
        const uint32_t bank = rd32(at);
        if (bank == 0) continue;  // before the interface's start-up
        const uint32_t state = rd32(bank + kBankState);
        // Only banks in states 1 to 3 get the call; others are left as they are.
        if (state < 1 || state > 3) continue;
        g_ecx = bank;
        vavodo_call(sub_000EBDE0, 0x000C4093);
    }
    // Once the level rests at its target, this flag keeps the following frames from repeating the
    // bank calls.
    wr8(kFadedOut, 1);
}

// Moves one loop's volume by a frame and sends it to the engine; ra serves the stop call and ra +
// 1 the volume call.
void step_loop(const Loop& l, uint32_t ra) {
    const uint32_t handle = rd32(l.handle);
    if (handle == 0) return;
    const double dt = rdf(kFrameTime), volume = rdf(l.volume);
    float next;
    if (rd8(l.fading)) {
        next = vavodo_f32(volume - dt * static_cast<double>(rdf(l.out_rate)));
        wrf(l.volume, next);
        if (next <= rdf(kZero)) {
            vavodo_call_cdecl(sub_000ED6A0, ra, {handle});
            // Clearing the handle makes later frames return at the top, so the stop is sent once.
            wr32(l.handle, 0);
            return;
        }
    } else {
        next = vavodo_f32(volume + dt * static_cast<double>(rdf(l.in_rate)));
        if (next > rdf(kOne)) next = 1.0f;
        wrf(l.volume, next);
    }
    vavodo_call_cdecl(sub_000EA6A0, ra + 1, {handle, vavodo_bits(next)});
}

void put4(uint32_t at, float x, float y, float z, float w) {
    wrf(at, x);
    wrf(at + 4, y);
    wrf(at + 8, z);
    wrf(at + 12, w);
}

void listener() {
    const uint32_t mark = g_esp;
    // Both vectors live on the guest stack because the calls below take guest addresses; the
    // release at the end gives the space back.
    const uint32_t position = vavodo_locals(16, 4), facing = vavodo_locals(16, 4);
    // Without a camera these defaults go to the engine, and the stored listener points keep their
    // old values.
    put4(position, 0.0f, 0.0f, 0.0f, 1.0f);
    put4(facing, 0.0f, -1.0f, 0.0f, 1.0f);
    const uint32_t camera = rd32(kCamera);
    if (camera != 0) {
        for (uint32_t k = 0; k < 16; k += 4) wr32(position + k, rd32(camera + kCameraB + k));
        const uint32_t a = camera + kCameraA;
        // Needs kListenerPoint as it stood before this call, so it must precede the copy below.
        // With camera point (5, 3, 2) and stored point (4, 3, 1), the facing starts as (1, 0, 0).
        put4(facing, rdf(a) - rdf(kListenerPoint), rdf(a + 4) - rdf(kListenerPoint + 4), 0.0f,
             rdf(a + 12) - rdf(kListenerPoint + 12));
        vavodo_call_args(sub_000FF0C2, 0x000C4096, {facing, facing});
        for (uint32_t k = 0; k < 16; k += 4) {
            wr32(kListenerPoint + k, rd32(position + k));
            wr32(kListenerFacingPoint + k, rd32(facing + k));
        }
    }
    vavodo_call_cdecl(sub_000EA620, 0x000C4097, {position, facing, kReferencePoint});
    vavodo_locals_release(mark);
}

}  // namespace

void sub_000C4090() {
    wr8(kSecondBankByte, rd32(kSecondBank) != 0 ? 1 : 0);
    effects_ramp();
    step_loop(kLoopA, 0x000C4094);
    const uint32_t player = rd32(kPlayer);
    // Refreshed before loop B is placed and before listener passes the point on; without a player
    // the last point stays in use.
    if (player != 0)
        for (uint32_t k = 0; k < 16; k += 4) wr32(kReferencePoint + k, rd32(player + kPlayerPosition + k));
    if (const uint32_t handle = rd32(kLoopBHandle); handle != 0)
        vavodo_call_cdecl(sub_000EA740, 0x000C4095,
                          {handle, rd32(kReferencePoint), rd32(kReferencePoint + 4), rd32(kReferencePoint + 8),
                           rd32(kReferencePoint + 12)});
    // Runs after the placement, since a finished fade stops the loop and clears its handle.
    step_loop(kLoopB, 0x000C4098);
    listener();
    vavodo_call(sub_000EF440, 0x000C409A);
    // The count is read again on each pass, and kEmitterRoom bounds the walk whatever the count
    // says.
    for (uint32_t k = 0; k < rd32(kEmitterCount) && k < kEmitterRoom; k++) {
        g_ecx = kEmitters + kEmitterBytes * k;
        vavodo_call(sub_000C37A0, 0x000C409B);
    }
    vavodo_ret();
}
