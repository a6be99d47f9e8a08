// The animated model object: construction over a fresh 1536-byte block,
// initialisation of its per-part buffers, part list lookup, colour
// smoothing, draw submission and the queries on its current animation.
#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "runtime/vavodo.h"

using namespace anim;

namespace {

const uint32_t kConstructionHandler = 0x00107ED8;
const uint32_t kPublishOnce = 0x0018D508;  // u8: the first construction publishes the debug values
const uint32_t kBaseSwitch = 0x0018D2BD;   // u8 the base construction clears
const uint32_t kDirectionMatrix = 0x00201230;
const uint32_t kDirectionAngle = 0x0020320C, kDirectionAngleScale = 0x00170860;
const uint32_t kKeptShare = 0x0018D2C0, kNewShare = 0x0018D2C4;
const uint32_t kDefaultColour = 0x0018AC34;
const uint32_t kFullOpacity = 0x0018AC38;

const uint32_t kOne = 0x3F800000, kHalf = 0x3F000000, kTwo = 0x40000000;
const uint32_t kSliderStep = 0x3CCCCCCD;  // 0.025

// The debug values of the skinned drawing and skinning, in publishing order:
// switches as one-word records, sliders with (low, high, step).
struct DebugValue {
    uint32_t name, value;
    bool slider;
    uint32_t high;
};
const DebugValue kDebugValues[] = {
    {0x0017093C, 0x0018D2E0, false, 0}, {0x00170920, 0x0018D2E1, false, 0}, {0x00170904, 0x0018D2E2, false, 0},
    {0x001708EC, 0x0018D2D0, true, kOne}, {0x001708D0, 0x0018D2D4, true, kOne}, {0x001708A8, 0x0018D2D8, false, 0},
    {0x0017087C, 0x00201180, false, 0},   {0x00170864, 0x0018D2DC, true, kTwo},
};

void put_words(uint32_t p, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    wr32(p, a);
    wr32(p + 4, b);
    wr32(p + 8, c);
    wr32(p + 12, d);
}

void reset_colour(uint32_t self) { put_words(self + model::kColour, kHalf, kHalf, kHalf, kOne); }

void reset_bounds(uint32_t self) {
    put_words(self + model::kBoundsMin, model::kFltMax, model::kFltMax, model::kFltMax, kOne);
    put_words(self + model::kBoundsMax, model::kNegFltMax, model::kNegFltMax, model::kNegFltMax, kOne);
}

void clear_texture_record(uint32_t self) {
    wr32(self + model::kTextureHolder, 0);
    wr32(self + model::kTextureWords, 0);
    wr32(self + model::kTextureWords + 4, 0);
    wr8(self + model::kTextureSwitch, 0);
}

uint32_t allocate(uint32_t bytes, uint32_t ra) {
    vavodo_call_cdecl(sub_000E6B50, ra, {bytes});
    return g_eax;
}

uint32_t allocate_aligned(uint32_t bytes, uint32_t alignment, uint32_t ra) {
    vavodo_call_cdecl(sub_000E6BD0, ra, {bytes, alignment});
    return g_eax;
}

}  // namespace

