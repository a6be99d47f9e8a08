// The troll's mace sweeps a volume: the game's sweep test runs up to five
// times, each lane on a line through the mace head, until one hits; when none
// does, the reach fallback decides. The sweep test's two transforms give the
// extra heroes' blades their own length and height, and the troll's lanes
// their points on the mace.
#include "mods/fixes/sweep_lanes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "mods/fixes/combat_log.h"
#include "mods/fixes/combat_records.h"
#include "mods/fixes/hero_hooks.h"
#include "mods/fixes/sweep_counters.h"
#include "mods/fixes/troll_reach.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

using namespace fixes;

thread_local int32_t s_sweep_lane = -1;
thread_local uint32_t s_sweep_weapon = 0;

namespace {

constexpr uint32_t kTransformNow = 0x000BA2AE, kTransformBefore = 0x000BA314;  // the sweep test's two calls
constexpr int kLanes = 5;

// Per skin: the blade's reach factor and how far the blade is lowered.
constexpr float s_wreach[kSkins] = {1.35f, 1.35f, 1.0f,  1.65f, 1.35f, 1.4f,  2.25f, 1.35f,
                                    1.5f,  1.35f, 1.35f, 1.6f,  1.35f, 1.5f,  1.35f, 2.0f};
constexpr float s_wdrop[kSkins] = {0.0f, 3.2f, 0.0f, 0.0f, 0.0f, 3.6f, 0.0f, 3.2f,
                                   0.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 3.0f, 3.0f};
// The old lanes: {x, z} offsets of lanes 0 to 4.
constexpr float cross[kLanes][2] = {{0.0f, 0.0f}, {-1.5f, 0.0f}, {1.5f, 0.0f}, {0.0f, -1.0f}, {0.0f, 1.0f}};
// The mace head's lanes 1 to 4 at the blade heights -2, 0, 2, 4 and 6.
constexpr float s_troll_mace_head[5][4][3] = {
    {{-1.811754f, 1.0f, 0.5854402f},
     {1.820105f, 1.0f, 0.5854298f},
     {-0.01331978f, 1.0f, -1.35239f},
     {-0.01332098f, 1.0f, 1.35788f}},
    {{-2.120529f, 2.0f, 0.7084669f},
     {2.136047f, 2.0f, 0.7084087f},
     {-0.01398697f, 2.0f, -1.56975f},
     {-0.01398697f, 2.0f, 1.568151f}},
    {{-2.346807f, 3.0f, 0.7986377f},
     {2.367634f, 3.0f, 0.7985593f},
     {-0.01398604f, 3.0f, -1.569745f},
     {-0.01398604f, 3.0f, 1.568151f}},
    {{-2.346796f, 4.0f, 0.7986851f},
     {2.367835f, 4.0f, 0.7986614f},
     {-0.01398511f, 4.0f, -1.56974f},
     {-0.01398511f, 4.0f, 1.568151f}},
    {{-0.01697618f, kMaceHead, -1.566696f},
     {-0.01092884f, kMaceHead, 1.567164f},
     {-0.013984f, kMaceHead, -1.569734f},
     {-0.013984f, kMaceHead, 1.568151f}},
};

struct WvecSwitches {
    int off = -1;  // MK_NOWAXIS, -1 until the first handled call
    float reach = 0.0f;
};
WvecSwitches switches;

bool on(const char* name) { return mk_getenv(name) != nullptr; }
bool zero(float v) { return v == 0.0f; }  // +0 and -0

// The point times the row-vector matrix in the game transform's order; the
// three coordinates divided by w' unless it is 0 or 1.
void transform(const float p[3], uint32_t m, float out[3]) {
    float t[4];
    for (uint32_t c = 0; c < 4; c++)
        t[c] = ((rdf(m + 48 + 4 * c) + p[0] * rdf(m + 4 * c)) + p[1] * rdf(m + 16 + 4 * c)) + p[2] * rdf(m + 32 + 4 * c);
    for (int c = 0; c < 3; c++) out[c] = t[c];
    if (t[3] != 0.0f && t[3] != 1.0f) {
        const double r = 1.0 / static_cast<double>(t[3]);
        for (int c = 0; c < 3; c++) out[c] = vavodo_f32(out[c] * r);
    }
}

void write3(uint32_t at, const float v[3]) {
    for (uint32_t c = 0; c < 3; c++) wrf(at + 4 * c, v[c]);
}

bool troll_weapon_placement(uint32_t w, uint32_t matrix) {
    return matrix == w + weapon::kMatrixNow || matrix == w + weapon::kMatrixBefore;
}

// The troll's lanes 1 to 4: points on the mace.
int troll_tip(uint32_t out, uint32_t in, uint32_t matrix) {
    const uint32_t w = s_sweep_weapon;
    if (on("MK_NOMACEVOLUME") || !troll_object(w) || rd8(kTrollDebugByte) != 0) return 0;
    if (s_sweep_lane < 1 || s_sweep_lane > 4) return 0;  // lane 0 keeps the game's blade
    if (!troll_weapon_placement(w, matrix) || rd32(w + weapon::kKind) != 1) return 0;
    if (!zero(rdf(in)) || !zero(rdf(in + 8))) return 0;
    float p[3], q[3];
    if (!troll_mace_point(rdf(in + 4), s_sweep_lane, p)) return 0;
    transform(p, matrix, q);
    write3(out, q);
    return 1;
}

// The weapon object whose placement `matrix` is, or 0.
uint32_t weapon_of(uint32_t matrix) {
    const uint32_t second = s_wobj[1];
    if (second && troll_weapon_placement(second, matrix) && rd32(second + weapon::kKind) == 1) return second;
    if (rd32(matrix + (weapon::kKind - weapon::kMatrixNow)) == 1) return matrix - weapon::kMatrixNow;
    if (rd32(matrix + (weapon::kKind - weapon::kMatrixBefore)) == 1) return matrix - weapon::kMatrixBefore;
    return 0;
}

// The other skins' blades, longer or shorter and lowered; the troll's old lanes.
int blade_tip(uint32_t out, uint32_t in, uint32_t matrix) {
    const float y = rdf(in + 4);
    if (!zero(rdf(in)) || !zero(rdf(in + 8)) || zero(y)) return 0;
    if (matrix < 0x80000100u || matrix > 0x83FFEFFFu) return 0;
    const uint32_t w = weapon_of(matrix);
    if (w == 0) return 0;
    float q[3];
    if (s_guest == kTrollSkin && s_sweep_lane >= 0 && s_sweep_lane < kLanes && w == s_wobj[1]) {
        const float p[3] = {cross[s_sweep_lane][0], (y + 0.5f) * 1.3636364f - 2.0f, cross[s_sweep_lane][1]};
        transform(p, matrix, q);
    } else {
        const float factor = switches.reach != 0.0f ? switches.reach : s_wreach[s_guest];
        const float p[3] = {0.0f, y * factor, 0.0f};
        transform(p, matrix, q);
        if (!on("MK_NOWDROP")) {
            const float size = (s_size_base != 0 && s_size_guest == s_guest) ? s_size_scale : 1.0f;
            q[2] = q[2] - s_wdrop[s_guest] * size;
        }
    }
    write3(out, q);
    return 1;
}

}  // namespace

