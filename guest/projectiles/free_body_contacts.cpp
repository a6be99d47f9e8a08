// The free body's contacts: each end's last movement swept through the
// world; a contact puts the end back (onto floor-like ground at the contact,
// slightly out along the normal), reflects and damps its velocity, and a
// slow body on the ground comes to rest.
#include "guest/projectiles/projectile_layout.h"
#include "guest/projectiles/vector_calls.h"
#include "runtime/vavodo.h"

using namespace projectile;

namespace {

// Puts two points of one projectile through the same routine, first the position and then the
// display point, and settles rest from both results. Each contact rewrites its end's point and
// velocity in place and leaves the normal and reflection vectors in fields of the projectile, so a
// second contact overwrites those of the first. The speed checks come after both sweeps and
// therefore see the damped velocities.
constexpr uint32_t kHalf = 0x0018AC34, kOffset = 0x0018AC68, kRestSpeed = 0x001743BC;
constexpr uint32_t kRestTime = 0x0017BC84, kReturningRestTime = 0x0017BC88;
constexpr uint32_t kContactNormal = 0x468, kReversed = 0x478, kReflected = 0x488;
constexpr uint32_t kSweepBytes = 0x70;
constexpr int32_t kResting = 1;

// The first four members are guest addresses, the divisor included; word48 is a plain value that
// goes straight into the sweep record.
struct End {
    uint32_t point, previous, velocity, divisor, word48;
};

struct Contact {
    bool hit, floor, surface;
};

// One end's sweep and contact; ra the first of its four call placeholders.
Contact sweep_end(uint32_t p, const End& e, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t w = vavodo_locals(kSweepBytes + 16, 16), scaled = w + kSweepBytes;
    for (uint32_t c = 0; c < 16; c += 4) {
        wr32(w + sweep::kStart + c, rd32(e.previous + c));
        wr32(w + sweep::kEnd + c, rd32(e.point + c));
        wrf(w + sweep::kDelta + c, vavodo_f32(static_cast<double>(rdf(e.point + c)) - rdf(e.previous + c)));
    }
    for (uint32_t a : {sweep::kZero30, sweep::kZero34, sweep::kIgnore, sweep::kTarget, sweep::kMask}) wr32(w + a, 0);
    wr32(w + sweep::kWord44, 4);
    wr32(w + sweep::kWord48, e.word48);
    vavodo_call_cdecl(sub_000699C0, ra, {w});
    Contact out{(rd8(w + sweep::kHit) & 1) != 0, false, false};
    if (out.hit) {
        const uint32_t n = w + sweep::kNormal;
        const double f = rdf(w + sweep::kFraction);
        out.surface = rd32(w + sweep::kSurface) != 0;
        for (uint32_t c = 0; c < 16; c += 4) wr32(p + kContactNormal + c, rd32(n + c));
        // Floor-like means that the normal's z lies above the float at kHalf, so steep faces and
        // ceilings take the other branch.
        out.floor = rdf(n + 8) > rdf(kHalf);
        const uint32_t r = p + kReversed, big_r = p + kReflected;
        // This has to read the end's point before it is put back below; afterwards the difference
        // would be zero.
        for (uint32_t c = 0; c < 16; c += 4)
            wrf(r + c, vavodo_f32(static_cast<double>(rdf(e.previous + c)) - rdf(e.point + c)));
        vavodo_call_args(sub_000FF0C2, ra + 1, {r, r});
        // Mirrors the reversed direction about the normal: with n (0, 0, 1) and r (-0.6, 0, 0.8),
        // nr is 0.8 and the result is (0.6, 0, 0.8), so a falling end leaves upwards and keeps its
        // sideways direction.
        const double nr = static_cast<double>(rdf(n)) * rdf(r) + static_cast<double>(rdf(n + 4)) * rdf(r + 4) +
                          static_cast<double>(rdf(n + 8)) * rdf(r + 8);
        for (uint32_t c = 0; c < 16; c += 4) wrf(big_r + c, vavodo_f32(2.0 * nr * rdf(n + c) - rdf(r + c)));
        for (uint32_t c = 0; c < 16; c += 4) wr32(e.point + c, rd32(e.previous + c));
        double k = 1.0;
        if (out.floor) {
            const double offset = rdf(kOffset);
            for (uint32_t c = 0; c < 16; c += 4) {
                // The end was just reset to its previous point, so this walks it forward to the
                // contact: height 5, movement -4 and fraction 0.5 give 3 before the offset is
                // added.
                const double moved = rdf(e.point + c) + static_cast<double>(rdf(w + sweep::kDelta + c)) * f;
                wrf(e.point + c, vavodo_f32(vavodo_f32(moved) + static_cast<double>(rdf(n + c)) * offset));
            }
            k = rdf(e.divisor);
        } else if (f < rdf(kOffset)) {
            // An end that met a steep surface almost at the start of its movement is pushed 0.1
            // along the normal from its previous point. With a larger fraction it simply stays at
            // that point.
            g_ecx = n;
            vavodo_call_args(sub_0001D770, ra + 2, {scaled, vavodo_bits(0.1f)});
            for (uint32_t c = 0; c < 16; c += 4)
                wrf(e.point + c, vavodo_f32(static_cast<double>(rdf(e.point + c)) + rdf(scaled + c)));
        }
        wrf(p + kAge, 0.0f);
        // Speed comes from the old velocity and direction from the reflected movement, so the
        // length must be taken before the loop overwrites it. Only a floor contact loads the
        // divisor: a length of 6 with divisor 2 leaves 3, while a wall keeps 6.
        const double speed = length_of(e.velocity, ra + 3) / k;
        for (uint32_t c = 0; c < 16; c += 4) wrf(e.velocity + c, vavodo_f32(rdf(big_r + c) * speed));
        wrf(p + kSpinRate, 0.0f);
    }
    vavodo_locals_release(mark);
    return out;
}

}  // namespace