// ecx a fresh block; (node, a1, a2, a3, a4, a5): a1 and a2 hold the set and
// the skin mesh at +0xC, a3..a5 address each draw object 4 bytes in; eax
// this; pops 24.
void sub_0002B9A0() {
    const uint32_t self = g_ecx;
    const uint32_t node = vavodo_arg(0), a1 = vavodo_arg(1), a2 = vavodo_arg(2);
    const uint32_t objects[3] = {vavodo_arg(3), vavodo_arg(4), vavodo_arg(5)};
    const uint32_t record = vavodo_seh_link(kConstructionHandler, 0xFFFFFFFF);
    g_ecx = self;
    vavodo_call(sub_00029CA0, 0x0002B9A1);
    vavodo_seh_state(record, 0);
    wr32(self + model::kVtable, model::kVtableAddress);
    for (uint32_t i = 0; i < 3; i++) wr32(self + model::kDrawObjects + 4 * i, objects[i] ? objects[i] - 4 : 0);
    wr32(self + model::kNode, node);
    wr32(self + model::kMode, model::kModeNone);
    wr32(self + model::kUnitWord, kOne);
    wr32(self + model::kSkinMesh, rd32(a2 + 0xC));
    wr32(self + model::kSet, rd32(a1 + 0xC));
    put_words(self + model::kRootMotion, 0, 0, 0, kOne);

    if (rd8(kPublishOnce)) {
        uint32_t ra = 0x0002B9A2;
        for (const DebugValue& v : kDebugValues) {
            if (v.slider)
                vavodo_call_cdecl(sub_000E4DC0, ra++, {v.name, v.value, 0, v.high, kSliderStep});
            else
                vavodo_call_cdecl(sub_000E4E00, ra++, {v.name, v.value});
        }
        wr8(kPublishOnce, 0);
    }

    put_words(kDirectionMatrix, kOne, 0, 0, 0);
    put_words(kDirectionMatrix + 16, 0, kOne, 0, 0);
    put_words(kDirectionMatrix + 32, 0, 0, kOne, 0);
    put_words(kDirectionMatrix + 48, 0, 0, 0, kOne);
    const float angle = vavodo_f32(static_cast<double>(rdf(kDirectionAngle)) * rdf(kDirectionAngleScale));
    g_ecx = kDirectionMatrix;
    vavodo_call_args(sub_0002B680, 0x0002B9AA, {vavodo_bits(angle)});

    const uint32_t n = part_count_of(rd32(self + model::kSet));
    wr32(self + model::kPartBuffer, allocate(64 * (n + 1), 0x0002B9AB));
    wr32(self + model::kOpacity, kOne);
    reset_colour(self);

    vavodo_seh_unlink(record);
    g_esp = record + 12;
    g_eax = self;
    vavodo_ret(24);
}

// ecx the model: the base construction; eax this.
void sub_00029CA0() {
    const uint32_t self = g_ecx;
    wr32(self + model::kVtable, model::kBaseVtableAddress);
    wr32(self + model::kEvents + event_list::kCount, 0);
    wr32(self + model::kRootScale, kOne);
    wr32(self + model::kOpacity, kOne);
    wr8(self + model::kContactA + contact::kDown, 0);
    wr8(self + model::kContactB + contact::kDown, 0);
    wr8(self + model::kHalfSize, 0);
    wr32(self + model::kContactA + contact::kHeight, 0);
    wr32(self + model::kContactB + contact::kHeight, 0);
    reset_colour(self);
    clear_texture_record(self);
    reset_bounds(self);
    wr32(self + model::kRate, kOne);
    wr32(self + model::kPalette, 0);
    wr32(self + model::kSamplers, 0);
    wr32(self + model::kMode, model::kModeNone);
    vavodo_fill(self + model::kLayerA, 0, layer::kBytes);
    vavodo_fill(self + model::kLayerB, 0, layer::kBytes);
    wr8(self + overlay::kActive, 0);
    wr32(self + model::kPointLightCount, 0);
    if (rd8(kBaseSwitch)) wr8(kBaseSwitch, 0);
    g_eax = self;
    vavodo_ret();
}

// ecx the model: the base destructor, which puts the base vtable back.
void sub_0002B990() {
    wr32(g_ecx + model::kVtable, model::kBaseVtableAddress);
    vavodo_ret();
}

