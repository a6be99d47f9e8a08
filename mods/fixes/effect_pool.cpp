// The effect start with the pool grown first: the game makes 64 effect
// objects and recycles a running effect once 64 play. Here, once per pool
// set-up, the objects up to VAVODO_FX_MAX are built the way the game builds
// its own (in an arena of their own, through the game's allocator) and put
// on the free list, and the game's test for 64 running is kept from
// refusing a start while a free object remains.
#include "mods/fixes/effect_pool.h"

#include <cstdlib>

#include "mods/fixes/effect_log.h"
#include "mods/fixes/game_lists.h"
#include "mods/fixes/hook_calls.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

int mk_fx_total = 64;

namespace {

using namespace game_lists;

constexpr uint32_t kObjectBytes = effect_object::kBytes, kNodeBytes = effect_object::node::kBytes;
constexpr uint32_t kRole = game_object::kKindCode, kRoleEffect = effect_object::kKindCode;
constexpr uint32_t kNameMember = game_object::kRegistry, kNodeObject = effect_object::node::kObject;
constexpr uint32_t kNameFormat = effect_object::kNameFormat;
constexpr uint32_t kBuildReturn = 0x000D19A2;
constexpr uint32_t kPoolAlloc = 0x000E6B50, kConstruct = 0x0008E5D0, kMakeGroup = 0x0008E6A0;
constexpr uint32_t kSprintf = 0x000FF763, kSetName = 0x00097A80, kNodeInit = 0x000EB600;
constexpr uint32_t kAppend = 0x000D09D0;
constexpr int kMaxObjects = 2048;
constexpr int kClampAt = 63;

struct FxGrow {
    int want = -1;
    uint32_t pool_key = 0;
    uint32_t arena = 0, left_word = 0;
    bool refused_logged = false;
};
FxGrow fx_grow;

struct Selector {
    uint8_t on;
    uint32_t next, left_word;
};
Selector s_fx_saved;
uint32_t s_fx_need, s_fx_left;

struct Counters {
    uint32_t nn = 0;
    int32_t peak = 0;
};
Counters s_fx;

int32_t count_of(uint32_t list) { return static_cast<int32_t>(rd32(list + counted_list::kCount)); }

int want_from_switch() {
    const char* text = mk_getenv("VAVODO_FX_MAX");
    if (text == nullptr) return 512;
    const long n = std::strtol(text, nullptr, 10);
    if (n < 65) return static_cast<int>(kGamePoolEffects);
    if (n > kMaxObjects) return kMaxObjects;
    return static_cast<int>(n);
}

// The game's effect object methods, through the dispatch: their co-op
// overrides make the health watch's note themselves.
uint32_t object_method(uint32_t address, uint32_t object) {
    return hook_call_guest(address, kBuildReturn, object, {});
}

// One object as the game's set-up builds it, with its node on the free
// list: 0, or the stop code of the step that failed.
int build_one(int i, uint32_t name_buffer) {
    const uint32_t memory = hook_call_guest(kPoolAlloc, kBuildReturn, 0, {kObjectBytes});
    if (memory == 0) return 1;
    const uint32_t object = object_method(kConstruct, memory);
    if (object == 0) return 2;
    object_method(kMakeGroup, object);
    hook_call_guest(kSprintf, kBuildReturn, 0, {name_buffer, kNameFormat, static_cast<uint32_t>(i)});
    wr32(object + kRole, kRoleEffect);
    hook_call_guest(kSetName, kBuildReturn, object + kNameMember, {name_buffer});
    object_method(kMakeGroup, object);
    const uint32_t memory_node = hook_call_guest(kPoolAlloc, kBuildReturn, 0, {kNodeBytes});
    if (memory_node == 0) return 3;
    const uint32_t node = hook_call_guest(kNodeInit, kBuildReturn, memory_node, {});
    if (node == 0) return 4;
    wr32(node + kNodeObject, object);
    hook_call_guest(kAppend, kBuildReturn, kEffectsFree, {node});
    mk_fx_total++;
    return 0;
}

// The arena for the objects beyond 64, sized by the first growth and kept
// for the process; false when it cannot be had.
bool arena_ready(uint32_t need) {
    if (fx_grow.arena != 0) return true;
    const uint32_t arena = xbox_ContiguousAlloc(need, 16);
    const uint32_t word = xbox_ContiguousAlloc(16, 16);
    if (arena == 0 || word == 0) {
        if (arena != 0) xbox_ContiguousFree(arena);
        if (word != 0) xbox_ContiguousFree(word);
        return false;
    }
    fx_grow.arena = arena;
    fx_grow.left_word = word;
    return true;
}

void grow(uint32_t key, uint32_t esp_at_entry) {
    fx_grow.pool_key = key;
    mk_fx_total = static_cast<int>(kGamePoolEffects);
    s_fx_saved = {rd8(kArenaOn), rd32(kArenaNext), rd32(kArenaLeftWord)};
    const uint32_t need = static_cast<uint32_t>(fx_grow.want) * 8192u - 0x7F000u;
    if (!arena_ready(need)) return;
    wr32(fx_grow.left_word, need);
    wr32(kArenaNext, fx_grow.arena);
    wr32(kArenaLeftWord, fx_grow.left_word);
    wr8(kArenaOn, 1);
    s_fx_need = need;
    s_fx_left = fx_grow.left_word;
    const uint32_t name_buffer = (esp_at_entry & ~15u) - 0x4000u;
    int stop = 0;
    for (int i = static_cast<int>(kGamePoolEffects); i < fx_grow.want && stop == 0; i++)
        stop = build_one(i, name_buffer);
    wr8(kArenaOn, s_fx_saved.on);
    wr32(kArenaNext, s_fx_saved.next);
    wr32(kArenaLeftWord, s_fx_saved.left_word);
    if (mk_getenv("MK_GAMELOG"))
        mk_dbg("  [FX] particle effects: %d at once (the game's 64; stop %d; %u bytes of %u)\n", mk_fx_total, stop,
               need - rd32(s_fx_left), need);
}

// Grows when the game has built its pool and has not had this growth yet:
// a new key, or the same key with the lists back to the game's 64. Under a
// new key the lists must also hold no more than 64: extra objects still
// listed live in the arena a growth would build over.
void maybe_grow(uint32_t esp_at_entry) {
    const uint32_t key = rd32(kEffectTable);
    if (key == 0) return;
    const int64_t listed = static_cast<int64_t>(count_of(kEffectsLive)) + count_of(kEffectsFree);
    const bool small = listed <= static_cast<int64_t>(kGamePoolEffects);
    if (key == fx_grow.pool_key) {
        if (mk_fx_total < 65 || !small) return;
    } else if (!small) {
        if (!fx_grow.refused_logged) {
            fx_grow.refused_logged = true;
            mk_dbg("  [FX] pool rebuilt with %u objects still listed: not grown\n", static_cast<uint32_t>(listed));
        }
        return;
    }
    grow(key, esp_at_entry);
}

}  // namespace

