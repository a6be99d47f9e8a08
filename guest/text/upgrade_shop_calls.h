// The calls the shop's routines share: the current hero and its level, the
// hero base through a routine's own jump table, the string lookup, the
// owned test, the element-table entries and the menu-list queries.
#pragma once
#include <cstdint>

#include "guest/text/string_tables.h"
#include "guest/text/upgrade_shop.h"
#include "runtime/vavodo.h"

namespace text::shop {

inline int32_t hero_id(uint32_t ra) {
    vavodo_call(sub_000D2310, ra);
    return static_cast<int32_t>(g_eax);
}

inline int32_t hero_level(int32_t h, uint32_t ra) {
    vavodo_call_cdecl(sub_000D25F0, ra, {static_cast<uint32_t>(h)});
    return static_cast<int32_t>(g_eax);
}

inline int32_t upgrade_points(int32_t h, uint32_t ra) {
    vavodo_call_cdecl(sub_000D2670, ra, {static_cast<uint32_t>(h)});
    return static_cast<int32_t>(g_eax);
}

inline bool owns(int32_t upgrade, int32_t h, uint32_t ra) {
    vavodo_call_cdecl(sub_000D25B0, ra, {static_cast<uint32_t>(upgrade), static_cast<uint32_t>(h)});
    return (g_eax & 0xFF) != 0;
}

// The code addresses of a hero table whose targets give the bases 5, 10,
// 15 and 0 (hero slots 1, 2, 3 and 0).
struct HeroTable {
    uint32_t table;
    uint32_t slot1, slot2, slot3, slot0;
};

// The hero slot (0 to 3) of hero id h through the table's entry h - 1; an
// id outside 1 to 4 gives slot 0 without a read. A word the table holds
// that is none of its targets is called through the dispatcher, slot 0.
inline int32_t hero_slot(const HeroTable& t, int32_t h, uint32_t ra) {
    if (static_cast<uint32_t>(h - 1) > 3) return 0;
    const uint32_t target = rd32(t.table + 4 * static_cast<uint32_t>(h - 1));
    if (target == t.slot1) return 1;
    if (target == t.slot2) return 2;
    if (target == t.slot3) return 3;
    if (target == t.slot0) return 0;
    vavodo_icall(target, ra);
    return 0;
}

inline int32_t hero_base(const HeroTable& t, int32_t h, uint32_t ra) { return 5 * hero_slot(t, h, ra); }

// The text of string id in the game's set.
inline uint32_t game_text(uint32_t id, uint32_t ra) {
    g_ecx = kGameTexts;
    vavodo_call_args(sub_0003FA60, ra, {id});
    return g_eax;
}

inline uint32_t element(uint32_t n) { return ShopElements::at(n); }
inline uint32_t picture(uint32_t k) { return rd32(ShopPictures::at(k)); }

// The selected index of a menu list.
inline int32_t selected(uint32_t list, uint32_t ra) {
    g_ecx = list;
    vavodo_call(sub_000D0560, ra);
    return static_cast<int32_t>(g_eax);
}

// Element-table entries of the front-end element array: show one, set or
// clear the flag of the element an entry names.
inline void show_entry(uint32_t entry, uint32_t ra) {
    g_ecx = ShopWorld::kElementArray;
    vavodo_call_args(sub_000CB4C0, ra, {entry});
}

inline void flag_entry(uint32_t entry, uint32_t flag, uint32_t ra) {
    g_ecx = ShopWorld::kElementArray;
    vavodo_call_args(sub_000CB130, ra, {rd32(ShopEntries::kTable + ShopEntries::kBytes * entry), flag});
}

// A front-end sound: (id, 1.0, 0, pan, 1.0, 0, 1); the caller removes them.
inline void play_sound(uint32_t id, float pan, uint32_t ra) {
    vavodo_call_cdecl(sub_000C3680, ra,
                      {id, vavodo_bits(1.0f), 0, vavodo_bits(pan), vavodo_bits(1.0f), 0, 1});
}

// A music handle word: the sound stopped and the word cleared when it holds one.
inline void stop_music(uint32_t word, uint32_t ra) {
    const uint32_t handle = rd32(word);
    if (handle == 0) return;
    vavodo_call_cdecl(sub_000C36E0, ra, {handle});
    wr32(word, 0);
}

}  // namespace text::shop