// ecx the model: allocates the per-part buffers over the set; al 1 done, 0
// when the set is missing or a layer array or the overlay block could not
// be had (what was set before stays).
void sub_00028030() {
    const uint32_t self = g_ecx;
    const uint32_t set = rd32(self + model::kSet);
    if (set == 0) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    const uint32_t n = part_count_of(set);
    for (uint32_t i = 0; i < 2; i++) {
        const uint32_t keys = allocate(8 * n, 0x00028031 + i);
        wr32(self + (i == 0 ? model::kLayerAKeys : model::kLayerBKeys), keys);
        if (keys == 0) {
            g_eax = 0;
            vavodo_ret();
            return;
        }
        vavodo_fill(keys, 0, 8 * n);
    }
    wr32(self + model::kPalette, allocate_aligned(64 * n + 64, 128, 0x00028033));
    wr32(self + model::kSamplers, allocate(8 * n, 0x00028034));
    reset_bounds(self);
    const uint32_t poses = rd16(block_of(set) + skeleton_block::kPoseCount);
    if (poses != 0) {
        const uint32_t records = allocate_aligned(model::kPoseRecordBytes * poses, 64, 0x00028035);
        wr32(self + model::kPoseRecords, records);
        vavodo_fill(records, 0, model::kPoseRecordBytes * poses);
    }
    wr8(self + overlay::kActive, 0);
    const uint32_t overlay_keys = allocate(overlay::kKeysBytes, 0x00028036);
    wr32(self + overlay::kKeys, overlay_keys);
    if (overlay_keys == 0) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    vavodo_fill(overlay_keys, 0, overlay::kKeysBytes);
    const uint32_t look_at = chunk_of(set, chunk::kLookAt);
    wr32(self + model::kLookAtList, look_at != 0 && rd32(look_at + chunk::kCount) != 0 ? look_at + chunk::kData : 0);
    put_words(self + model::kLookAtPoint, 0, 0, 0, kOne);
    put_words(self + model::kLookAtPrevious, 0, 0, 0, kOne);
    wr8(self + model::kPlainSamplers, 0);
    wr32(self + model::kPartCount, n);
    vavodo_vcall(self, model::kSlotRefresh, 0x00028037);
    wr32(self + model::kPoseValid, 0);
    reset_colour(self);
    clear_texture_record(self);
    g_eax = 1;
    vavodo_ret();
}

// ecx the model; (n, count out): part list n of the own set; eax its first
// part number, -1 (count 0) when the list is absent; pops 8.
void sub_000282E0() {
    const uint32_t self = g_ecx, n = vavodo_arg(0), count = vavodo_arg(1);
    const uint32_t list = chunk_of(rd32(self + model::kSet), n);
    if (list != 0) {
        wr32(count, rd32(list + chunk::kCount));
        g_eax = rd32(list + chunk::kData);
    } else {
        wr32(count, 0);
        g_eax = 0xFFFFFFFF;
    }
    vavodo_ret(8);
}

// ecx the model; (colour): moves the smoothed colour towards the colour (or
// the default colour while the texture switch is set); pops 4.
void sub_00028E20() {
    const uint32_t self = g_ecx, colour = vavodo_arg(0);
    float target[4];
    if (rd8(self + model::kTextureSwitch)) {
        const float k = rdf(kDefaultColour);
        target[0] = k;
        target[1] = k;
        target[2] = 0.5f;
        target[3] = 1.0f;
    } else {
        for (uint32_t i = 0; i < 4; i++) target[i] = rdf(colour + 4 * i);
    }
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t c = self + model::kColour + 4 * i;
        wrf(c, vavodo_f32(static_cast<double>(rdf(c)) * rdf(kKeptShare) + static_cast<double>(target[i]) * rdf(kNewShare)));
    }
    vavodo_ret(4);
}

// ecx the model; (flags, matrix, object): files the model with the scene
// lists (object 0: the first draw object); below full opacity the flags ask
// for the faded pass; eax the list builder's answer; pops 12.
void sub_0002BC40() {
    const uint32_t self = g_ecx, matrix = vavodo_arg(1);
    uint32_t flags = vavodo_arg(0), object = vavodo_arg(2);
    wr32(self + model::kPointLightCount, 0);
    if (rdf(self + model::kOpacity) < rdf(kFullOpacity)) flags = (flags & ~0xEu) | 0x8u;
    if (object == 0) object = rd32(self + model::kDrawObject0);
    vavodo_call(sub_00042AC0, 0x0002BC41);
    const uint32_t scene = g_eax;
    vavodo_call_cdecl(sub_00052090, 0x0002BC42, {self, matrix, object, rd32(self + model::kDrawObject1), flags, scene});
    vavodo_ret(12);
}

