// Whether the blade of a player's attack box touches one of a victim's
// collision parts, and where: samples along the blade, each the segment it
// travelled between the weapon's two poses, against every part's oriented
// box; of the hits stored the middle one is reported.
#include <cmath>

#include "guest/combat/combat_message.h"

using namespace combat;

namespace {

constexpr uint32_t kWeaponId = 0x2F4;
constexpr uint32_t kPoseNow = 0x60, kPoseBefore = 0xA0;  // weapon matrices
constexpr uint32_t kBladeStart = 0x44, kBladeEnd = 0x48, kSamples = 0x4C;  // weapon record
constexpr uint32_t kBody = 0x3D0;                        // victim: its body member
constexpr uint32_t kPartEntryBytes = 0xA8, kPartEntryWord = 0x60;
constexpr uint32_t kOne = 0x0018AC38, kMinLength = 0x001702FC, kNoHit = 0x00170334;  // f32
constexpr uint32_t kDebugLines = 0x0043BABC;             // u8
constexpr uint32_t kObjectDatabase = 0x008D2484, kDebugLineMember = 0x2090;
constexpr uint32_t kPointConstructor = 0x000F08E0;
constexpr uint32_t kOneBits = 0x3F800000;
constexpr uint32_t kMaxHits = 10;
constexpr uint32_t kProfileScope = 9;

// Frame locals (callees receive their addresses).
constexpr uint32_t kPoints = 0x000;      // 10 x 16: stored contact points
constexpr uint32_t kDirections = 0x0A0;  // 10 x 16: stored directions
constexpr uint32_t kIndices = 0x140;     // 10 x u32: stored part indices
constexpr uint32_t kSample = 0x170, kA = 0x180, kB = 0x190, kDelta = 0x1A0, kStart = 0x1B0, kMotion = 0x1C0,
                   kHitPoint = 0x1D0, kColour = 0x1E0, kFraction = 0x1F0, kCount = 0x1F4, kBox = 0x200;
constexpr uint32_t kBoxBytes = 0x100;
constexpr uint32_t kLocals = kBox + kBoxBytes;

void put4(uint32_t at, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    wr32(at, x);
    wr32(at + 4, y);
    wr32(at + 8, z);
    wr32(at + 12, w);
}
void copy4(uint32_t to, uint32_t from) {
    for (uint32_t k = 0; k < 16; k += 4) wr32(to + k, rd32(from + k));
}

// The no-hit value or a part index on the x87 stack; the scope closed.
void leave(uint32_t mark, double result) {
    vavodo_locals_release(mark);
    vavodo_call(sub_000E6AC0, 0x000BA11F);
    vavodo_fpush(result);
    vavodo_ret(20);
}

}  // namespace

