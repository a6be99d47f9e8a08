// The water lists: the level start (random wave phases and speeds, empty
// lists), the frame start with the wave update, the submission of surfaces
// by texture key and the count getter. All cdecl, pops 0.
#include <bit>

#include "guest/scene/water.h"
#include "runtime/vavodo.h"

using namespace scene;

namespace {

using C = WaterConstants;
using S = WaterSurface;

constexpr uint32_t kTenthBits = 0x3DCCCCCD;  // 0.1f, an immediate of the code

int32_t list_count() { return static_cast<int32_t>(rd32(Water::kListCount)); }

// Empties the heads of the keys listed since the last frame start.
void clear_listed_heads() {
    for (int32_t k = 0; k < list_count() && k < static_cast<int32_t>(Water::kKeyCapacity); k++) {
        const uint32_t key = rd32(Water::kListKeys + 4 * static_cast<uint32_t>(k));
        if (key < Water::kKeyCapacity) wr32(Water::kListHeads + 4 * key, 0);
    }
}

// The level file's surface records give the keys, the row and, through
// their number, the nodes a frame needs: out of range, nothing is listed.
bool refused(uint32_t key, uint32_t second_key, uint32_t row, uint32_t nodes) {
    const bool bad_second = second_key != S::kNoKey && second_key >= Water::kKeyCapacity;
    if (key < Water::kKeyCapacity && !bad_second && row < Water::kWaveRows &&
        rd32(Water::kNodeCount) + nodes <= Water::kNodeCapacity)
        return false;
    VAVODO_LOG_ONCE("[WATER] surface refused: key %u row %u nodes %u\n", key, row, rd32(Water::kNodeCount));
    return true;
}

// A node on top of its key's list; the key recorded when its list was empty.
void add_node(uint32_t key, uint32_t surface, uint8_t layer) {
    const uint32_t n = rd32(Water::kNodeCount);
    wr32(Water::kNodeCount, n + 1);
    const uint32_t node = Water::kNodes + WaterListNode::kBytes * n;
    wr32(node + WaterListNode::kSurface, surface);
    wr32(node + WaterListNode::kLayer, layer);
    wr32(node + WaterListNode::kNext, 0);
    const uint32_t old = rd32(Water::kListHeads + 4 * key);
    wr32(Water::kListHeads + 4 * key, node);
    if (old != 0) {
        wr32(node + WaterListNode::kNext, old);
    } else {
        const uint32_t count = rd32(Water::kListCount);
        wr32(Water::kListKeys + 4 * count, key);
        wr32(Water::kListCount, count + 1);
    }
}

}  // namespace

// (texture table, level word): new random waves, empty lists, then the
// ripple reset, entered with eax, ecx and edx zeroed.
void sub_0004B2C0() {
    const uint32_t table = vavodo_arg(0), word = vavodo_arg(1);
    wr32(Water::kTextureTable, table);
    wr32(Water::kLevelWord, word);
    for (uint32_t r = 0; r < Water::kWaveRows; r++) {
        for (uint32_t j = 0; j < Water::kWaveColumns; j++) {
            const uint32_t i = Water::kWaveColumns * r + j;
            vavodo_call(sub_000F8980, 0x0004B2C1);
            wrf(Water::kWavePhase + 4 * i, vavodo_f32(vavodo_fpop()));
            vavodo_call(sub_000F8980, 0x0004B2C2);
            const double base = rdf(C::kRowBase + 4 * r);
            const double random = vavodo_fpop();
            wrf(Water::kWaveSpeed + 4 * i, vavodo_f32(rdf(C::kSpeedBase) * base + rdf(C::kSpeedSpread) * (base * random)));
        }
    }
    for (uint32_t k = 0; k < Water::kKeyCapacity; k++) {
        wr32(Water::kListHeads + 4 * k, 0);
        wr32(Water::kListKeys + 4 * k, 0);
    }
    wr32(Water::kTextureTable, table);
    wrf(Water::kTime, 0.0f);
    wr8(Water::kTimeSet, 0);
    wr32(Water::kNodeCount, 0);
    wr32(Water::kListCount, 0);
    g_eax = g_ecx = g_edx = 0;
    vavodo_jump(sub_0004B1B0);
}

