// Animation selection and start: the plain start, the blended start with its
// cross-fade from what plays, the restart with the animation's own loop flag,
// the overlay start, the node's entry points, the layer copy, and the root
// position query with the translation key sampler it shares with the part
// samplers.
#include <bit>

#include "guest/anim/animation_records.h"
#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "guest/anim/truncation.h"
#include "runtime/vavodo.h"

using namespace anim;

namespace {

const uint32_t kZero = 0x0018AC58;       // below it a rate runs backwards
const uint32_t kBlendSpan = 0x0018AC38;  // start mode 2 counts from its end
const uint32_t kOne = 0x3F800000;

constexpr uint32_t kStartModeScaled = 1, kStartModeMirrored = 2, kStartModeKept = 3;

// The rate runs backwards. Step `nan_backwards` decides which way a rate
// that is not a number goes: the tick choice treats it as backwards, the
// cursors and the root queries as forwards.
bool runs_backwards(float rate, bool nan_backwards) {
    const float zero = rdf(kZero);
    return nan_backwards ? !(rate >= zero) : rate < zero;
}

struct Named {
    uint32_t set, index, record;
    int32_t length;  // -1 when absent
};

Named resolve(uint32_t self, uint32_t word) {
    Named n;
    n.set = set_for_word(self, word);
    n.index = word & kIndexMask;
    n.record = record_in(n.set, n.index);
    n.length = n.record ? static_cast<int32_t>(rd32(n.record + animation::kLength)) : -1;
    return n;
}

// The layer's root reference at `tick` and its root end at the last tick,
// each with a fresh cursor of 1 in a word of the caller's stack.
void query_roots(uint32_t self, uint32_t layer_address, uint32_t word, uint32_t tick, int32_t length, bool loop,
                 bool backwards, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t cursor = vavodo_locals(4, 4);
    wr8(cursor, 1);
    g_ecx = self;
    vavodo_call_args(sub_00027F50, ra,
                     {layer_address + layer::kRootReference, word, tick, loop ? 1u : 0u, cursor, backwards ? 1u : 0u});
    wr8(cursor, 1);
    g_ecx = self;
    vavodo_call_args(sub_00027F50, ra + 1,
                     {layer_address + layer::kRootEnd, word, static_cast<uint32_t>(length - 1), loop ? 1u : 0u, cursor,
                      backwards ? 1u : 0u});
    vavodo_locals_release(mark);
}

// The layer's PartKeyEntry table for every part of the set: each part's
// keys with cursors at the counts (backwards) or at 1 (forwards).
void fill_key_table(uint32_t layer_address, const Named& n, bool backwards, uint32_t ra) {
    const uint32_t table = rd32(layer_address + layer::kKeys);
    const uint32_t parts = part_count_or_none(n.set);
    for (uint32_t j = 0; j < parts; j++) {
        g_ecx = n.set;
        vavodo_call_args(sub_00025700, ra, {n.index, j});
        const uint32_t block = g_eax;
        const uint32_t entry = part_keys::entry(table, j);
        const uint8_t nr = block ? rd8(block + key_block::kRotationCount) : 0;
        const uint8_t nt = block ? rd8(block + key_block::kTranslationCount) : 0;
        wr32(entry + part_keys::kKeys, block ? block + key_block::kKeys : 0);
        wr8(entry + part_keys::kRotationCount, nr);
        wr8(entry + part_keys::kTranslationCount, nt);
        wr8(entry + part_keys::kRotationCursor, backwards ? nr : 1);
        wr8(entry + part_keys::kTranslationCursor, backwards ? nt : 1);
    }
}

void start_layer(uint32_t layer_address, uint32_t word, uint32_t tick, int32_t length, uint32_t loop) {
    wr32(layer_address + layer::kAnimation, word);
    wr32(layer_address + layer::kPrevious, tick);
    wr32(layer_address + layer::kCurrent, tick);
    wr32(layer_address + layer::kLength, static_cast<uint32_t>(length));
    wr32(layer_address + layer::kHeld, 0);
    wr32(layer_address + layer::kLoop, loop);
    wr32(layer_address + layer::kStatus, 0);
}

void refresh_and_return(uint32_t self, uint32_t ra, uint32_t pops) {
    vavodo_vcall(self, model::kSlotRefresh, ra);
    vavodo_ret(pops);
}

}  // namespace

