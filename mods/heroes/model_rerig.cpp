// Model re-rigging: the palettes of a model's parts follow a bone map, slots
// that end up naming the same bone are merged, and the part list is rebuilt
// when that makes it shorter.
#include "mods/heroes/model_rerig.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mods/heroes/anim_images.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/level_packs.h"
#include "mods/heroes/model_images.h"
#include "runtime/env.h"

namespace {

namespace mi = model_img;

constexpr uint32_t kRebuiltMax = 8192;
constexpr uint16_t kKeepFallbackBone = 2;  // a bone not kept by MK_BONEKEEP becomes this one
constexpr float kMatteGrey = 0.50196f;
constexpr float kMatteValue = 3.0f;
constexpr float kShinyAbove = 2.0f;

// The model being edited: reads through the bounded view, writes only
// where the view says the bytes lie inside the image.
struct Model {
    uint8_t* data;
    ImageView view;

    void put32(uint64_t at, uint32_t v) {
        if (!view.fits(at, 4)) return;
        for (int i = 0; i < 4; i++) data[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void putf(uint64_t at, float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        put32(at, v);
    }
    float f32(uint64_t at) const {
        float f = 0;
        view.f32(at, f);
        return f;
    }
};

// The rebuilt part list (not reentrant).
uint8_t s_rebuilt[kRebuiltMax];  // not per player

// A vertex's two influences: palette index and weight.
struct Influence {
    uint32_t index, weight;
};
constexpr Influence kInfluences[2] = {{mi::kVtxIndex1, mi::kVtxWeight1}, {mi::kVtxIndex2, mi::kVtxWeight2}};

// An influence's palette index names a slot: a non-negative whole multiple
// of 3 whose third is below the slot count.
bool index_names_slot(float index, uint32_t slots) {
    if (!(index >= 0.0f) || index >= 3.0f * static_cast<float>(slots)) return false;
    if (std::floor(index) != index) return false;
    return static_cast<uint32_t>(index) % 3 == 0;
}

// MK_BONEKEEP and MK_BONEX on one slot's bone.
uint8_t keep_and_exchange(uint8_t bone, const char* keep, bool exchange, int from, int to) {
    if (keep) {
        char key[16];
        std::snprintf(key, sizeof key, ",%d,", bone);
        if (!std::strstr(keep, key)) bone = kKeepFallbackBone;
    }
    if (exchange && bone == from) bone = static_cast<uint8_t>(to);
    return bone;
}

// The first part's vertex records: [first, first + 48 * count).
struct VertexArray {
    uint64_t first = 0;
    uint32_t count = 0;
};

VertexArray first_part_vertices(const Model& m) {
    VertexArray a;
    uint32_t v = 0;
    m.view.u32(mi::kXbgParts + mi::kPartVertexCount, a.count);
    m.view.u32(mi::kXbgParts + mi::kPartVertexOffset, v);
    a.first = static_cast<uint64_t>(mi::kXbgParts) + v + mi::kPartVertexBias;
    return a;
}

void scale_first_part(Model& m, float scale) {
    const VertexArray a = first_part_vertices(m);
    for (uint32_t k = 0; k < a.count; k++) {
        const uint64_t at = a.first + static_cast<uint64_t>(mi::kVertexBytes) * k;
        if (!m.view.fits(at, mi::kVertexBytes)) break;
        for (uint32_t c = 0; c < 3; c++) m.putf(at + mi::kVtxPosition + 4 * c, m.f32(at + mi::kVtxPosition + 4 * c) * scale);
    }
}

void matte_rule(Model& m) {
    if (const char* flag = mk_getenv("MK_MFLAG")) m.put32(mi::kXbgMaterialFlag, static_cast<uint32_t>(std::atoi(flag)));
    uint32_t flag = 0;
    m.view.u32(mi::kXbgMaterialFlag, flag);
    if (flag != 1 || !(m.f32(mi::kXbgShine) > kShinyAbove) || mk_getenv("MK_KEEPSHINE")) return;
    m.put32(mi::kXbgMaterialFlag, 0);
    for (uint32_t c = 0; c < 3; c++) m.putf(mi::kXbgColour + 4 * c, kMatteGrey);
    m.putf(mi::kXbgShine, 1.0f);
    m.putf(mi::kXbgMatteValue, kMatteValue);
    mk_dbg("[HEROES] his model made matte\n");
}

// Every counting influence of the first part names one of its `slots`.
bool first_part_indices_valid(const Model& m, const VertexArray& a, uint32_t slots) {
    for (uint32_t k = 0; k < a.count; k++) {
        const uint64_t at = a.first + static_cast<uint64_t>(mi::kVertexBytes) * k;
        for (const Influence& in : kInfluences)
            if (m.f32(at + in.weight) > 0.0f && !index_names_slot(m.f32(at + in.index), slots)) return false;
    }
    return true;
}

// Slots naming one bone merged into one: the new count (the old one when
// nothing merges). In the first part the vertices' palette indices follow.
uint32_t merge_slots(Model& m, uint64_t part, uint32_t slots, bool first, const VertexArray& a, uint32_t index) {
    uint8_t number[mi::kMaxSlots];  // old slot -> new number
    uint8_t bones[mi::kMaxSlots];   // new number -> bone
    uint32_t merged = 0;
    for (uint32_t s = 0; s < slots; s++) {
        const uint8_t bone = m.view.data[part + mi::kPartSlots + mi::kSlotBytes * s];
        uint32_t n = 0;
        while (n < merged && bones[n] != bone) n++;
        if (n == merged) bones[merged++] = bone;
        number[s] = static_cast<uint8_t>(n);
    }
    if (merged >= slots) return slots;
    if (first) {
        for (uint32_t k = 0; k < a.count; k++) {
            const uint64_t at = a.first + static_cast<uint64_t>(mi::kVertexBytes) * k;
            for (const Influence& in : kInfluences) {
                if (!(m.f32(at + in.weight) > 0.0f)) continue;
                const uint32_t old = static_cast<uint32_t>(m.f32(at + in.index)) / 3;
                m.putf(at + in.index, 3.0f * static_cast<float>(number[old]));
            }
        }
    }
    for (uint32_t n = 0; n < merged; n++) {
        m.data[part + mi::kPartSlots + mi::kSlotBytes * n] = bones[n];
        m.data[part + mi::kPartSlots + mi::kSlotBytes * n + 1] = static_cast<uint8_t>(n);
    }
    mk_dbg("[HEROES]   part %u: %u bone slots merged into %u\n", index, slots, merged);
    return merged;
}

// Influences that do not count take their partner's palette index.
void tidy_weights(Model& m, const VertexArray& a) {
    for (uint32_t k = 0; k < a.count; k++) {
        const uint64_t at = a.first + static_cast<uint64_t>(mi::kVertexBytes) * k;
        if (!m.view.fits(at, mi::kVertexBytes)) break;
        const bool one = m.f32(at + mi::kVtxWeight1) > 0.0f, two = m.f32(at + mi::kVtxWeight2) > 0.0f;
        if (one && !two) {
            m.putf(at + mi::kVtxIndex2, m.f32(at + mi::kVtxIndex1));
            m.putf(at + mi::kVtxWeight2, 0.0f);
        } else if (two && !one) {
            m.putf(at + mi::kVtxIndex1, m.f32(at + mi::kVtxIndex2));
            m.putf(at + mi::kVtxWeight1, 0.0f);
        } else if (!one && !two) {
            m.putf(at + mi::kVtxIndex1, 0.0f);
            m.putf(at + mi::kVtxIndex2, 0.0f);
        }
    }
}

uint64_t padded4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

}  // namespace

void remap_bones(uint8_t* image, uint32_t size, const uint8_t* bone_map, uint32_t bone_map_len) {
    Model m{image, ImageView{image, size}};
    uint32_t magic = 0;
    if (size < mi::kXbgMinSize || !m.view.u32(0, magic) || magic != mi::kXbgMagic) return;
    if (!bone_map) bone_map_len = 0;

    if (const char* scale = mk_getenv("MK_MSCALE")) scale_first_part(m, static_cast<float>(std::atof(scale)));
    matte_rule(m);

    uint32_t parts = 0;
    m.view.u32(mi::kXbgPartCount, parts);
    if (mk_getenv("MK_ONEPART") && parts >= 2) {
        parts = 1;
        m.put32(mi::kXbgPartCount, 1);
    }
    const char* keep = mk_getenv("MK_BONEKEEP");
    int from = 0, to = 0;
    const char* bonex = mk_getenv("MK_BONEX");
    const bool exchange = bonex && std::sscanf(bonex, "%d,%d", &from, &to) == 2;
    const bool merging = !mk_getenv("MK_NOMERGE") && (parts == 1 || mk_getenv("MK_MERGE2"));
    const VertexArray first = first_part_vertices(m);
    const bool first_fits = m.view.fits(first.first, static_cast<uint64_t>(mi::kVertexBytes) * first.count);

    uint32_t rigged = 0, processed = 0;
    uint64_t rebuilt = 0;
    uint64_t part = mi::kXbgParts;
    for (; processed < parts && processed < mi::kMaxParts; processed++) {
        // The header itself must lie in the image before any of it is read.
        uint32_t slots = 0;
        if (!m.view.fits(part, mi::kPartHeader) || !m.view.u32(part + mi::kPartSlotCount, slots)) return;
        if (slots > mi::kMaxSlots || !m.view.fits(part + mi::kPartSlots, uint64_t{mi::kSlotBytes} * slots)) return;
        for (uint32_t s = 0; s < slots; s++) {
            uint8_t& bone = image[part + mi::kPartSlots + mi::kSlotBytes * s];
            if (bone < bone_map_len) {
                bone = bone_map[bone];
                rigged++;
            }
            bone = keep_and_exchange(bone, keep, exchange, from, to);
        }

        const bool is_first = processed == 0;
        uint32_t now = slots;
        if (merging && slots > 0 && first_fits && (!is_first || first_part_indices_valid(m, first, slots)))
            now = merge_slots(m, part, slots, is_first, first, processed);
        if (is_first && first.count > 0) tidy_weights(m, first);

        const uint64_t length = padded4(mi::kPartHeader + uint64_t{mi::kSlotBytes} * now);
        if (rebuilt + length > kRebuiltMax) return;
        std::memset(s_rebuilt + rebuilt, 0, length);
        std::memcpy(s_rebuilt + rebuilt, image + part, mi::kPartHeader + mi::kSlotBytes * now);
        for (int i = 0; i < 4; i++) s_rebuilt[rebuilt + mi::kPartSlotCount + i] = static_cast<uint8_t>(now >> (8 * i));
        rebuilt += length;
        part = padded4(part + mi::kPartHeader + uint64_t{mi::kSlotBytes} * slots);
    }

    // The list as it stood ends at `part` (its last bytes may be padding past the image).
    const uint64_t list_end = part;
    const uint64_t old_length = list_end - mi::kXbgParts;
    if (rebuilt < old_length) {
        std::memcpy(image + mi::kXbgParts, s_rebuilt, rebuilt);
        const uint64_t zero_end = list_end < size ? list_end : size;
        if (zero_end > mi::kXbgParts + rebuilt)
            std::memset(image + mi::kXbgParts + rebuilt, 0, zero_end - mi::kXbgParts - rebuilt);
    }

    if ((rigged >= 51 && bone_map != s_idmap) || s_remap_noshadow || mk_getenv("MK_NOSHADOW")) {
        uint32_t blank_end = 0;
        if (m.view.u32(mi::kXbgBlankEnd, blank_end) && blank_end > list_end && blank_end <= size)
            std::memset(image + list_end, 0, blank_end - list_end);
    }
    mk_dbg("[HEROES] model re-rigged: %u bone slots in %u part(s)\n", rigged, processed);
}
