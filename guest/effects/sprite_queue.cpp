// The depth-sorted sprite queue: a stable two-pass radix sort of the
// frame's sprite records by their 16-bit depth key, through the second
// array, and the drawing of the queue from the last record down, so larger
// keys come first. A texture index the bank does not have becomes 0 in the
// record.
#include <cstdint>

#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "guest/effects/effect_render.h"
#include "runtime/vavodo.h"

using namespace fx;
using S = fx::EffectSprite;

namespace {

constexpr uint32_t kDrawRa = 0x00038401;  // placeholders of sub_00038400

// One counting pass by the key's byte at `shift`, from `from` to `to`.
void radix_pass(uint32_t from, uint32_t to, uint32_t n, uint32_t shift) {
    uint16_t counter[257] = {};
    for (uint32_t i = 0; i < n; i++) counter[1 + ((rd16(sprite(from, i) + S::kKey) >> shift) & 0xFF)]++;
    for (uint32_t k = 0; k < 255; k++) counter[k + 1] = static_cast<uint16_t>(counter[k + 1] + counter[k]);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t source = sprite(from, i);
        const uint16_t key = rd16(source + S::kKey);
        const uint32_t d = counter[(key >> shift) & 0xFF]++;
        const uint32_t target = sprite(to, d);
        for (uint32_t w = 0; w < S::kWords; w++) wr32(target + 4 * w, rd32(source + 4 * w));
        wr16(target + S::kKey, key);
    }
}

// The record's texture, made 0 when the bank has no such texture.
uint32_t checked_texture(uint32_t record, uint32_t block) {
    uint32_t t = rd32(record + S::kTexture);
    if (!(static_cast<int32_t>(t) < static_cast<int32_t>(rd32(block + TextureBlock::kCount)))) {
        t = 0;
        wr32(record + S::kTexture, 0);
    }
    return t;
}

void draw_queue(uint32_t n) {
    const uint32_t block = rd32(rd32(g_fx_bank) + EffectBank::kTextureBlock);
    uint32_t current = checked_texture(sprite(g_fx_sprites, n - 1), block);
    vavodo_call_args(sub_00117AD0, kDrawRa + 3, {0, texture_object(block, current)});
    const uint32_t mark = g_esp;
    const uint32_t size = vavodo_locals(16, 16);
    for (uint32_t i = n; i-- > 0;) {
        const uint32_t r = sprite(g_fx_sprites, i);
        load_constant(kSlotPosition, r + S::kPosition, kDrawRa + 4);
        wr32(size, rd32(r + S::kSize));
        wr32(size + 4, rd32(r + S::kSize));
        wr32(size + 8, 0);
        wr32(size + 12, 0);
        load_constant(kSlotSize, size, kDrawRa + 5);
        load_constant(kSlotColour, r + S::kColour, kDrawRa + 6);
        load_constant(kSlotMirror, r + S::kMirror, kDrawRa + 7);
        if (rd32(r + S::kTexture) != current) {
            current = checked_texture(r, block);
            vavodo_call_args(sub_00117AD0, kDrawRa + 8, {0, texture_object(block, current)});
        }
        vavodo_call_args(sub_00118440, kDrawRa + 9, {8, 0, 4});
    }
    vavodo_locals_release(mark);
    wr32(g_fx_stat_quads, rd32(g_fx_stat_quads) + n);
}

}  // namespace

// No arguments: the queue sorted ascending by key, stable.
void sub_00037180() {
    const int32_t n = static_cast<int32_t>(rd32(g_fx_sprite_count));
    if (n > 0) {
        radix_pass(g_fx_sprites, g_fx_sprites_tmp, static_cast<uint32_t>(n), 0);
        radix_pass(g_fx_sprites_tmp, g_fx_sprites, static_cast<uint32_t>(n), 8);
    }
    vavodo_ret();
}

// (reflection flag, not read): the queue drawn back to front; the caller pops 4.
void sub_00038400() {
    const uint32_t record = markers_open(kSpriteDrawHandler, kMarkerDraw, kDrawRa);
    const int32_t n = static_cast<int32_t>(rd32(g_fx_sprite_count));
    if (n >= 1) draw_queue(static_cast<uint32_t>(n));
    markers_close(record, kDrawRa + 2);
    vavodo_ret();
}