// cdecl (out, tick, length, keys, count, loop, cursor, backwards): the
// translation of one part's keys at the tick (its low 16 bits), moving the
// cursor byte from where the last search ended; eax out.
void sub_00027B70() {
    const uint32_t out = vavodo_arg(0), t = vavodo_arg(1) & 0xFFFF;
    const int32_t length = static_cast<int32_t>(vavodo_arg(2));
    const uint32_t keys = vavodo_arg(3), n = vavodo_arg(4) & 0xFF, loop = vavodo_arg(5), cursor = vavodo_arg(6);
    const bool backwards = vavodo_arg(7) != 0;
    const double s = rdf(key_block::kDequantiser);
    auto key = [keys](uint32_t i) { return keys + key_block::kKeyBytes * i; };
    auto tick = [&](uint32_t i) { return static_cast<uint32_t>(rd16(key(i) + key_block::kKeyTick)); };
    auto component = [&](uint32_t i, uint32_t c) {
        return static_cast<double>(static_cast<int16_t>(rd16(key(i) + key_block::kKeyX + 2 * c))) * s;
    };
    if (n == 0) {
        for (uint32_t c = 0; c < 3; c++) wr32(out + 4 * c, 0);
    } else if (n == 1) {
        for (uint32_t c = 0; c < 3; c++) wrf(out + 4 * c, vavodo_f32(component(0, c)));
    } else {
        uint32_t c = rd8(cursor);
        if (!backwards) {
            if (c >= 1 && t < tick(c - 1)) wr8(cursor, static_cast<uint8_t>(c = 1));
            while (c < n && t > tick(c)) wr8(cursor, static_cast<uint8_t>(++c));
        } else {
            if (c < n && t > tick(c)) wr8(cursor, static_cast<uint8_t>(c = n - 1));
            while (c != 0 && t < tick(c - 1)) wr8(cursor, static_cast<uint8_t>(--c));
        }
        uint32_t from, to;
        double f;
        if (c >= 1 && c < n) {
            from = c - 1;
            to = c;
            f = static_cast<double>(static_cast<int32_t>(t - tick(from))) /
                static_cast<double>(static_cast<int32_t>(tick(to) - tick(from)));
        } else {
            from = n - 1;
            to = 0;
            const int32_t span = length - static_cast<int32_t>(tick(from));
            if (span != 0 && loop != 0)
                f = static_cast<double>(static_cast<int32_t>(t - tick(from))) / static_cast<double>(span);
            else
                f = rdf(kZero);
            wr8(cursor, static_cast<uint8_t>(c == 0 ? n - 1 : 1));
        }
        for (uint32_t k = 0; k < 3; k++) {
            const double a = component(from, k), b = component(to, k);
            wrf(out + 4 * k, vavodo_f32(a + (b - a) * f));
        }
    }
    g_eax = out;
    vavodo_ret();
}

// ecx the model; (out, word, tick, loop, cursor, backwards): the position
// of part 0 at the tick as (x, y, z, 1.0), the origin without keys; eax out;
// pops 0x18.
void sub_00027F50() {
    const uint32_t self = g_ecx, out = vavodo_arg(0), word = vavodo_arg(1), tick = vavodo_arg(2);
    const uint32_t loop = vavodo_arg(3) & 0xFF, cursor = vavodo_arg(4), backwards = vavodo_arg(5) & 0xFF;
    const uint32_t record = record_named(self, word);
    const uint32_t block = record ? key_block_in(record, 0) : 0;
    if (block == 0) {
        wr32(out, 0);
        wr32(out + 4, 0);
        wr32(out + 8, 0);
    } else {
        const uint32_t nr = rd8(block + key_block::kRotationCount), nt = rd8(block + key_block::kTranslationCount);
        vavodo_call_cdecl(sub_00027B70, 0x00027F51,
                          {out, tick, rd32(record + animation::kLength),
                           block + key_block::kKeys + key_block::kKeyBytes * nr, nt, loop, cursor, backwards});
    }
    wr32(out + 12, kOne);
    g_eax = out;
    vavodo_ret(0x18);
}

