// Placing a spawner: its reset with the model and spawn point, the
// per-frame step (pool upkeep, then the spawn and marker points carried
// along with its matrix), its activate override with the world location
// record, the ground sample under the spawn point and the collision box
// from its model's corners. A spawner whose factory found no model record
// keeps no model.
#include "guest/actors/actor_layout.h"
#include "guest/spawning/spawner.h"

#include "runtime/vavodo.h"

using namespace spawner;

namespace {
const uint32_t kOneBits = 0x3F800000;         // 1.0f
const uint32_t kTwoBits = 0x40000000;         // 2.0f
const uint32_t kProbeDepthBits = 0xC37A0000;  // -250.0f
const uint32_t kNoIndex = 0xFFFFFFFF;

const uint32_t kMarkerLift = 0x00170B4C;      // f32, added to the spawn distance
const uint32_t kProbeRaise = 0x0018AC38;      // f32
const uint32_t kProbeDrop = 0x00174118;       // f32
const uint32_t kHitScaleXY = 0x0018AC58;      // f32
const uint32_t kHitScaleZ = 0x00174114;       // f32
const uint32_t kCornerScaleX = 0x00170590;    // f32
const uint32_t kCornerScaleY = 0x0018AC34;    // f32
const uint32_t kSceneObject = 0x008D2484;
const uint32_t kDebugLines = 0x2090;

const uint32_t kHitFlags = 0x3A4;
const uint32_t kHitFlagsAfterSetUp = 2;
const uint32_t kFactor3A8 = 0x3A8;
const uint32_t kSweepRecord = 0x170;
const uint32_t kBaseWord2AC = 0x2AC;
const uint32_t kZoneRefresh = 0x4100;  // both bits of +0x110: keep the zone record fresh

namespace probe {
constexpr uint32_t kBytes = 0x70;
constexpr uint32_t kStart = 0x00, kEnd = 0x10, kDirection = 0x20;
constexpr uint32_t kBest = 0x5C, kElement = 0x64, kHit = 0x6C;
}  // namespace probe

namespace own_slot {
constexpr uint32_t kPlaced = 0x6C;
constexpr uint32_t kGroundColour = 0x44;      // one word; pops 4
constexpr uint32_t kGroundSample = 0x48;      // three words; pops 12
}  // namespace own_slot

void put4(uint32_t at, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    wr32(at, a);
    wr32(at + 4, b);
    wr32(at + 8, c);
    wr32(at + 12, d);
}

uint32_t f32_bits(double v) { return vavodo_bits(vavodo_f32(v)); }

// A copy of the spawner's matrix in the frame.
uint32_t matrix_copy(uint32_t s) {
    const uint32_t m = vavodo_locals(game_object::kMatrixBytes, 4);
    for (uint32_t i = 0; i < game_object::kMatrixBytes; i += 4) wr32(m + i, rd32(s + game_object::kMatrix + i));
    return m;
}
}  // namespace

// ecx spawner: reset, model from its resource record, spawn point in front
// at the spawn distance with its ground sample and zone; pops 0.
void sub_00092D20() {
    const uint32_t s = g_ecx;
    vavodo_call(sub_000934A0, 0x00092D21);
    wr32(s + kModel, 0);
    const uint32_t resource = rd32(s + kModelResource);
    if (resource != 0) {
        wr32(s + kModel, rd32(resource + 12));
    } else {
        VAVODO_LOG_ONCE("[SPAWN] spawner %08X without a model record\n", s);
    }
    const uint32_t mark = g_esp;
    const uint32_t m = matrix_copy(s);
    const uint32_t v = vavodo_locals(16, 4), out = vavodo_locals(16, 4);
    put4(v, 0, 0, rd32(s + kSpawnDistance), kOneBits);
    vavodo_call_args(sub_000FF200, 0x00092D22, {out, v, m});
    for (uint32_t i = 0; i < 16; i += 4) wr32(s + kSpawnPoint + i, rd32(out + i));
    vavodo_locals_release(mark);
    g_ecx = s;
    vavodo_call_args(sub_00092B00, 0x00092D23, {s + kSpawnPoint});
    g_ecx = kZoneTable;
    vavodo_call_args(sub_0005CBD0, 0x00092D24, {s + kSpawnPoint});
    wr32(s + kZoneIndex, g_eax);
    wr32(s + kHitFlags, kHitFlagsAfterSetUp);
    wr32(s + kFactor3A8, kOneBits);
    vavodo_ret();
}