int mk_sweep_lanes(uint32_t record) {
    if (s_sweep_lane >= 0 || !troll_plays()) return 1;
    if (on("MK_NOMACEVOLUME") || on("MK_NOWAXIS")) return 1;
    if (!troll_record(record)) return 1;
    const uint32_t w = rd32(record + attack::kWeapon);
    if (!troll_object(w) || rd32(w + weapon::kKind) != 1) return 1;
    if (on("MK_LEGACYMACE")) {
        if (w != s_wobj[1]) return 1;
    } else {
        const uint32_t owner = rd32(record + attack::kOwner);
        if (owner == 0 || owner != rd32(kPlayer)) return 1;
    }
    s_sweep_weapon = w;
    return kLanes;
}

void mk_sweep_lane(int32_t lane) { s_sweep_lane = lane; }

int troll_mace_point(float y, int32_t lane, float out[3]) {
    if (lane < 1 || lane > 4 || !std::isfinite(y) || y > 6.001f || y < -2.001f) return 0;
    const float t = std::clamp((y + 2.0f) * 0.5f, 0.0f, 4.0f);
    const int row = std::min(static_cast<int>(t), 3);
    const float f = t - static_cast<float>(row);
    const float* a = s_troll_mace_head[row][lane - 1];
    const float* b = s_troll_mace_head[row + 1][lane - 1];
    float p[3];
    for (int c = 0; c < 3; c++) p[c] = (1.0f - f) * a[c] + f * b[c];
    out[0] = p[0] * 1.25f;
    out[1] = p[1];
    out[2] = p[2] * 1.25f;
    return 1;
}