// ecx the model; (word, rate, loop): plays the word alone on layer A from
// its first tick (its last one backwards); -1, an absent or an empty
// animation stops the model. pops 0x0C.
void sub_00029DA0() {
    const uint32_t self = g_ecx, word = vavodo_arg(0), rate_bits = vavodo_arg(1), loop = vavodo_arg(2) & 0xFF;
    const Named n = word == kNoAnimation ? Named{} : resolve(self, word);
    if (word == kNoAnimation || n.record == 0 || n.length < 1) {
        wr32(self + model::kMode, model::kModeNone);
        refresh_and_return(self, 0x00029DA1, 0x0C);
        return;
    }
    const float rate = std::bit_cast<float>(rate_bits);
    wr32(self + model::kRate, rate_bits);
    wr32(self + model::kMode, model::kModeA);
    const uint32_t a = self + model::kLayerA;
    const uint32_t tick = runs_backwards(rate, true) ? static_cast<uint32_t>(n.length - 1) : 0;
    start_layer(a, word, tick, n.length, loop);
    const bool backwards = runs_backwards(rate, false);
    query_roots(self, a, word, 0, n.length, loop != 0, backwards, 0x00029DA2);
    fill_key_table(a, n, backwards, 0x00029DA4);
    refresh_and_return(self, 0x00029DA5, 0x0C);
}

// ecx the model; (word, blend ticks, start mode, rate, loop, start tick):
// cross-fades from what plays to the word on layer B (a plain start while
// nothing plays); pops 0x18.
void sub_0002A200() {
    const uint32_t self = g_ecx, word = vavodo_arg(0), blend = vavodo_arg(1), mode = vavodo_arg(2) & 0xFF;
    const uint32_t rate_bits = vavodo_arg(3), loop = vavodo_arg(4) & 0xFF, start_tick = vavodo_arg(5);
    const uint32_t a = self + model::kLayerA, b = self + model::kLayerB;
    const uint32_t layer_mode = rd32(self + model::kMode);
    if (layer_mode == model::kModeNone) {
        g_ecx = self;
        vavodo_call_args(sub_00029DA0, 0x0002A201, {word, rate_bits, loop});
        vavodo_ret(0x18);
        return;
    }
    if (layer_mode == model::kModeBlend) {
        // The target becomes the source; the two key tables change places.
        const uint32_t source_keys = rd32(a + layer::kKeys);
        g_ecx = a;
        vavodo_call_args(sub_00028270, 0x0002A202, {b});
        wr32(b + layer::kKeys, source_keys);
    }
    if (word == kNoAnimation) {
        wr32(self + model::kMode, model::kModeA);
        refresh_and_return(self, 0x0002A203, 0x18);
        return;
    }
    wr32(self + model::kMode, model::kModeBlend);
    wr32(b + layer::kAnimation, word);
    const Named target = resolve(self, word);
    const int32_t source_length = animation_length(self, rd32(a + layer::kAnimation));
    const int32_t current = static_cast<int32_t>(rd32(a + layer::kCurrent));
    const float rate = std::bit_cast<float>(rate_bits);
    uint32_t tick;
    if (mode == kStartModeKept)
        tick = static_cast<uint32_t>(current);
    else if (mode == kStartModeScaled)
        tick = static_cast<uint32_t>(
            chop(static_cast<double>(current) / static_cast<double>(source_length) * static_cast<double>(target.length)));
    else if (mode == kStartModeMirrored)
        tick = static_cast<uint32_t>(chop((static_cast<double>(rdf(kBlendSpan)) -
                                            static_cast<double>(current) / static_cast<double>(source_length)) *
                                           static_cast<double>(target.length)));
    else
        tick = runs_backwards(rate, true) ? static_cast<uint32_t>(target.length - 1) : start_tick;
    wr32(self + model::kRate, rate_bits);
    wr32(self + model::kBlendLength, blend);
    wr32(self + model::kBlendElapsed, 0);
    start_layer(b, word, tick, target.length, loop);
    const bool backwards = runs_backwards(rate, false);
    query_roots(self, b, word, tick, target.length, loop != 0, backwards, 0x0002A204);
    fill_key_table(b, target, backwards, 0x0002A206);
    refresh_and_return(self, 0x0002A207, 0x18);
}

// ecx the model; (word, blend ticks, start mode, rate, start tick): the
// blended start, looping as the animation's own flag says; pops 0x14.
void sub_0002B3C0() {
    const uint32_t self = g_ecx, word = vavodo_arg(0);
    const uint32_t record = record_named(self, word);
    const uint32_t loop = record && rd8(record + animation::kLoop) ? 1 : 0;
    g_ecx = self;
    vavodo_call_args(sub_0002A200, 0x0002B3C1, {word, vavodo_arg(1), vavodo_arg(2), vavodo_arg(3), loop, vavodo_arg(4)});
    vavodo_ret(0x14);
}

