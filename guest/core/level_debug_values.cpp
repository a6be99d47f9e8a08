// The level's tunable values in the debug value tree: the factory's debug
// bytes and a few level toggles, the current camera's 21 parameters and
// seven more float globals; and the re-pointing of the camera's nodes when
// the current camera changes.
#include "runtime/vavodo.h"

namespace {

const uint32_t kFactory = 0x4B8328, kCamera = 0x43B164;
const uint32_t kCameraParameters = 21;

// The camera parameters: the current camera record's word +24, plus 12,
// read each time (the camera changes between calls).
uint32_t camera_base() {
    return rd32(rd32(kCamera) + 24) + 12;
}

struct FloatValue {
    uint32_t name;
    float low, high, step;
};

// The 21 camera parameters, at base + 4k, and the seven globals after them.
const FloatValue kCameraValues[kCameraParameters] = {
    {0x184714, 0, 1000, 0.5f},   {0x1846F0, 0, 1000, 0.5f},  {0x1846CC, 0.15f, 180, 5},  {0x1846A8, 0, 1000, 0.5f},
    {0x184684, 0, 1000, 1},      {0x184660, 0, 1000, 1},     {0x18463C, 0, 1000, 0.5f},  {0x184618, 0, 1000, 1},
    {0x1845F4, -1000, 1000, 0.5f}, {0x1845D0, -1000, 1000, 0.5f}, {0x1845AC, 0, 1000, 1}, {0x184588, 0, 1000, 1},
    {0x184564, 0, 1000, 1},      {0x184548, 0, 10, 0.2f},    {0x184530, -10, 10, 0.5f},  {0x184518, -10, 10, 0.5f},
    {0x184500, -10, 10, 0.5f},   {0x1844E4, 0, 90, 1},       {0x1844C4, 0, 30, 1},       {0x1844A4, 0, 90, 1},
    {0x184484, 0, 1, 0.1f},
};
const struct {
    uint32_t address;
    FloatValue value;
} kGlobalValues[] = {
    {0x19D1D8, {0x18444C, 0, 60, 1}},   {0x19D1DC, {0x18442C, 1, 90, 1}},   {0x19D1E0, {0x18440C, 1, 90, 1}},
    {0x19D1E4, {0x1843F0, 1, 100, 0.5f}}, {0x19D1E8, {0x1843D0, 1, 100, 0.5f}}, {0x19D1EC, {0x1843B0, 1, 500, 0.5f}},
    {0x19D1F0, {0x18438C, 0, 50, 1}},
};

// The names the re-pointing uses: the published ones up to k = 12, others
// from 13 on (nodes of those names usually do not exist).
const uint32_t kRepointNames[kCameraParameters] = {
    0x184714, 0x1846F0, 0x1846CC, 0x1846A8, 0x184684, 0x184660, 0x18463C, 0x184618, 0x1845F4, 0x1845D0, 0x1845AC,
    0x184588, 0x184564, 0x184870, 0x184858, 0x184840, 0x184828, 0x18480C, 0x1847EC, 0x1847CC, 0x1847AC,
};

void toggle(uint32_t name, uint32_t address, uint32_t ra) {
    vavodo_call_cdecl(sub_000E4E00, ra, {name, address});
}

void float_value(const FloatValue& v, uint32_t address, uint32_t ra) {
    vavodo_call_cdecl(sub_000E4DC0, ra, {v.name, address, vavodo_bits(v.low), vavodo_bits(v.high), vavodo_bits(v.step)});
}

}  // namespace

// Publishes the level's debug values; eax what the last publish answered.
// Pops 0.
void sub_000F2160() {
    uint32_t ra = 0x000F2161;
    const uint32_t factory = rd32(kFactory);
    toggle(0x184798, factory + 5, ra++);
    toggle(0x184780, factory + 4, ra++);
    toggle(0x18476C, 0x1B0C21, ra++);
    toggle(0x184750, 0x43B112, ra++);
    toggle(0x184738, 0x43B0E4, ra++);
    for (uint32_t k = 0; k < kCameraParameters; k++) float_value(kCameraValues[k], camera_base() + 4 * k, ra++);
    toggle(0x184470, 0x8D24DD, ra++);
    for (const auto& g : kGlobalValues) float_value(g.value, g.address, ra++);
    vavodo_ret();
}

// Points the camera parameters' nodes at the current camera. Pops 0.
void sub_000F24F0() {
    for (uint32_t k = 0; k < kCameraParameters; k++)
        vavodo_call_cdecl(sub_000E4E60, 0x000F24F1 + k, {kRepointNames[k], camera_base() + 4 * k});
    vavodo_ret();
}