int mk_wvec(uint32_t out, uint32_t in, uint32_t matrix, uint32_t return_address) {
    if (return_address != kTransformNow && return_address != kTransformBefore) return 0;
    if (switches.off < 0) {
        switches.off = on("MK_NOWAXIS") ? 1 : 0;
        const char* reach = mk_getenv("MK_WREACH");
        switches.reach = reach ? static_cast<float>(std::atof(reach)) : 0.0f;
    }
    if (switches.off == 1 || static_cast<uint32_t>(s_guest) > 15u || rd8(kHeroByte) != 4) return 0;
    if (s_guest == kTrollSkin && !on("MK_LEGACYMACE")) return troll_tip(out, in, matrix);
    return blade_tip(out, in, matrix);
}

void sweep_lanes_reset() {
    switches = {};
    s_sweep_lane = -1;
    s_sweep_weapon = 0;
}

// The game's transform, but for the sweep test's two calls on an extra
// hero's weapon.
void sub_000FF13D() {
    const uint32_t out = vavodo_arg(0);
    if (mk_wvec(out, vavodo_arg(1), vavodo_arg(2), vavodo_caller_ra())) {
        vavodo_take_over(out, 12);
        return;
    }
    sub_000FF13D_gen();
}

// The sweep test, once per lane of the troll's mace until one hits; every
// lane starts from the state the first found.
void sub_000BA110() {
    const uint32_t record = vavodo_arg(0), target = vavodo_arg(1);
    const int lanes = mk_sweep_lanes(record);
    if (lanes <= 1) {
        sub_000BA110_gen();
    } else {
        const vavodo_full_snapshot regs = vavodo_save_full();
        const uint32_t seh = rd32(g_fs_base);
        uint32_t saved[6];
        for (uint32_t k = 0; k < 6; k++) saved[k] = rd32(g_esp + 4 * k);
        mk_sweep_lane(0);
        sub_000BA110_gen();
        int32_t lane = 0;
        for (int32_t next = 1; next < std::min(lanes, kLanes) && vavodo_st(0) < 0.0; next++) {
            vavodo_restore_full(regs);
            wr32(g_fs_base, seh);
            for (uint32_t k = 0; k < 6; k++) wr32(g_esp + 4 * k, saved[k]);
            mk_sweep_lane(next);
            lane = next;
            sub_000BA110_gen();
        }
        mk_sweep_lane(-1);
        if (vavodo_st(0) >= 0.0) {
            mk_sweep_report(saved, lane, 0);
        } else {
            const int rescued = vavodo_st(0) < 0.0 && mk_sweep_fallback(saved);
            if (rescued) vavodo_st(0) = 0.0;
            mk_sweep_report(saved, -1, rescued);
        }
    }
    const double result = vavodo_st(0);
    mk_sweep(record, result);
    mk_sweep2(record, target, result);
}