// ecx the model; (word, fade ticks, third argument, start tick): plays the
// word on the overlay for the two parts that chunks 4 and 5 of the own set
// name, fading in; pops 0x10.
void sub_0002A0A0() {
    const uint32_t self = g_ecx, word = vavodo_arg(0), fade = vavodo_arg(1), third = vavodo_arg(2);
    const uint32_t start_tick = vavodo_arg(3);
    const Named n = resolve(self, word);
    const uint32_t parts = part_count_or_none(n.set);
    wr8(self + overlay::kActive, 1);
    wr8(self + overlay::kFadingIn, 1);
    wr8(self + overlay::kFadingOut, 0);
    start_layer(self + overlay::kLayer, word, start_tick, n.length, 0);
    wr32(self + overlay::kArgument, third);
    wr32(self + overlay::kFadeLength, fade);
    wr32(self + overlay::kFadeCounter, 0);
    const uint32_t own = rd32(self + model::kSet);
    const uint32_t first = chunk_of(own, chunk::kOverlay0), second = chunk_of(own, chunk::kOverlay1);
    const uint32_t first_part = first ? rd32(first + chunk::kData) : 0;
    const uint32_t second_part = second ? rd32(second + chunk::kData) : 0;
    const uint32_t table = rd32(self + overlay::kKeys);
    for (uint32_t j = 0; j < parts; j++) {
        const uint32_t block = n.record ? key_block_in(n.record, j) : 0;
        if (block == 0) continue;
        uint32_t entry;
        if (first && j == first_part)
            entry = part_keys::entry(table, 0);
        else if (second && j == second_part)
            entry = part_keys::entry(table, 1);
        else
            continue;
        wr32(entry + part_keys::kKeys, block + key_block::kKeys);
        wr8(entry + part_keys::kRotationCursor, 1);
        wr8(entry + part_keys::kTranslationCursor, 1);
        wr8(entry + part_keys::kRotationCount, rd8(block + key_block::kRotationCount));
        wr8(entry + part_keys::kTranslationCount, rd8(block + key_block::kTranslationCount));
    }
    refresh_and_return(self, 0x0002A0A1, 0x10);
}

// ecx the destination layer; (source): copies the 17 words, key table
// address included; eax the destination; pops 4.
void sub_00028270() {
    const uint32_t self = g_ecx, source = vavodo_arg(0);
    for (uint32_t w = 0; w < layer::kWords; w++) wr32(self + 4 * w, rd32(source + 4 * w));
    g_eax = self;
    vavodo_ret(4);
}

// ecx the node; (index): al 1 when the model's own set has that animation
// (below its count, with a table entry); pops 4.
void sub_000259E0() {
    g_eax = has_animation(rd32(rd32(g_ecx + node::kModel) + model::kSet), vavodo_arg(0)) ? 1 : 0;
    vavodo_ret(4);
}

// ecx the node; (word, unused, blend ticks, start mode, rate, loop, start
// tick): starts the word on the node's model, blended when blend ticks are
// given; al 0 while a paired move places the node; pops 0x1C.
void sub_000259F0() {
    const uint32_t self = g_ecx;
    if (rd8(self + node::kPlacing)) {
        g_eax = 0;
        vavodo_ret(0x1C);
        return;
    }
    const uint32_t word = vavodo_arg(0), blend = vavodo_arg(2), mode = vavodo_arg(3), rate = vavodo_arg(4);
    const uint32_t loop = vavodo_arg(5), start_tick = vavodo_arg(6);
    g_ecx = rd32(self + node::kModel);
    if (blend != 0)
        vavodo_call_args(sub_0002A200, 0x000259F1, {word, blend, mode, rate, loop, start_tick});
    else
        vavodo_call_args(sub_00029DA0, 0x000259F2, {word, rate, loop});
    g_eax = 1;
    vavodo_ret(0x1C);
}

// ecx the node; (word, fade ticks, third argument, start tick): the overlay
// start of the node's model; al 1; pops 0x10.
void sub_00025A50() {
    const uint32_t self = g_ecx;
    g_ecx = rd32(self + node::kModel);
    vavodo_call_args(sub_0002A0A0, 0x00025A51, {vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), vavodo_arg(3)});
    g_eax = 1;
    vavodo_ret(0x10);
}