// ecx projectile; (dt): both ends' contacts, then rest when slow on the
// ground.
void sub_000D6B40_gen() {
    const uint32_t p = g_ecx;
    const bool returning = static_cast<int32_t>(rd32(p + kType)) == kTypeReturning;
    const Contact a =
        sweep_end(p, {p + kCurrent, p + kPrevious, p + kVelocity, p + kCopy4A8, 4}, 0x000D6B41);
    // Starts true, so an end that touched nothing does not rule out rest, while a contact off the
    // floor does.
    bool resting = true;
    if (a.hit) resting = (returning && !a.surface) ? true : a.floor;
    const Contact b =
        sweep_end(p, {p + kDisplay, p + kPrevDisplay, p + kVelocityCopy, p + kCopy4AC, 1}, 0x000D6B45);
    if (b.hit && !b.floor) resting = false;
    const double rest_speed = rdf(kRestSpeed);
    // Holds the guest address of the rest time and not the time itself; 0 stands for no rest.
    uint32_t rest_time = 0;
    if (returning) {
        if (((a.hit && a.surface) || (b.hit && b.surface)) && length_of(p + kVelocity, 0x000D6B49) < rest_speed)
            rest_time = kReturningRestTime;
    } else if (resting && length_of(p + kVelocity, 0x000D6B49) < rest_speed &&
               length_of(p + kVelocityCopy, 0x000D6B4A) < rest_speed) {
        rest_time = kRestTime;
    }
    if (rest_time != 0) {
        wr32(p + kState, kResting);
        // The lifetime is set relative to the life clock: a clock of 3.5 and a rest time of 2 give
        // 5.5.
        wrf(p + kLifetime, vavodo_f32(static_cast<double>(rdf(rest_time)) + rdf(p + kLifeClock)));
        if (rd32(p + kRider) != 0) {
            g_ecx = p;
            vavodo_call_args(sub_000D5960, 0x000D6B4B, {0});
        }
    }
    vavodo_ret(4);
}
