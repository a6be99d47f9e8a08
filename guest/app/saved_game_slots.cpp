// The saved-game slot accessors: one field of one slot of the table, read
// or written. Slots and hero ids are the callers' (only the slot address
// routine tests its slot); arguments stay on the stack for the caller.
#include "guest/app/saved_games.h"
#include "runtime/vavodo.h"

using app::SaveSlot;
using app::SaveTable;

namespace {

uint32_t slot_arg(uint32_t k) {
    return SaveTable::slot(vavodo_arg(k));
}

// A per-hero word of slot arg(slot_at), hero id arg(hero_at).
uint32_t hero_word_at(uint32_t field, uint32_t slot_at, uint32_t hero_at) {
    return slot_arg(slot_at) + field + 4 * (vavodo_arg(hero_at) - 1);
}

void get_word(uint32_t field) {
    g_eax = rd32(hero_word_at(field, 0, 1));  // (s, k)
    vavodo_ret();
}

void set_word(uint32_t field) {
    wr32(hero_word_at(field, 1, 2), vavodo_arg(0));  // (v, s, k)
    vavodo_ret();
}

// The completed byte of (slot, level j, hero k) and the level record word.
uint32_t completed_at(uint32_t s, uint32_t j, uint32_t k) {
    return SaveTable::slot(s) + SaveSlot::completed(k, j);
}
uint32_t record_at(uint32_t s, uint32_t j, uint32_t k) {
    return SaveTable::slot(s) + SaveSlot::record(k, j);
}
uint32_t upgrade_at(uint32_t s, uint32_t u, uint32_t k) {
    return SaveTable::slot(s) + SaveSlot::upgrade(k, u);
}
uint32_t low_byte(uint32_t v) {
    return v & 0xFF;
}

}  // namespace

// (s): eax the address of slot s, 0 for s of 10 or more.
void sub_000D1010() {
    const uint32_t s = vavodo_arg(0);
    g_eax = s < SaveTable::kCount ? SaveTable::slot(s) : 0;
    vavodo_ret();
}

// (byte v, s): the valid byte.
void sub_000D0CD0() {
    wr8(slot_arg(1) + SaveSlot::kValid, static_cast<uint8_t>(vavodo_arg(0)));
    vavodo_ret();
}

// (low, high, s): the save time.
void sub_000D0D10() {
    const uint32_t slot = slot_arg(2);
    wr32(slot + SaveSlot::kSaveTime, vavodo_arg(0));
    wr32(slot + SaveSlot::kSaveTime + 4, vavodo_arg(1));
    vavodo_ret();
}

// (s, low, high): the save time, the slot first.
void sub_000D2250() {
    const uint32_t slot = slot_arg(0);
    wr32(slot + SaveSlot::kSaveTime, vavodo_arg(1));
    wr32(slot + SaveSlot::kSaveTime + 4, vavodo_arg(2));
    vavodo_ret();
}

// (s, out): eax 1 and out = the save time when the table is named and the
// slot valid, else 0.
void sub_000D0D30() {
    const uint32_t slot = slot_arg(0), out = vavodo_arg(1);
    uint32_t answer = 0;
    if (rd32(SaveTable::kMarker) != 0 && rd8(slot + SaveSlot::kValid) != 0) {
        wr32(out, rd32(slot + SaveSlot::kSaveTime));
        wr32(out + 4, rd32(slot + SaveSlot::kSaveTime + 4));
        answer = 1;
    }
    g_eax = answer;
    vavodo_ret();
}

// (out, s): out = the slot's name flags.
void sub_000D0FD0() {
    const uint32_t out = vavodo_arg(0), slot = slot_arg(1);
    wr32(out, rd32(slot + SaveSlot::kNameFlags));
    wr32(out + 4, rd32(slot + SaveSlot::kNameFlags + 4));
    vavodo_ret();
}

// (in, s): the slot's name flags = in.
void sub_000D0FF0() {
    const uint32_t in = vavodo_arg(0), slot = slot_arg(1);
    wr32(slot + SaveSlot::kNameFlags, rd32(in));
    wr32(slot + SaveSlot::kNameFlags + 4, rd32(in + 4));
    vavodo_ret();
}

// (s, j, k): al the completed byte.
void sub_000D0CF0() {
    vavodo_set_al(rd8(completed_at(vavodo_arg(0), vavodo_arg(1), vavodo_arg(2))));
    vavodo_ret();
}

// (byte j, byte v, s, k): the completed byte = v.
void sub_000D0D70() {
    wr8(completed_at(vavodo_arg(2), low_byte(vavodo_arg(0)), vavodo_arg(3)), static_cast<uint8_t>(vavodo_arg(1)));
    vavodo_ret();
}

// (s, j, k): eax level record word a.
void sub_000D0DA0() {
    g_eax = rd32(record_at(vavodo_arg(0), vavodo_arg(1), vavodo_arg(2)));
    vavodo_ret();
}

// (byte j, v, s, k): word a = v.
void sub_000D0DC0() {
    wr32(record_at(vavodo_arg(2), low_byte(vavodo_arg(0)), vavodo_arg(3)), vavodo_arg(1));
    vavodo_ret();
}

// (s, j, k): eax level record word b.
void sub_000D0DF0() {
    g_eax = rd32(record_at(vavodo_arg(0), vavodo_arg(1), vavodo_arg(2)) + 4);
    vavodo_ret();
}

// (byte j, v, s, k): word b = v.
void sub_000D0E10() {
    wr32(record_at(vavodo_arg(2), low_byte(vavodo_arg(0)), vavodo_arg(3)) + 4, vavodo_arg(1));
    vavodo_ret();
}

// (s, u, k): al the upgrade byte.
void sub_000D0E40() {
    vavodo_set_al(rd8(upgrade_at(vavodo_arg(0), vavodo_arg(1), vavodo_arg(2))));
    vavodo_ret();
}

// (byte v, s, u, k): the upgrade byte = v.
void sub_000D0E60() {
    wr8(upgrade_at(vavodo_arg(1), vavodo_arg(2), vavodo_arg(3)), static_cast<uint8_t>(vavodo_arg(0)));
    vavodo_ret();
}

// The per-hero words: (s, k) reads, (v, s, k) writes.
void sub_000D0E90() { get_word(SaveSlot::kBankedExperience); }
void sub_000D0EB0() { set_word(SaveSlot::kBankedExperience); }
void sub_000D0EF0() { get_word(SaveSlot::kBankedPoints); }
void sub_000D0ED0() { set_word(SaveSlot::kBankedPoints); }
void sub_000D0F30() { get_word(SaveSlot::kBankedLevel); }
void sub_000D0F10() { set_word(SaveSlot::kBankedLevel); }
void sub_000D0F50() { get_word(SaveSlot::kHeroWord); }
void sub_000D0F70() { set_word(SaveSlot::kHeroWord); }
void sub_000D0F90() { get_word(SaveSlot::kKeptWord); }
void sub_000D0FB0() { set_word(SaveSlot::kKeptWord); }