// (box, victim, point out, direction out, best fraction in and out), pops
// 20: the reported hit's part index as a float, or the no-hit value.
void sub_000BA110_gen() {
    const uint32_t box = vavodo_arg(0), victim = vavodo_arg(1), point_out = vavodo_arg(2),
                   direction_out = vavodo_arg(3), best = vavodo_arg(4);
    vavodo_call(sub_000E6080, 0x000BA111);
    vavodo_call_cdecl(sub_000E60B0, 0x000BA112, {kProfileScope});
    const uint32_t mark = g_esp;
    const uint32_t f = vavodo_locals(kLocals, 16);

    const uint32_t weapon = rd32(box + attack_box::kWeapon);
    if (weapon == 0) return leave(mark, rdf(kNoHit));
    const uint32_t id = rd32(weapon + kWeaponId);
    vavodo_call_cdecl(sub_0006DD70, 0x000BA113, {id});
    const uint32_t record = g_eax;
    if (record == 0) {
        // Game data naming no record: no blade to place.
        VAVODO_LOG_ONCE("[COMBAT] blade sweep: weapon id %d has no record\n", static_cast<int32_t>(id));
        return leave(mark, rdf(kNoHit));
    }
    const float start = rdf(record + kBladeStart), end = rdf(record + kBladeEnd);
    const int32_t n = static_cast<int32_t>(rd32(record + kSamples));

    const uint32_t body = rd32(victim + kBody);
    g_ecx = body;
    vavodo_call(sub_00026640, 0x000BA114);
    g_ecx = g_eax;
    vavodo_call_args(sub_00025540, 0x000BA115, {f + kCount});
    const uint32_t parts = g_eax, part_count = rd16(f + kCount);
    if (parts == 0) return leave(mark, rdf(kNoHit));
    vavodo_call_args(sub_000174A0, 0x000BA116, {f + kPoints, 16, kMaxHits, kPointConstructor});
    vavodo_call_args(sub_000174A0, 0x000BA117, {f + kDirections, 16, kMaxHits, kPointConstructor});

    uint32_t stored = 0;
    for (int32_t k = 0; k < n; k++) {
        const double t = vavodo_f32(static_cast<double>(k) / static_cast<double>(n - 1));
        const float s = vavodo_f32(start * t + end * (static_cast<double>(rdf(kOne)) - t));
        put4(f + kSample, 0, vavodo_bits(s), 0, kOneBits);
        put4(f + kA, 0, 0, 0, kOneBits);
        put4(f + kB, 0, 0, 0, kOneBits);
        vavodo_call_args(sub_000FF13D, 0x000BA2AE, {f + kB, f + kSample, weapon + kPoseNow});
        vavodo_call_args(sub_000FF13D, 0x000BA314, {f + kA, f + kSample, weapon + kPoseBefore});
        for (uint32_t c = 0; c < 12; c += 4) wrf(f + kDelta + c, rdf(f + kB + c) - rdf(f + kA + c));
        wr32(f + kDelta + 12, 0);
        if (rd8(kDebugLines) != 0) {
            put4(f + kColour, 0, 0, kOneBits, kOneBits);
            g_ecx = rd32(kObjectDatabase) + kDebugLineMember;
            vavodo_call_args(sub_0004EC10, 0x000BA118, {f + kA, f + kB, f + kColour});
        }
        double squares = 0.0;
        for (uint32_t c = 0; c < 16; c += 4) squares += static_cast<double>(rdf(f + kDelta + c)) * rdf(f + kDelta + c);
        const double length = std::sqrt(squares);
        if (!(length >= rdf(kMinLength))) continue;  // short, or NaN

        bool hit = false;
        for (uint32_t i = 0; i < part_count; i++) {
            g_ecx = body;
            vavodo_call_args(sub_00026660, 0x000BA119, {i});
            const uint32_t matrix = g_eax;
            g_ecx = f + kBox;
            vavodo_call(sub_0006AEE0, 0x000BA11A);
            const uint32_t entry = parts + kPartEntryBytes * i;
            g_ecx = f + kBox;
            vavodo_call_args(sub_0006BA00, 0x000BA11B, {entry, rd32(entry + kPartEntryWord)});
            const uint32_t placed = g_eax;
            vavodo_call_args(sub_000FF200, 0x000BA11C, {f + kStart, f + kA, placed});
            vavodo_call_args(sub_000FF1BB, 0x000BA11D, {f + kMotion, f + kDelta, matrix});
            vavodo_call_cdecl(sub_000DE380, 0x000BA11E,
                              {f + kStart, f + kMotion, 0, f + kBox, f + kHitPoint, f + kFraction});
            if ((g_eax & 0xFF) == 0) continue;
            const float fraction = rdf(f + kFraction);
            if (!(fraction < rdf(best))) continue;
            if (stored == kMaxHits) {
                // The tables hold ten; a weapon record of more samples stops storing.
                VAVODO_LOG_ONCE("[COMBAT] blade sweep: more than 10 hits, kept 10\n");
                continue;
            }
            wrf(best, fraction);
            const uint32_t at = f + kPoints + 16 * stored;
            for (uint32_t c = 0; c < 16; c += 4)
                wrf(at + c, vavodo_f32(rdf(f + kA + c) + static_cast<double>(fraction) * rdf(f + kDelta + c)));
            copy4(f + kDirections + 16 * stored, f + kDelta);
            wr32(f + kIndices + 4 * stored, i);
            hit = true;
        }
        if (hit) stored++;
    }
    if (stored == 0) return leave(mark, rdf(kNoHit));
    const uint32_t e = stored / 2;
    copy4(point_out, f + kPoints + 16 * e);
    copy4(direction_out, f + kDirections + 16 * e);
    vavodo_call_args(sub_000FF0C2, 0x000BA120, {direction_out, direction_out});
    leave(mark, static_cast<double>(static_cast<int32_t>(rd32(f + kIndices + 4 * e))));
}
