// The saved-game table and the drive: the list state, the table's reset,
// reading one or all saved games into their slots, the furthest level a
// slot reached, and the progress block's name flags.
#include "guest/app/game_progress.h"
#include "guest/app/saved_games.h"
#include "guest/core/save_manager.h"
#include "runtime/vavodo.h"

using app::GameProgress;
using app::SaveSlot;
using app::SaveTable;

namespace {

// Reads the file layer's selected saved game into slot s. The data size is
// set to the slot's 808 bytes first, so a larger file on the drive is
// refused by the read instead of running over into the next slot.
uint32_t read_into(uint32_t s, uint32_t ra) {
    on(kLoader, sub_000EFC10, ra, {s});
    wr32(kLoader + kLoaderSaveData, SaveTable::slot(s));
    wr32(kLoader + kLoaderSaveSize, SaveSlot::kBytes);
    const uint32_t mark = g_esp;
    const uint32_t got = vavodo_locals(4, 4);
    wr32(got, 0);
    on(kLoader, sub_000EFFF0, ra + 1, {got});
    vavodo_locals_release(mark);
    return g_eax;
}

// The listing of drive U, then its first saved game: the step's answer.
uint32_t list_and_step(uint32_t ra) {
    on(kLoader, sub_000EFD70, ra, {1});
    on(kLoader, sub_000EFB50, ra + 1);
    return g_eax;
}

void reset_table() {
    for (uint32_t i = 0; i < SaveSlot::kBytes * SaveTable::kCount; i += 4) wr32(SaveTable::kSlots + i, 0);
    for (uint32_t s = 0; s < SaveTable::kCount; s++) {
        const uint32_t slot = SaveTable::slot(s);
        wr8(slot + SaveSlot::kDifficulty, 1);
        for (uint32_t h = 1; h <= SaveSlot::kHeroes; h++)
            for (uint32_t j = 0; j < SaveSlot::kLevels; j++) wr32(slot + SaveSlot::record(h, j), 3);
    }
}

}  // namespace

// List state cleared: eax 0.
void sub_000D0B30() {
    wr8(SaveTable::kRead, 0);
    wr32(SaveTable::kListWord, 0);
    g_eax = 0;
    vavodo_ret();
}

// al: whether the saved games were read into the table.
void sub_000D0B40() {
    vavodo_set_al(rd8(SaveTable::kRead));
    vavodo_ret();
}

// The listing of drive U and its first saved game: eax the step's answer.
void sub_000D0B50() {
    g_eax = list_and_step(0x000D0B51);
    vavodo_ret();
}

// Table named, not read yet; eax the file layer's step.
void sub_000D0B70() {
    wr8(SaveTable::kRead, 0);
    wr32(SaveTable::kMarker, SaveTable::kSlots);
    on(kLoader, sub_000EFB50, 0x000D0B71);
    vavodo_ret();
}

// (s): saved game s into slot s; eax the read's answer.
void sub_000D0B90() {
    g_eax = read_into(vavodo_arg(0), 0x000D0B91);
    vavodo_ret();
}

// Every slot zeroed and invalid, difficulty 1, every record's word a 3.
void sub_000D0BD0() {
    reset_table();
    vavodo_ret();
}

// (ignored): eax 1 when drive U lists, or else has room for a saved game.
void sub_000D11C0() {
    uint32_t answer = 1;
    if (list_and_step(0x000D11C1) == 0) {
        vavodo_call(sub_000D1030, 0x000D11C3);
        answer = g_eax & 0xFF;
    }
    g_eax = answer;
    vavodo_ret();
}

// (s): eax the highest level 0..12 any hero completed in slot s, -1 for
// none or a slot above 9. Levels 13 and 14 do not count.
void sub_000D1210() {
    const uint32_t s = vavodo_arg(0);
    int32_t furthest = -1;
    if (s <= 9) {
        const uint32_t slot = SaveTable::slot(s);
        for (uint32_t j = 0; j <= 12; j++)
            for (uint32_t h = 1; h <= SaveSlot::kHeroes; h++)
                if (rd8(slot + SaveSlot::completed(h, j)) != 0) furthest = static_cast<int32_t>(j);
    }
    g_eax = static_cast<uint32_t>(furthest);
    vavodo_ret();
}

// Every saved game the file layer lists (ten at most) into its slot; eax 1.
void sub_000D1260() {
    g_ecx = kLoader;
    vavodo_call_cdecl(sub_000EF9A0, 0x000D1261, {0});
    uint32_t n = g_eax;
    if (n > SaveTable::kCount) {
        VAVODO_LOG_ONCE("[SAVE] %u saved games listed; the table keeps 10\n", n);
        n = SaveTable::kCount;
    }
    reset_table();
    for (uint32_t i = 0; i < n; i++) read_into(i, 0x000D1262);
    wr8(SaveTable::kRead, 1);
    g_eax = 1;
    vavodo_ret();
}

// (out): out = the progress block's name flags.
void sub_000D2820() {
    const uint32_t out = vavodo_arg(0);
    wr32(out, rd32(GameProgress::kNameFlagsLow));
    wr32(out + 4, rd32(GameProgress::kNameFlagsHigh));
    vavodo_ret();
}