// ecx spawner; (value): pool upkeep, then while it and its area are active
// its zone record, tracker, spawn and marker points and location; pops 4.
void sub_00092390() {
    const uint32_t s = g_ecx, value = vavodo_arg(0);
    vavodo_call_args(sub_00092FE0, 0x00092391, {value});
    vavodo_call_cdecl(sub_000434B0, 0x00092392, {static_cast<uint32_t>(rd8(s + game_object::kArea))});
    if ((g_eax & 0xFF) == 0 || (rd32(s + game_object::kFlags) & game_object::flag::kActive) == 0) {
        vavodo_ret(4);
        return;
    }
    if ((rd32(s + game_object::kFlags) & kZoneRefresh) == kZoneRefresh) {
        g_ecx = kZoneTable;
        vavodo_call_args(sub_0005CC70, 0x00092393, {rd32(s + kZoneIndex)});
        if (g_eax != 0) {
            g_ecx = g_eax;
            vavodo_call_args(sub_0005C160, 0x00092394, {s});
        }
    }
    g_ecx = s + actors::actor::kCombatTracker;
    vavodo_call(sub_000C2640, 0x00092395);
    const uint32_t mark = g_esp;
    const uint32_t m = matrix_copy(s);
    const uint32_t p = vavodo_locals(16, 4), q = vavodo_locals(16, 4);
    const uint32_t spawn = vavodo_locals(16, 4), marker = vavodo_locals(16, 4);
    const double d = rdf(s + kSpawnDistance);
    put4(p, 0, 0, rd32(s + kSpawnDistance), 0);
    put4(q, 0, kTwoBits, f32_bits(d + static_cast<double>(rdf(kMarkerLift))), 0);
    g_ecx = m;
    vavodo_call_args(sub_0002F710, 0x00092396, {spawn, p});
    g_ecx = m;
    vavodo_call_args(sub_0002F710, 0x00092397, {marker, q});
    for (uint32_t i = 0; i < 16; i += 4) {
        wr32(s + kSpawnPoint + i, rd32(spawn + i));
        wr32(s + kMarkerPoint + i, rd32(marker + i));
    }
    wr32(s + game_object::kFlags, rd32(s + game_object::kFlags) | game_object::flag::kStepped);
    vavodo_vcall(s, own_slot::kPlaced, 0x00092398);
    const uint32_t colour = vavodo_locals(16, 4);
    put4(colour, kOneBits, 0, 0, kOneBits);
    g_ecx = rd32(kSceneObject) + kDebugLines;
    vavodo_call_args(sub_0004EC10, 0x00092399, {s + kSpawnPoint, s + kMarkerPoint, colour});
    vavodo_locals_release(mark);
    refresh_location(s, 0x0009239A);
    vavodo_ret(4);
}

// ecx spawner; (on): a location record taken when switched on, given back
// when switched off, once each; then the base activate; pops 4.
void sub_00092A60() {
    const uint32_t s = g_ecx, on = vavodo_arg(0);
    const bool both = (rd32(s + game_object::kFlags) & game_object::flag::kActiveAndTriggerable) ==
                      game_object::flag::kActiveAndTriggerable;
    if (on != 0 && !both) {
        vavodo_call_cdecl(sub_00042ED0, 0x00092A61, {s});
        wr32(s + game_object::kWorldRecord, g_eax);
    } else if (on == 0 && both) {
        vavodo_call_cdecl(sub_000430A0, 0x00092A62, {s});
    }
    g_ecx = s;
    vavodo_jump(sub_0008C550);
}