// (view): a new frame's empty lists, the clamped frame time through the
// waves into the water time; eax 0 when the water is off, ecx the time.
void sub_0004A340() {
    if (rd8(Water::kOn) == 0) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    const uint32_t view = vavodo_arg(0);
    float dt = rdf(Water::kFrameSeconds);
    wr32(Water::kReflectCount, 0);
    clear_listed_heads();  // a frame start with no dispatch since the last leaves them set
    wr32(Water::kNodeCount, 0);
    wr32(Water::kListCount, 0);
    wr32(Water::kView, view);
    if (dt < rdf(C::kZero))
        dt = std::bit_cast<float>(kTenthBits);
    else if (dt > rdf(C::kMaxSeconds))
        dt = std::bit_cast<float>(kTenthBits);
    vavodo_call_cdecl(sub_000495A0, 0x0004A341, {vavodo_bits(dt)});
    wrf(Water::kTime, vavodo_f32(static_cast<double>(rdf(Water::kTime)) + dt));
    wr8(Water::kTimeSet, 1);
    g_ecx = vavodo_bits(dt);
    vavodo_ret();
}

// (dt f32): every phase advanced and wrapped once; the third float of each
// wave register from its sine.
void sub_000495A0() {
    const double dt = vavodo_argf(0);
    for (uint32_t r = 0; r < Water::kWaveRows; r++) {
        for (uint32_t j = 0; j < Water::kWaveColumns; j++) {
            const uint32_t i = Water::kWaveColumns * r + j;
            const uint32_t phase_at = Water::kWavePhase + 4 * i;
            float phase = vavodo_f32(rdf(phase_at) + static_cast<double>(rdf(Water::kWaveSpeed + 4 * i)) * dt);
            wrf(phase_at, phase);
            const double period = rdf(C::kPeriod);
            if (phase > period) {
                phase = vavodo_f32(phase - period);
                wrf(phase_at, phase);
            }
            const double wave = rdf(C::kScale) * (period + rc_sin(phase * static_cast<double>(rdf(C::kPhaseToAngle))));
            wrf(Water::kWaveTable + Water::kWaveRowBytes * r + 16 * j + 8, vavodo_f32(wave));
        }
    }
    vavodo_ret();
}

// (surface): listed under its first key, marked, and under its second key
// when it has one.
void sub_0004A420() {
    const uint32_t surface = vavodo_arg(0);
    if (rd8(Water::kOn) == 0) {
        vavodo_ret();
        return;
    }
    const uint32_t key = rd16(surface + S::kKey1), second = rd16(surface + S::kKey2);
    if (key == S::kNoKey) {
        vavodo_ret();
        return;
    }
    if (refused(key, second, rd32(surface + S::kWaveRow), second == S::kNoKey ? 1 : 2)) {
        vavodo_ret();
        return;
    }
    add_node(key, surface, 0);
    wr32(surface + S::kFlags, rd32(surface + S::kFlags) | S::kListed);
    if (second != S::kNoKey) add_node(second, surface, 1);
    vavodo_ret();
}

// (key, surface, layer byte): one node.
void sub_0004A3C0() {
    const uint32_t key = vavodo_arg(0), surface = vavodo_arg(1);
    const uint8_t layer = static_cast<uint8_t>(vavodo_arg(2));
    if (!refused(key, S::kNoKey, rd32(surface + S::kWaveRow), 1)) add_node(key, surface, layer);
    vavodo_ret();
}

// eax = 1 when a list is open, else 0; ecx = the count.
void sub_00049630() {
    const uint32_t count = rd32(Water::kListCount);
    g_eax = static_cast<int32_t>(count) > 0 ? 1 : 0;
    g_ecx = count;
    vavodo_ret();
}
