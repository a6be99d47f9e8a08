// Player 2's animation-machine script from the right variant of the level.
#include "mods/heroes/hero_script.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_slots.h"
#include "mods/heroes/heroes_reset.h"
#include "mods/heroes/level_packs.h"
#include "mods/heroes/pack_files.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

// One block per co-op slot, indexed by the live slot: not in the per-player
// section, so that a slot's block outlives the switches.
uint32_t hero_script_mem[kHeroScriptSlots];  // not per player
uint32_t hero_script_cap[kHeroScriptSlots];  // not per player

namespace {

struct HeroVariant {
    const char* key;
    const char* extension;
    const char* marker;  // the machine function the variant's script must hold
};
constexpr HeroVariant kVariants[] = {
    {"caldrin", ".bfa", "createCaldrinAnimMachine"},
    {"ithvane", ".bfl", "createIthvaneAnimMachine"},
    {"borrik", ".bfg", "createBorrikAnimMachine"},
};

constexpr int32_t kScriptType = 400;
constexpr uint32_t kScriptKey = 0;
constexpr uint32_t kShortestScript = 8;  // an image of no more bytes holds no machine
constexpr uint32_t kBlockStep = 65536, kBlockAlign = 4096;
constexpr uint32_t kWindowStart = 0x80000000u;  // a block there is not kept: asked for once more
constexpr uint32_t kLargestScript = 0xFFFF0000u;

bool same_nocase(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

const HeroVariant* variant_of(const char* key) {
    if (!key) return nullptr;
    for (const HeroVariant& v : kVariants)
        if (same_nocase(key, v.key)) return &v;
    return nullptr;
}

bool holds(const uint8_t* data, uint32_t length, const char* text) {
    const size_t n = std::strlen(text);
    for (uint32_t at = 0; at + n <= length; at++)
        if (std::memcmp(data + at, text, n) == 0) return true;
    return false;
}

// The slot's block, made larger when the script does not fit: 0 when no
// block can be had (the slot's capacity is then 0).
uint32_t block_for(int slot, uint32_t length) {
    if (hero_script_cap[slot] >= length && hero_script_mem[slot]) return hero_script_mem[slot];
    const uint32_t size = (length + kBlockStep - 1) / kBlockStep * kBlockStep;
    uint32_t block = xbox_ContiguousAlloc(size, kBlockAlign);
    if (block == kWindowStart) block = xbox_ContiguousAlloc(size, kBlockAlign);
    // The old block is not given back: the guest may still run from it.
    hero_script_mem[slot] = block;
    hero_script_cap[slot] = block ? size : 0;
    return block;
}

}  // namespace

uint32_t mk_heroes_hero_script(const char* key, uint32_t* size) {
    if (size) *size = 0;
    const HeroVariant* hero = variant_of(key);
    if (!hero || !s_level_xp[0]) return 0;

    char path[kLevelPathChars];
    std::snprintf(path, sizeof path, "%s", s_level_xp);
    char* dot = std::strrchr(path, '.');
    if (!dot || std::strlen(dot) != 4) return 0;
    std::memcpy(dot, hero->extension, 4);

    char host[kPackPathChars];
    uint64_t length = 0;
    uint8_t* pack = mk_host_path(path, host, sizeof host) ? read_all(host, &length) : nullptr;
    if (!pack) {
        mk_dbg("[HEROES] co-op: no %s to read player 2's machine from\n", path);
        return 0;
    }
    uint32_t offset = 0, end = 0;
    int32_t type = 0;
    if (!res_find(pack, length, kScriptKey, kScriptType, &offset, &end, &type) || end <= offset ||
        end - offset <= kShortestScript || end - offset > kLargestScript) {
        std::free(pack);
        return 0;
    }
    const uint32_t bytes = end - offset;
    if (!holds(pack + offset, bytes, hero->marker)) {
        mk_dbg("[HEROES] co-op: %s has no %s\n", path, hero->marker);
        std::free(pack);
        return 0;
    }
    const int slot = coop_slot_cur >= 0 && coop_slot_cur < kHeroScriptSlots ? coop_slot_cur : 0;
    const uint32_t block = block_for(slot, bytes);
    if (block) {
        vavodo_copy_in(block, pack + offset, bytes);
        if (size) *size = bytes;
    }
    std::free(pack);
    return block;
}

void hero_script_reset_for_tests() {
    for (int i = 0; i < kHeroScriptSlots; i++) hero_script_mem[i] = hero_script_cap[i] = 0;
}