// (id, position, word, ...): the game's start, the caller pops; eax the
// body's.
void sub_0008E470() {
    const uint32_t esp_at_entry = g_esp;
    mk_partlog(0, vavodo_arg(0), vavodo_arg(1), vavodo_arg(2));
    if (fx_grow.want < 0) fx_grow.want = want_from_switch();
    maybe_grow(esp_at_entry);

    const int32_t c = count_of(kEffectsLive);
    int32_t d = 0;
    if (c >= kClampAt && count_of(kEffectsFree) >= 1) {
        wr32(kEffectsLive + counted_list::kCount, static_cast<uint32_t>(kClampAt));
        d = c - kClampAt;
    }
    sub_0008E470_gen();
    if (c >= 60 && mk_getenv("MK_FXDBG")) {
        if (++s_fx.nn <= 40)
            mk_dbg("  [FXD] c %u free %d d %u -> now %u ret %08X\n", static_cast<uint32_t>(c), count_of(kEffectsFree),
                   static_cast<uint32_t>(d), rd32(kEffectsLive + counted_list::kCount), g_eax);
    }
    if (d != 0) wr32(kEffectsLive + counted_list::kCount, rd32(kEffectsLive + counted_list::kCount) + static_cast<uint32_t>(d));
    const int32_t live = count_of(kEffectsLive);
    if (live > s_fx.peak + 31 && mk_getenv("MK_GAMELOG")) {
        s_fx.peak = live;
        mk_dbg("  [FX] %d playing\n", live);
    }
}

void effect_pool_reset() {
    if (fx_grow.arena != 0) xbox_ContiguousFree(fx_grow.arena);
    if (fx_grow.left_word != 0) xbox_ContiguousFree(fx_grow.left_word);
    fx_grow = {};
    mk_fx_total = static_cast<int>(kGamePoolEffects);
    s_fx_saved = {};
    s_fx_need = s_fx_left = 0;
    s_fx = {};
}
