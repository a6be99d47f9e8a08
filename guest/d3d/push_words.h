// Appending words at Put the way the library's setters do: one space check
// (Put against Limit, make-space when it is not below), then the words, then
// Put stored. Also the render-state and texture-stage slots and the dirty
// word, which the game's own code writes inline.
#pragma once
#include <cstdint>

#include "guest/d3d/d3d_device.h"

namespace d3d {

constexpr uint32_t kDirtyWord = 0x0012418C;
constexpr uint32_t kRenderStateSlots = 0x00124390;
constexpr uint32_t kTextureStageSlots = 0x00124190;
constexpr uint32_t kFormatFlags = 0x00122D70;

// Device fields used by the state setters.
enum : uint32_t {
    kPixelShader = 0x0370,
    kVertexShader = 0x0380,
    kTexGenStages = 0x0514,
    kSizeScale = 0x0520,
    kRenderTarget = 0x21B4,
    kDepthSurface = 0x21B8,
    kFrameBuffer = 0x21C0,
    kViewport = 0x0A90,
    kDebugWord5 = 0x2BC0,
    kDebugWord6 = 0x2BC4,
};
constexpr uint32_t kMultisampled = 0x8000;

inline uint32_t state_slot(uint32_t n) { return kRenderStateSlots + 4 * n; }
inline uint32_t state(uint32_t n) { return rd32(state_slot(n)); }
inline void set_state_slot(uint32_t n, uint32_t v) { wr32(state_slot(n), v); }
inline uint32_t stage_slot(uint32_t s, uint32_t i) { return kTextureStageSlots + 4 * (32 * s + i); }
inline void raise_dirty(uint32_t bits) { wr32(kDirtyWord, rd32(kDirtyWord) | bits); }

// The space check: Put, or the Put make-space returns when Put has reached
// Limit. `return_address` is the guest's after its call of make-space.
inline uint32_t room(uint32_t return_address) {
    const uint32_t d = device();
    if (rd32(d + kPut) < rd32(d + kLimit)) return rd32(d + kPut);
    vavodo_call(sub_0011ABA0, return_address);
    return g_eax;
}

// Words written from a position, stored as Put at the end.
class PushWords {
public:
    explicit PushWords(uint32_t at) : at_(at) {}
    static PushWords checked(uint32_t return_address) { return PushWords(room(return_address)); }
    PushWords& operator()(uint32_t word) {
        wr32(at_, word);
        at_ += 4;
        return *this;
    }
    PushWords& f(float x) {
        wrf(at_, x);
        at_ += 4;
        return *this;
    }
    uint32_t at() const { return at_; }
    void at(uint32_t position) { at_ = position; }
    void store() const { wr32(device() + kPut, at_); }

private:
    uint32_t at_;
};

}  // namespace d3d