// ecx the model; (matrix): files the third draw object; eax the builder's
// answer, 0 without a third object; pops 4.
void sub_0002BCA0() {
    const uint32_t self = g_ecx, matrix = vavodo_arg(0);
    wr32(self + model::kPointLightCount, 0);
    const uint32_t third = rd32(self + model::kDrawObject2);
    if (third != 0) {
        vavodo_call_cdecl(sub_00052230, 0x0002BCA1, {self, matrix, third});
    } else {
        g_eax = 0;
    }
    vavodo_ret(4);
}

// ecx the model: eax the length of the current animation, -1 without one.
void sub_0002AF30() {
    const uint32_t self = g_ecx;
    g_eax = static_cast<uint32_t>(animation_length(self, rd32(current_layer(self) + layer::kAnimation)));
    vavodo_ret();
}

// ecx the model: eax the ticks left in the current animation (its length,
// -1 without one, less the current layer's window end).
void sub_0002AEB0() {
    const uint32_t self = g_ecx;
    const uint32_t current = current_layer(self);
    const int32_t length = animation_length(self, rd32(current + layer::kAnimation));
    g_eax = static_cast<uint32_t>(length) - rd32(current + layer::kCurrent);
    vavodo_ret();
}

// ecx the model; (word): eax the length of the animation, -1 when absent;
// pops 4.
void sub_00028FA0() {
    g_eax = static_cast<uint32_t>(animation_length(g_ecx, vavodo_arg(0)));
    vavodo_ret(4);
}

// ecx the model; (word): eax the window end of the layer that plays the
// word (layer B only while blending), -1 when none does; pops 4.
void sub_00028F60() {
    const uint32_t self = g_ecx, word = vavodo_arg(0);
    const uint32_t a = self + model::kLayerA, b = self + model::kLayerB;
    if (rd32(a + layer::kAnimation) == word)
        g_eax = rd32(a + layer::kCurrent);
    else if (rd32(self + model::kMode) >= model::kModeBlend && rd32(b + layer::kAnimation) == word)
        g_eax = rd32(b + layer::kCurrent);
    else
        g_eax = 0xFFFFFFFF;
    vavodo_ret(4);
}

// ecx the model; (i): al 1 when the own set has an animation i; pops 4.
void sub_00028D40() {
    g_eax = has_animation(rd32(g_ecx + model::kSet), vavodo_arg(0)) ? 1 : 0;
    vavodo_ret(4);
}

// ecx the model; (count, lights): the point lights of the next draw. The
// model has room for three: more are dropped, and the count says three.
void sub_00028F20() {
    const uint32_t self = g_ecx, lights = vavodo_arg(1);
    int32_t count = static_cast<int32_t>(vavodo_arg(0));
    if (count > static_cast<int32_t>(model::kPointLightSlots)) {
        VAVODO_LOG_ONCE("[ANIM] %d point lights for a model with room for 3; the rest are dropped\n", count);
        count = model::kPointLightSlots;
    }
    for (int32_t i = 0; i < count; i++) wr32(self + model::kPointLights + 4 * i, rd32(lights + 4 * i));
    wr32(self + model::kPointLightCount, static_cast<uint32_t>(count));
    vavodo_ret(8);
}

// ecx the model; (i): eax pose record i; pops 4.
void sub_00028FD0() {
    g_eax = rd32(g_ecx + model::kPoseRecords) + model::kPoseRecordBytes * vavodo_arg(0);
    vavodo_ret(4);
}

// Empty methods of the vtable.
void sub_0002BC20() { vavodo_ret(20); }
void sub_0002BC30() { vavodo_ret(32); }

// A destructor with nothing to do: continues at the empty marker.
void sub_00028020() {
    vavodo_jump(sub_000E6AC0);
    return;
}