// ecx spawner; (point): the ground below the point (not moved) sampled for
// the spawner's lighting slots; pops 4.
void sub_00092B00() {
    const uint32_t s = g_ecx, p = vavodo_arg(0);
    const uint32_t mark = g_esp;
    const uint32_t copy = vavodo_locals(16, 4), record = vavodo_locals(probe::kBytes, 4);
    const uint32_t colour = vavodo_locals(16, 4), sample = vavodo_locals(16, 4);
    const uint32_t first = vavodo_locals(4, 4), further = vavodo_locals(4, 4);
    for (uint32_t i = 0; i < 16; i += 4) wr32(copy + i, rd32(p + i));
    wr32(first, 0);
    const double x = rdf(copy), y = rdf(copy + 4), z = rdf(copy + 8), w = rdf(copy + 12);
    const double raise = rdf(kProbeRaise), drop = rdf(kProbeDrop);
    put4(record + probe::kStart, rd32(copy), rd32(copy + 4), f32_bits(z + raise), f32_bits(w + raise));
    put4(record + probe::kEnd, rd32(copy), rd32(copy + 4), f32_bits(z + raise - drop), f32_bits(w + 2.0 * raise));
    put4(record + probe::kDirection, 0, 0, kProbeDepthBits, kOneBits);
    for (uint32_t at : {0x30u, 0x34u, 0x38u, 0x44u}) wr32(record + at, 0);
    wr32(record + 0x48, kNoIndex);
    vavodo_call_cdecl(sub_00044760, 0x00092B01, {record});
    if ((rd8(record + probe::kHit) & 1) != 0) {
        const double t = rdf(record + probe::kBest);
        const double xy = rdf(kHitScaleXY), zs = rdf(kHitScaleZ);
        wrf(copy, vavodo_f32(x + t * xy));
        wrf(copy + 4, vavodo_f32(y + t * xy));
        wrf(copy + 8, vavodo_f32(z + t * zs));
        wrf(copy + 12, vavodo_f32(w + t));
        g_ecx = rd32(record + probe::kElement);
        vavodo_call_args(sub_00041DC0, 0x00092B02, {copy, first, colour, sample, further});
    } else {
        vavodo_call_cdecl(sub_00043F90, 0x00092B03, {colour});
    }
    vavodo_vcall_args(s, own_slot::kGroundColour, 0x00092B04, {colour});
    vavodo_vcall_args(s, own_slot::kGroundSample, 0x00092B05, {rd32(first), sample, rd32(further)});
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

// ecx spawner: the sweep shape from the model's eight box corners scaled
// and carried by the matrix; nothing without a model; pops 0.
void sub_00092DF0() {
    const uint32_t s = g_ecx, model = rd32(s + kModel);
    if (model == 0) {
        vavodo_ret();
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t corners = vavodo_locals(8 * 16, 4);
    g_ecx = model;
    vavodo_call_args(sub_0003DA30, 0x00092DF1, {corners});
    const uint32_t m = matrix_copy(s);
    const uint32_t v = vavodo_locals(16, 4), out = vavodo_locals(16, 4);
    const double sx = rdf(kCornerScaleX), sy = rdf(kCornerScaleY);
    for (uint32_t i = 0; i < 8; i++) {
        const uint32_t c = corners + 16 * i;
        put4(v, f32_bits(rdf(c) * sx), f32_bits(rdf(c + 4) * sy), rd32(c + 8), kOneBits);
        vavodo_call_args(sub_000FF200, 0x00092DF2, {out, v, m});
        for (uint32_t k = 0; k < 12; k += 4) wr32(c + k, rd32(out + k));
    }
    g_ecx = s + kSweepRecord;
    vavodo_call_args(sub_0006B020, 0x00092DF3, {corners});
    wr32(s + kBaseWord2AC, rd32(s + kBaseWord29C));
    vavodo_locals_release(mark);
    vavodo_ret();
}
