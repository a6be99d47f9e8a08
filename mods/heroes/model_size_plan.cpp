// The model size plan's animation part (see model_size_plan.h).
#include "mods/heroes/model_size_plan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mods/heroes/anim_images.h"
#include "mods/heroes/size_plan.h"

using namespace anim_img;

namespace {

constexpr uint64_t kSmallest = 88;  // through the bone count and records offset of "hier"
constexpr uint32_t kMaxAnims = 1024;
constexpr float kLongest = 100000.0f;
// These widths in bytes matter to ts_finish: entries at one offset must agree on them, and a width
// marks where the next entry may begin.
constexpr uint32_t kFloat = 4, kWord = 2;
// The local matrix's translation row and the bind translation of a bone.
constexpr uint32_t kBoneLengths[6] = {48, 52, 56, kBindTranslation, kBindTranslation + 4, kBindTranslation + 8};
// A position key's x, y and z; bones 0 and 1 keep only z.
constexpr uint32_t kKeyX = 2, kKeyZ = 6;
constexpr uint32_t kOnlyZBones = 2;

bool tag(const ImageView& v, uint64_t at, const char* t) {
    return v.fits(at, 4) && std::memcmp(v.data + at, t, 4) == 0;
}

uint32_t bits_of(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The bones' translations; false for a value out of bounds or a full plan.
bool add_bones(const ImageView& image, uint64_t records, uint32_t n) {
    for (uint32_t k = 0; k < n; k++)
        for (const uint32_t field : kBoneLengths) {
            // The sum is made in 64 bits, so a large records offset from the file cannot wrap to a
            // small one before the bounds check in f32.
            const uint64_t at = records + uint64_t{kBoneRecordSize} * k + field;
            float v;
            if (!image.f32(at, v) || !std::isfinite(v) || std::fabs(v) > kLongest) return false;
            if (!size_plan_append(static_cast<uint32_t>(at), kFloat, bits_of(v))) return false;
        }
    return true;
}

// The position keys of one animation record at `record` of the resource
// ending at `end`; false when the record or a track does not fit.
bool add_record(const ImageView& image, uint64_t record, uint64_t end, uint32_t n) {
    uint32_t size, table;
    // end < record is tested first because the unsigned difference end - record would otherwise
    // wrap to a huge length and pass.
    if (end < record || end - record < kAnimHeader || !tag(image, record, "anim") || !image.u32(record + kEnd, size) ||
        !image.u32(record + kTrackTable, table))
        return false;
    if (size > end - record) return false;
    // Track offsets count from the record's own start, and the narrowed view keeps them from
    // reaching into the bytes after the record.
    const ImageView clip = image.sub(record, size);
    if (!clip.fits(table, 4ull * n)) return false;
    for (uint32_t bone = 0; bone < n; bone++) {
        uint32_t track;
        if (!clip.u32(table + 4ull * bone, track)) return false;
        if (track == 0) continue;
        uint8_t rot, pos;
        if (!clip.u8(uint64_t{track} + kTrackRot, rot) || !clip.u8(uint64_t{track} + kTrackPos, pos)) return false;
        const uint64_t keys = uint64_t{track} + kTrackHead;
        if (!clip.fits(keys, uint64_t{kKeySize} * (rot + pos))) return false;
        // Components lie at 2, 4 and 6 within a key, so starting at 6 makes the inner loop run
        // once, for z.
        const uint32_t first = bone < kOnlyZBones ? kKeyZ : kKeyX;
        for (uint32_t p = 0; p < pos; p++)
            for (uint32_t c = first; c <= kKeyZ; c += 2) {
                // A file offset, since the plan addresses the whole image and not the record.
                // Rotation keys come first: with rot 3, p 1 and c 4 this is the fifth key's y.
                const uint64_t at = record + keys + uint64_t{kKeySize} * (rot + p) + c;
                int16_t v;
                if (!image.i16(at, v)) return false;
                // The 16-bit value is widened to a float and its bits are stored, so entries of
                // both widths hold their value in one form; the width tells how wide the field in
                // the file is.
                if (!size_plan_append(static_cast<uint32_t>(at), kWord, bits_of(static_cast<float>(v)))) return false;
            }
    }
    return true;
}

}  // namespace

int ts_aniz(const uint8_t* data, uint64_t image_size, uint32_t start, uint32_t end) {
    const ImageView image{data, image_size};
    if (!data || image_size < end || end < start || end - start < kSmallest) return 0;
    if (!tag(image, start, "aniz") || !tag(image, uint64_t{start} + kHier, "hier")) return 0;
    uint32_t n, records;
    if (!image.u32(uint64_t{start} + kBoneCount, n) || !image.u32(uint64_t{start} + kBoneRecords, records)) return 0;
    if (n < 1 || n > kMaxBones) return 0;
    // The records offset counts from the hier block, not from the start of the resource.
    const uint64_t first = uint64_t{start} + kHier + records;
    if (uint64_t{end} < first + uint64_t{kBoneRecordSize} * n) return 0;
    if (!add_bones(image, first, n)) return 0;

    uint16_t anims;
    uint32_t table;
    if (!image.u16(uint64_t{start} + kAnimCount, anims) || !image.u32(uint64_t{start} + kAnimTable, table)) return 0;
    if (anims > kMaxAnims || uint64_t{end} < uint64_t{start} + table + 4ull * anims) return 0;
    for (uint32_t a = 0; a < anims; a++) {
        uint32_t entry;
        if (!image.u32(uint64_t{start} + table + 4ull * a, entry)) return 0;
        // A zero entry is skipped. Several entries may name one record; its keys are then appended
        // again and ts_finish merges them.
        if (entry && !add_record(image, uint64_t{start} + entry, end, n)) return 0;
    }
    return 1;
}

int ts_cmp(const SizePlanEntry& a, const SizePlanEntry& b) { return a.offset < b.offset ? -1 : a.offset > b.offset; }

int ts_finish() {
    SizePlan& plan = s_size_plan;
    // Stable, so of equal offsets the entry appended first comes first and is the one kept.
    std::stable_sort(plan.begin(), plan.end(),
                     [](const SizePlanEntry& a, const SizePlanEntry& b) { return ts_cmp(a, b) < 0; });
    size_t kept = 0;
    for (size_t i = 0; i < plan.size(); i++) {
        const SizePlanEntry& e = plan[i];
        if (kept) {
            const SizePlanEntry& last = plan[kept - 1];
            if (e.offset == last.offset) {
                if (e.width != last.width) return 0;
                continue;
            }
            // Offsets are ascending here, so comparing with the last kept entry is enough: after
            // offset 100 of width 4, 102 is an overlap and 104 is accepted.
            if (e.offset < uint64_t{last.offset} + last.width) return 0;
        }
        plan[kept++] = e;
    }
    plan.resize(kept);
    return kept > 0;
}
