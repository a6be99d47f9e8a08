// The hero size plan: the model's vertex coordinates found by the block
// walk, the animation floats added by the animation code.
#include "mods/heroes/size_plan.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mods/fixes/hero_state.h"
#include "mods/heroes/level_packs.h"
#include "mods/heroes/model_size_plan.h"
#include "mods/heroes/pack_files.h"
#include "runtime/env.h"

namespace {

// The plan is rebuilt from a built pack in two steps: walk_model checks the model and records its
// coordinates through size_plan_append, then add_animations runs the animation pass and its
// finish. Both work on the shared s_size_plan, and a failure in either empties it, so a half-made
// plan is not kept. size_plan_make wraps this with the file read and the log line.
constexpr int32_t kModelType = 100, kAnimType = 150;
constexpr uint64_t kModelMin = 84, kBlocksAt = 48, kHeaderBytes = 36, kVertexBytes = 48, kVerticesAt = 52;
constexpr uint32_t kBlocksMax = 64, kVerticesMax = 100000;
constexpr float kCoordMax = 100000.0f;
constexpr uint32_t kFloatWidth = 4;

// Copied bytewise because pack offsets need not be aligned.
uint32_t u32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Swapping with an empty vector gives the memory back; clear would keep the capacity.
void plan_free() { SizePlan().swap(s_size_plan); }

// The model's vertex coordinates, block by block; false rejects the plan.
bool walk_model(const uint8_t* pack, uint64_t length, uint32_t mesh_key) {
    uint32_t off = 0, end = 0;
    int32_t type = 0;
    if (!res_find(pack, length, mesh_key, kModelType, &off, &end, &type)) return false;
    // The order check comes before the subtraction, which would otherwise wrap and pass the
    // minimum size.
    if (end > length || end < off || end - off < kModelMin) return false;
    if (std::memcmp(pack + off, " XBG", 4) != 0) return false;
    const uint32_t blocks = u32(pack + off + 44);
    if (blocks > kBlocksMax) return false;
    // Kept in 64 bits so that counts and offsets read from the pack cannot wrap past the checks
    // against end.
    uint64_t header = uint64_t{off} + kBlocksAt;
    for (uint32_t b = 0; b < blocks; b++) {
        if (header + kHeaderBytes > end) return false;
        const uint32_t v = u32(pack + header), d = u32(pack + header + 8), c = u32(pack + header + 32);
        if (v > kVerticesMax) return false;
        const uint64_t first = uint64_t{off} + kVerticesAt + d;
        if (first + kVertexBytes * v > end) return false;
        for (uint32_t i = 0; i < v; i++) {
            // Only the first 12 bytes of each 48-byte vertex, its three coordinates, enter the
            // plan.
            for (uint64_t at = first + kVertexBytes * i, k = 0; k < 3; k++, at += 4) {
                float f;
                std::memcpy(&f, pack + at, 4);
                if (!std::isfinite(f) || std::fabs(f) > kCoordMax) return false;
                // The offset is counted from the start of the pack, not of the model.
                if (!size_plan_append(static_cast<uint32_t>(at), kFloatWidth, u32(pack + at))) return false;
            }
        }
        // Skips the 36-byte header and c two-byte items, then rounds up to a multiple of 4. With
        // header 48 and c = 5 the data ends at 94 and the next header is at 96.
        header = (header + 2 * uint64_t{c} + 39) & ~uint64_t{3};
    }
    return true;
}

// The animation floats of the moved animation set, sorted and checked.
bool add_animations(const uint8_t* pack, uint64_t length, uint32_t anim_key) {
    uint32_t off = 0, end = 0;
    int32_t type = 0;
    if (!res_find(pack, length, anim_key, kAnimType, &off, &end, &type)) return false;
    return ts_aniz(pack, length, off, end) && ts_finish();
}

}  // namespace

bool size_plan_append(uint32_t offset, uint32_t width, uint32_t bits) {
    if (s_size_plan.size() >= kSizePlanMax) return false;
    if (s_size_plan.size() == s_size_plan.capacity()) {
        size_t want = s_size_plan.capacity() ? s_size_plan.capacity() * 2 : kSizePlanFirst;
        // Doubling from 4096 reaches 1048576; the next step, 2097152, is cut to 2000000.
        if (want > kSizePlanMax) want = kSizePlanMax;
        s_size_plan.reserve(want);
    }
    s_size_plan.push_back({offset, width, bits});
    return true;
}

void size_plan_reset() {
    // Both flags are cleared before the plan they refer to is emptied.
    s_size_enabled.exchange(0);
    s_size_request.exchange(0);
    s_size_base = 0;
    s_size_guest = -1;
    s_size_scale = 1.0f;
    plan_free();
}

int size_plan_from(int skin, const uint8_t* pack, uint64_t length) {
    plan_free();
    if (skin < 0 || skin >= kSkins || !pack || length < 8) return 0;
    const SkinRow& row = s_skins[skin];
    s_size_plan.reserve(kSizePlanFirst);
    if (!walk_model(pack, length, level_pack_key(row.model_key)) ||
        !add_animations(pack, length, level_pack_key(row.anim_key))) {
        plan_free();
        return 0;
    }
    // Length, table offset and skin are stored only once both passes have succeeded.
    s_size_len = static_cast<uint32_t>(length);
    s_size_tab = u32(pack + 4);
    s_size_guest = skin;
    return 1;
}

int size_plan_make(int skin, const char* path) {
    // These refusals return before size_plan_from, so they leave an existing plan as it was;
    // size_plan_reset is what clears it.
    if (!path || skin < 0 || skin >= kSkins || !s_skins[skin].retarget || mk_getenv("MK_NOSIZE")) return 0;
    uint64_t length = 0;
    uint8_t* pack = read_all(path, &length);
    // A failed read may leave pack null; size_plan_from then empties the plan and returns 0, and
    // free accepts null.
    const int made = size_plan_from(skin, pack, length);
    if (!made) mk_dbg("[SIZE] plan rechazado para %s\n", s_skins[skin].key ? s_skins[skin].key : "");
    std::free(pack);
    return made;
}
